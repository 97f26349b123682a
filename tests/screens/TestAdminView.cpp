/*
 * Drives the supervisor view, built fresh in each test, over a client that init signs in and
 * cleanup resets, so no rows, photos or dialogs carry over between tests. Widgets are found by
 * their text, group title, minimum size, timer interval or first item's data, and dialogs as
 * visible ConfirmDialog children once deferred deletions are flushed. Replies the stub does not
 * give are emitted by hand on the client's signals, after which the test reads the table, the
 * details tab, the photo selector, the dialogs or configObject. The flows covered are listing,
 * details, photos kept per exam, messages, forced end and the configuration JSON.
 */
#include "AdminView.h"
#include "ConfirmDialog.h"
#include "LogCapture.h"
#include "ModalDialogAnswerer.h"
#include "NetTestKit.h"
#include "ScreenTestKit.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

namespace {

// Two running exams; the second reports a security issue whose text carries markup.
const QByteArray kTwoExams
    = "[{\"id\": \"e1\", \"student_name\": \"Camille Durand\", "
      "\"student_email\": \"camille@pellix.example\", \"qcm_title\": \"Culture générale\", "
      "\"start_time\": \"2026-03-05T14:07:09\", \"time_limit\": 30, \"remaining_time\": 900, "
      "\"security_enabled\": true},"
      "{\"id\": \"e2\", \"student_name\": \"<b>Léa</b>\", \"student_email\": \"lea@pellix.example\", "
      "\"qcm_title\": \"Maths\", \"start_time\": \"2026-03-05T09:00:00\", \"time_limit\": 60, "
      "\"remaining_time\": 3725, \"security_enabled\": true, "
      "\"security_issues\": [\"<i>OBS Studio</i> lancé\"]}]";

// The result and confirmation dialogs still open over the view: "title: message".
QStringList openDialogs(const QWidget& view)
{
    // Closed dialogs may still be children awaiting deferred deletion; flushing drops them before
    // the scan, and the visibility test skips any left hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList out;
    for (ConfirmDialog* dialog : view.findChildren<ConfirmDialog*>()) {
        if (dialog->isVisible())
            out.append(describe(dialog));
    }
    return out;
}

// Closes the first visible dialog with the button of that text, or rejects it when it has none,
// and repeats while any dialog is visible, so one opened by an answer is closed on a later pass.
void closeDialogs(const QWidget& view, const QString& button)
{
    while (ConfirmDialog* dialog = openDialog(view)) {
        QPushButton* b = buttonWithText(*dialog, button);
        if (b)
            b->click();
        else
            dialog->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Each direct label of the "Statut de sécurité" group as "text | style sheet", so a test checks
// wording, colour and plain-text format together; labels nested deeper are not read.
QStringList securityLines(const QWidget& view)
{
    QStringList out;
    for (QGroupBox* group : view.findChildren<QGroupBox*>()) {
        if (group->title() != QStringLiteral("Statut de sécurité"))
            continue;
        // A line that would be read as markup is marked, so that the comparison fails.
        for (QLabel* label : group->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            out.append(label->text() + QStringLiteral(" | ") + label->styleSheet()
                + (label->textFormat() == Qt::PlainText ? QString() : QStringLiteral(" [markup]")));
    }
    return out;
}

// The photo selector, told from the photo-interval selector by the interval's seconds.
QComboBox* photoSelectorOf(const QWidget& view)
{
    for (QComboBox* combo : view.findChildren<QComboBox*>()) {
        // The interval selector's first entry carries 30 seconds as data; any other combo is taken
        // for the photo selector.
        if (combo->itemData(0).toInt() != 30)
            return combo;
    }
    return nullptr;
}

QComboBox* intervalSelectorOf(const QWidget& view)
{
    for (QComboBox* combo : view.findChildren<QComboBox*>()) {
        if (combo->itemData(0).toInt() == 30)
            return combo;
    }
    return nullptr;
}

// Keeps the first two words of each entry: "Photo #1 (14:07:30)" becomes "Photo #1", so clock
// times stay out of comparisons, and "Aucune photo" passes unchanged. The view must have a photo
// selector.
QStringList photoEntries(const QWidget& view)
{
    QStringList out;
    QComboBox* selector = photoSelectorOf(view);
    for (int i = 0; i < selector->count(); ++i)
        out.append(selector->itemText(i).section(QLatin1Char(' '), 0, 1));
    return out;
}

// A one-colour frame, so the centre pixel of whatever the view shows tells which photo it is, at
// any scale.
QImage solid(const QColor& color)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

QColor shownPhotoColour(const QWidget& view)
{
    for (QLabel* label : view.findChildren<QLabel*>()) {
        // The photo label is told apart by its 320 x 240 minimum size; an invalid QColor means no
        // such label or no pixmap on it.
        if (label->minimumSize() == QSize(320, 240))
            return label->pixmap().isNull() ? QColor()
                                            : label->pixmap().toImage().pixelColor(label->pixmap().rect().center());
    }
    return QColor();
}

QTimer* refreshTimerOf(const AdminView& view)
{
    for (QTimer* timer : view.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
        // The list refresh is the direct-child timer of 30 000 ms.
        if (timer->interval() == 30000)
            return timer;
    }
    return nullptr;
}

} // namespace

// The supervisor view over a client signed in to the fake exam server, whose supervisor calls
// answer at once with empty or negative results; richer answers are played through the client's
// own signals.
class TestAdminView : public QObject
{
    Q_OBJECT

private:
    // The fake exam server and the client signed in to it, started by init and reset by cleanup
    // around every test.
    SignedInClient m_net;

    NetworkManager& client() { return m_net.client(); }

    // The first QTableWidget under the view, the active-exams list.
    QTableWidget* tableOf(const AdminView& view) { return view.findChild<QTableWidget*>(); }

    // Column 1 is used because column 0, the id, is hidden; after the current cell and the
    // selection are set, the view has asked for that exam's details.
    void selectRow(AdminView& view, int row)
    {
        QTableWidget* table = tableOf(view);
        table->setCurrentCell(row, 1);
        table->selectRow(row);
    }

private slots:
    void initTestCase() { initQuietTestLogger(); }

    // Each test starts from a freshly signed-in client; a failed start fails that test.
    void init() { QVERIFY(m_net.start()); }

    void cleanup() { m_net.reset(); }

    // A new view must come up with three tabs, an empty read-only single-selection table, no exam
    // selected, the refresh tick running and the configuration defaults, and must log nothing.
    void constructionWithTheStubs()
    {
        // Collects the records logged while the view is built and used; none are expected.
        LogCapture log;
        AdminView view(&client());
        auto* tabs = view.findChild<QTabWidget*>();
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Examens actifs"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Détails"));
        QCOMPARE(tabs->tabText(2), QStringLiteral("Configuration"));
        QTableWidget* table = tableOf(view);
        QStringList headers;
        for (int c = 0; c < table->columnCount(); ++c)
            headers.append(table->horizontalHeaderItem(c)->text());
        QCOMPARE(headers, (QStringList { "ID", "Étudiant", "Examen", "Démarré à", "Temps restant" }));
        QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(table->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(table->rowCount(), 0);
        QVERIFY(labelWithText(view, QStringLiteral("Aucun examen sélectionné")));
        QCOMPARE(photoEntries(view), QStringList { "Aucune photo" });
        QTimer* timer = refreshTimerOf(view);
        QVERIFY(timer);
        QVERIFY(timer->isActive());

        // Configuration page defaults.
        QStringList checked;
        for (QCheckBox* box : view.findChildren<QCheckBox*>())
            checked.append(box->text() + (box->isChecked() ? QStringLiteral(" +") : QStringLiteral(" -")));
        // Listed in widget order with + for checked and - for unchecked; only audio recording
        // starts off.
        QCOMPARE(checked,
            (QStringList { "Vérifier les processus interdits +", "Forcer le mode plein écran +",
                "Activer les protections système (Alt+Tab, etc.) +", "Activer la prise de photos +",
                "Activer l'enregistrement audio (expérimental) -", "Activer la limite de temps +" }));
        QComboBox* interval = intervalSelectorOf(view);
        QCOMPARE(interval->currentText(), QStringLiteral("1 minute"));
        QCOMPARE(interval->currentData().toInt(), 60);
        // The first spin box holds the default duration in minutes, from 1 to 240.
        auto* duration = view.findChild<QSpinBox*>();
        QCOMPARE(duration->value(), 60);
        QCOMPARE(duration->minimum(), 1);
        QCOMPARE(duration->maximum(), 240);
        QCOMPARE(duration->suffix(), QStringLiteral(" minutes"));

        // Saving answers with the stub's refusal; the server hears nothing.
        buttonWithText(view, QStringLiteral("Enregistrer la configuration"))->click();
        QCOMPARE(openDialogs(view), QStringList { "Erreur: Impossible d'enregistrer la configuration." });
        closeDialogs(view, QStringLiteral("Ok"));
        QCOMPARE(m_net.fake->server().requests().size(), 0);
        QCOMPARE(log.records().size(), 0);
    }

    void listRowsAndTheirColours()
    {
        AdminView view(&client());
        emit client().activeExamsReady(jsonArray(kTwoExams));
        QTableWidget* table = tableOf(view);
        QCOMPARE(table->rowCount(), 2);
        // Column 0 holds the exam id, kept for lookups but hidden.
        QVERIFY(table->isColumnHidden(0));
        QStringList first;
        QStringList second;
        for (int c = 0; c < 5; ++c) {
            first.append(table->item(0, c)->text());
            second.append(table->item(1, c)->text());
        }
        // The start time keeps only its clock part and remaining seconds read as minutes:seconds,
        // 900 s as 15:00 and 3725 s as 62:05; markup in a name stays literal.
        QCOMPARE(first, (QStringList { "e1", "Camille Durand", "Culture générale", "14:07:09", "15:00" }));
        QCOMPARE(second, (QStringList { "e2", "<b>Léa</b>", "Maths", "09:00:00", "62:05" }));
        for (int c = 0; c < 5; ++c) {
            // Only the exam with security issues is painted light red, on every cell; the other
            // keeps no background brush.
            QCOMPARE(table->item(1, c)->background().color(), QColor(0xff, 0xc8, 0xc8));
            QCOMPARE(table->item(0, c)->background().style(), Qt::NoBrush);
        }

        // The 30 s tick asks again; the stub's empty list empties the table.
        QTimer* timer = refreshTimerOf(view);
        // Emitting timeout directly runs the refresh at once instead of after 30 s.
        QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
        QCOMPARE(table->rowCount(), 0);
    }

    void detailsOfTheSelectedExam()
    {
        AdminView view(&client());
        emit client().activeExamsReady(jsonArray(kTwoExams));
        auto* tabs = view.findChild<QTabWidget*>();
        // The stub answers a details request at once, so each request shows up here as one
        // emission.
        QSignalSpy detailsAsked(&client(), &NetworkManager::examDetailsReady);
        selectRow(view, 1);
        QCOMPARE(detailsAsked.size(), 1);
        // The stub answers with an empty object: an unknown id changes nothing.
        QCOMPARE(tabs->currentIndex(), 0);
        QVERIFY(labelWithText(view, QStringLiteral("Aucun examen sélectionné")));

        // Details carrying the selected exam's id switch to the Détails tab and fill it from both
        // the list row and these fields.
        emit client().examDetailsReady(
            jsonObject("{\"id\": \"e2\", \"questions_answered\": 4, \"questions_total\": 10}"));
        QCOMPARE(tabs->currentIndex(), 1);
        QLabel* title = labelWithText(view, QStringLiteral("<b>Léa</b> (lea@pellix.example)"));
        QVERIFY(title);
        // Plain text keeps the name's <b> tags from being rendered.
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QLabel* info = labelWithText(view, QStringLiteral("Examen: Maths\nQuestions: 4/10 répondues"));
        QVERIFY(info);
        QCOMPARE(info->textFormat(), Qt::PlainText);
        // The remaining time comes from the list row, since these details carry none.
        QVERIFY(labelWithText(view, QStringLiteral("Temps restant: 62:05")));
        auto* bar = view.findChild<QProgressBar*>();
        // 3725 s left is more than the 60 minute limit of 3600 s, so the used share clamps to 0.
        QCOMPARE(bar->value(), 0);
        // A red header and one bullet per issue, the issue's markup kept as text.
        QCOMPARE(securityLines(view),
            (QStringList { "⚠️ Problèmes de sécurité détectés: | color: red; font-weight: bold;",
                "• <i>OBS Studio</i> lancé | color: red;" }));

        // The other exam: a half-used limit, no issue, and no questions line in its details.
        selectRow(view, 0);
        emit client().examDetailsReady(jsonObject("{\"id\": \"e1\"}"));
        // 900 of 1800 s left: half of the time used.
        QCOMPARE(bar->value(), 50);
        QVERIFY(labelWithText(view, QStringLiteral("Camille Durand (camille@pellix.example)")));
        // Details without question counts leave that line as the previous exam set it.
        QVERIFY(labelWithText(view, QStringLiteral("Examen: Maths\nQuestions: 4/10 répondues")));
        // The header and bullet of e2 are all replaced by the single green line.
        QCOMPARE(securityLines(view),
            QStringList { "✅ Aucun problème de sécurité détecté | color: green; font-weight: bold;" });
    }

    // The server's title goes into the details text as it was typed, whatever it holds.
    void detailsKeepTheTitleAsTyped_data()
    {
        QTest::addColumn<QString>("title");
        // %1 and %2 are markers a QString::arg call would fill; the title must reach the label as
        // typed.
        QTest::newRow("title with place markers") << QStringLiteral("Note 50%1 %2");
        QTest::newRow("title with a higher marker") << QStringLiteral("Quiz %3 et %9");
        QTest::newRow("title with a percent sign") << QStringLiteral("Réussite à 100%");
    }

    void detailsKeepTheTitleAsTyped()
    {
        QFETCH(QString, title);
        AdminView view(&client());
        QJsonObject exam = jsonObject("{\"id\": \"e9\", \"student_name\": \"Camille\", \"time_limit\": 30}");
        // Inserted as a QJsonValue so the percent signs and accents need no JSON escaping.
        exam.insert(QStringLiteral("qcm_title"), title);
        emit client().activeExamsReady(QJsonArray { exam });
        selectRow(view, 0);
        emit client().examDetailsReady(
            jsonObject("{\"id\": \"e9\", \"questions_answered\": 4, \"questions_total\": 10}"));
        // The exact text must be found, markers and all.
        QVERIFY(
            labelWithText(view, QStringLiteral("Examen: ") + title + QStringLiteral("\nQuestions: 4/10 répondues")));
    }

    void progressAndSecurityStates_data()
    {
        QTest::addColumn<QByteArray>("exam");
        QTest::addColumn<int>("bar");
        QTest::addColumn<QString>("security");
        // Each row is spliced after a first exam, so it holds only the JSON members inside braces.
        QTest::newRow("no time left") << QByteArray(
            "\"time_limit\": 30, \"remaining_time\": 0, \"security_enabled\": true")
                                      << 100 << "✅ Aucun problème de sécurité détecté";
        // Without security_enabled, security counts as off; 900 of 1800 s left is half used.
        QTest::newRow("security off") << QByteArray("\"time_limit\": 30, \"remaining_time\": 900") << 50
                                      << "⚠️ Sécurité désactivée pour cet examen";
        // Without time_limit the bar reads -1, the value a QProgressBar with minimum 0 keeps after
        // reset(), drawn empty.
        QTest::newRow("no limit leaves an empty bar")
            << QByteArray("\"remaining_time\": 900, \"security_enabled\": true") << -1
            << "✅ Aucun problème de sécurité détecté";
        // 900 s left against a 10 minute limit of 600 s clamps to 0 instead of going negative.
        QTest::newRow("more time than the limit")
            << QByteArray("\"time_limit\": 10, \"remaining_time\": 900, \"security_enabled\": true") << 0
            << "✅ Aucun problème de sécurité détecté";
    }

    // Each exam after one whose bar stood at 100: nothing of it may stay on screen.
    void progressAndSecurityStates()
    {
        QFETCH(QByteArray, exam);
        QFETCH(int, bar);
        QFETCH(QString, security);
        AdminView view(&client());
        // The "before" exam has no remaining_time and two issues, so it ends with a full bar and
        // three security lines.
        emit client().activeExamsReady(
            jsonArray("[{\"id\": \"before\", \"time_limit\": 30, \"security_enabled\": true, "
                      "\"security_issues\": [\"a\", \"b\"]}, {\"id\": \"x\", "
                + exam + "}]"));
        selectRow(view, 0);
        emit client().examDetailsReady(jsonObject("{\"id\": \"before\"}"));
        auto* progress = view.findChild<QProgressBar*>();
        // A missing remaining time counts as none left, giving 100.
        QCOMPARE(progress->value(), 100);
        QCOMPARE(securityLines(view).size(), 3);
        selectRow(view, 1);
        emit client().examDetailsReady(jsonObject("{\"id\": \"x\"}"));
        QCOMPARE(progress->value(), bar);
        const QStringList lines = securityLines(view);
        QCOMPARE(lines.size(), 1);
        // Only the text before the separator is compared; the style sheet differs by state.
        QCOMPARE(lines.at(0).section(QStringLiteral(" | "), 0, 0), security);
    }

    void surveillancePhotos()
    {
        AdminView view(&client());
        view.show();
        emit client().activeExamsReady(jsonArray(kTwoExams));
        selectRow(view, 0);
        emit client().examDetailsReady(jsonObject("{\"id\": \"e1\"}"));
        QCOMPARE(photoEntries(view), QStringList { "Aucune photo" });
        QVERIFY(labelWithText(view, QStringLiteral("Aucune photo disponible")));

        // Eleven photos: the oldest goes, the newest is shown first.
        for (int i = 0; i < 11; ++i)
            view.updateSurveillancePhoto(QStringLiteral("e1"), solid(QColor(i * 20, 0, 0)));
        // Colours run 0, 20, ..., 200 red; ten are kept and the newest is numbered #1, so the
        // first photo sent, red 0, is gone.
        QStringList expected;
        for (int k = 1; k <= 10; ++k)
            expected.append(QStringLiteral("Photo #%1").arg(k));
        QCOMPARE(photoEntries(view), expected);
        // Entry #1 is the last photo sent, red 200.
        QCOMPARE(shownPhotoColour(view), QColor(200, 0, 0));
        photoSelectorOf(view)->setCurrentIndex(9);
        // Entry index 9, the oldest kept, is the second photo sent, red 20.
        QCOMPARE(shownPhotoColour(view), QColor(20, 0, 0));

        // A photo for an exam that is not the current row is kept, not shown; an unknown id is dropped.
        view.updateSurveillancePhoto(QStringLiteral("e2"), solid(Qt::green));
        view.updateSurveillancePhoto(QStringLiteral("nobody"), solid(Qt::blue));
        // Neither extra photo adds an entry to e1's list or changes what is shown.
        QCOMPARE(photoEntries(view).size(), 10);
        QCOMPARE(shownPhotoColour(view), QColor(20, 0, 0));
        selectRow(view, 1);
        emit client().examDetailsReady(jsonObject("{\"id\": \"e2\"}"));
        // Selecting e2 and receiving its details brings up the one photo kept for it.
        QCOMPARE(photoEntries(view), QStringList { "Photo #1" });
        QCOMPARE(shownPhotoColour(view), QColor(Qt::green));

        // A new list forgets every photo.
        emit client().activeExamsReady(jsonArray(kTwoExams));
        selectRow(view, 0);
        emit client().examDetailsReady(jsonObject("{\"id\": \"e1\"}"));
        QCOMPARE(photoEntries(view), QStringList { "Aucune photo" });
        // With every photo forgotten the photo label holds no pixmap.
        QCOMPARE(shownPhotoColour(view), QColor());
    }

    // An exam the server listed without an id is kept under the empty text like any other; with no
    // current row, no exam is the current row's.
    void examWithoutAnId()
    {
        AdminView view(&client());
        view.show();
        emit client().activeExamsReady(jsonArray("[{\"student_name\": \"Sans id\", \"time_limit\": 30}, "
                                                 "{\"id\": \"e1\", \"student_name\": \"Camille\"}]"));
        QTableWidget* table = tableOf(view);
        // Listing exams selects no row.
        QCOMPARE(table->currentRow(), -1);
        emit client().examDetailsReady(jsonObject("{\"id\": \"e1\"}"));
        view.updateSurveillancePhoto(QString(), solid(Qt::red));
        // The e1 details still fill the labels with no row selected; e1 has no email, hence the
        // empty parentheses.
        QVERIFY(labelWithText(view, QStringLiteral("Camille ()")));
        QCOMPARE(photoEntries(view), QStringList { "Aucune photo" });

        selectRow(view, 0);
        // An empty id in the details matches the row listed without one.
        emit client().examDetailsReady(jsonObject("{\"id\": \"\"}"));
        QVERIFY(labelWithText(view, QStringLiteral("Sans id ()")));
        view.updateSurveillancePhoto(QString(), solid(Qt::green));
        // Both photos kept under the empty id are listed, the green one, sent last, first.
        QCOMPARE(photoEntries(view), (QStringList { "Photo #1", "Photo #2" }));
        QCOMPARE(shownPhotoColour(view), QColor(Qt::green));
        photoSelectorOf(view)->setCurrentIndex(1);
        // Entry 1 is the red photo sent while no row was current.
        QCOMPARE(shownPhotoColour(view), QColor(Qt::red));
    }

    void messageToTheCandidate()
    {
        AdminView view(&client());
        QSignalSpy messages(&view, &AdminView::messageToStudent);
        QSignalSpy sent(&client(), &NetworkManager::messageToStudentSent);
        // Without a selected row nothing opens.
        view.onMessageClicked();
        QCOMPARE(sent.size(), 0);

        emit client().activeExamsReady(jsonArray(kTwoExams));
        selectRow(view, 1);
        // The input dialog is modal, so its answer is set up before the click that opens it.
        ModalDialogAnswerer answerer;
        answerer.expect(QStringLiteral("OK"), [](QWidget* dialog) {
            auto* input = qobject_cast<QInputDialog*>(dialog);
            QVERIFY(input);
            QCOMPARE(input->windowTitle(), QStringLiteral("Envoyer un message"));
            QCOMPARE(input->labelText(), QStringLiteral("Message pour l'étudiant:"));
            QCOMPARE(input->textValue(), QString());
            // The text typed into the dialog's line edit is what OK submits.
            input->findChild<QLineEdit*>()->setText(QStringLiteral("Il vous reste 5 minutes."));
        });
        buttonWithText(view, QStringLiteral("Envoyer un message"))->click();
        // The view emits the selected row's exam id, e2 here, and the typed text.
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("e2"));
        QCOMPARE(messages.at(0).at(1).toString(), QStringLiteral("Il vous reste 5 minutes."));
        // The stub's failure reply turns into the error dialog checked next.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(openDialogs(view), QStringList { "Erreur: Impossible d'envoyer le message à l'étudiant." });
        closeDialogs(view, QStringLiteral("Ok"));

        // An empty text, or cancelling, sends nothing.
        answerer.expect(QStringLiteral("OK"));
        buttonWithText(view, QStringLiteral("Envoyer un message"))->click();
        answerer.expect(QStringLiteral("Cancel"),
            [](QWidget* dialog) { dialog->findChild<QLineEdit*>()->setText(QStringLiteral("Bonjour")); });
        buttonWithText(view, QStringLiteral("Envoyer un message"))->click();
        // Neither the empty text nor the cancelled one emitted anything more.
        QCOMPARE(messages.size(), 1);
        QCOMPARE(sent.size(), 1);
        // Any check the answerer could not make ends the test with its messages.
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));

        // A success reads as such.
        emit client().messageToStudentSent(true, QStringLiteral("e2"));
        QCOMPARE(
            openDialogs(view), QStringList { "Message envoyé: Le message a été envoyé avec succès à l'étudiant." });
        closeDialogs(view, QStringLiteral("Ok"));
    }

    void forcedEnd()
    {
        AdminView view(&client());
        QSignalSpy forced(&view, &AdminView::forceFinishExam);
        // With no selected row no confirmation opens.
        view.onForceFinishClicked();
        QCOMPARE(openDialogs(view), QStringList());

        emit client().activeExamsReady(jsonArray(kTwoExams));
        selectRow(view, 1);
        buttonWithText(view, QStringLiteral("Forcer la fin de l'examen"))->click();
        // The confirmation names the student as listed, tags included.
        QCOMPARE(openDialogs(view),
            QStringList { "Confirmation: Êtes-vous sûr de vouloir forcer la fin de l'examen pour <b>Léa</b> ?" });
        // The confirmation uses the Danger look, read from the dialog's variant property.
        QCOMPARE(openDialog(view)->property("variant").toString(), ConfirmDialog::lookFor(ConfirmDialog::Danger).name);
        closeDialogs(view, QStringLiteral("Annuler"));
        QCOMPARE(forced.size(), 0);

        buttonWithText(view, QStringLiteral("Forcer la fin de l'examen"))->click();
        // The confirming button is labelled "Forcer la fin".
        QVERIFY(buttonWithText(*openDialog(view), QStringLiteral("Forcer la fin")));
        buttonWithText(*openDialog(view), QStringLiteral("Forcer la fin"))->click();
        // Confirming emits forceFinishExam with the selected exam's id.
        QCOMPARE(forced.size(), 1);
        QCOMPARE(forced.at(0).at(0).toString(), QStringLiteral("e2"));
        QCOMPARE(openDialogs(view), QStringList { "Erreur: Impossible de terminer l'examen." });
        closeDialogs(view, QStringLiteral("Ok"));
        // A failed end leaves the list as it was.
        QCOMPARE(tableOf(view)->rowCount(), 2);

        // A success asks for the list again once acknowledged, however the dialog is closed.
        emit client().examFinished(true, QStringLiteral("e2"));
        QCOMPARE(openDialogs(view), QStringList { "Examen terminé: L'examen a été terminé avec succès." });
        // The result dialog offers no visible Annuler button, only acknowledgement.
        QVERIFY(!buttonWithText(*openDialog(view), QStringLiteral("Annuler"))
            || !buttonWithText(*openDialog(view), QStringLiteral("Annuler"))->isVisible());
        // The list is not asked for again until the result dialog closes.
        QCOMPARE(tableOf(view)->rowCount(), 2);
        openDialog(view)->reject();
        // Rejecting also triggers the new request, and the stub's empty list empties the table.
        QCOMPARE(tableOf(view)->rowCount(), 0);
    }

    void configurationSaved()
    {
        AdminView view(&client());
        // The success reply shows the saved-configuration dialog.
        emit client().adminConfigSaved(true);
        QCOMPARE(openDialogs(view),
            QStringList { "Configuration enregistrée: La configuration a été enregistrée avec succès." });
        closeDialogs(view, QStringLiteral("Ok"));
    }

    // Each control of the page "Configuration" fills its own key of what is sent: one control
    // changed at a time, only its key moves.
    void configurationKeys_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("sent");
        QTest::newRow("forbidden processes off") << "Vérifier les processus interdits"
                                                 << ""
                                                 << "security"
                                                 << "check_processes" << QJsonValue(false);
        QTest::newRow("full screen off") << "Forcer le mode plein écran"
                                         << ""
                                         << "security"
                                         << "force_fullscreen" << QJsonValue(false);
        QTest::newRow("system protections off") << "Activer les protections système (Alt+Tab, etc.)"
                                                << ""
                                                << "security"
                                                << "use_hooks" << QJsonValue(false);
        QTest::newRow("photos off") << "Activer la prise de photos"
                                    << ""
                                    << "surveillance"
                                    << "enable_photos" << QJsonValue(false);
        QTest::newRow("audio on") << "Activer l'enregistrement audio (expérimental)"
                                  << ""
                                  << "surveillance"
                                  << "enable_recording" << QJsonValue(true);
        QTest::newRow("time limit off") << "Activer la limite de temps"
                                        << ""
                                        << "time"
                                        << "enable_time_limit" << QJsonValue(false);
        QTest::newRow("interval of 30 seconds") << "Intervalle entre les photos:"
                                                << "30 secondes"
                                                << "surveillance"
                                                << "photo_interval" << QJsonValue(30);
        QTest::newRow("interval of 2 minutes") << "Intervalle entre les photos:"
                                               << "2 minutes"
                                               << "surveillance"
                                               << "photo_interval" << QJsonValue(120);
        QTest::newRow("interval of 5 minutes") << "Intervalle entre les photos:"
                                               << "5 minutes"
                                               << "surveillance"
                                               << "photo_interval" << QJsonValue(300);
        QTest::newRow("longest duration") << "Durée par défaut des examens:"
                                          << "240"
                                          << "time"
                                          << "default_time_limit" << QJsonValue(240);
        QTest::newRow("shortest duration") << "Durée par défaut des examens:"
                                           << "1"
                                           << "time"
                                           << "default_time_limit" << QJsonValue(1);
    }

    void configurationKeys()
    {
        QFETCH(QString, control);
        QFETCH(QString, choice);
        QFETCH(QString, group);
        QFETCH(QString, key);
        QFETCH(QJsonValue, sent);
        AdminView view(&client());
        // configObject reads the page's controls; untouched, they give the same JSON as the
        // default policy settings.
        const QJsonObject defaults = view.configObject();
        QCOMPARE(QJsonDocument(defaults).toJson(QJsonDocument::Compact),
            QByteArray("{\"security\":{\"check_processes\":true,\"force_fullscreen\":true,\"use_hooks\":true},"
                       "\"surveillance\":{\"enable_photos\":true,\"enable_recording\":false,\"photo_interval\":60},"
                       "\"time\":{\"default_time_limit\":60,\"enable_time_limit\":true}}"));

        // The interval combo is set by entry text, the duration through the first spin box, and
        // any other control is the checkbox with exactly that text.
        if (control == QStringLiteral("Intervalle entre les photos:")) {
            QComboBox* interval = intervalSelectorOf(view);
            const int index = interval->findText(choice);
            QVERIFY(index >= 0);
            interval->setCurrentIndex(index);
        } else if (control == QStringLiteral("Durée par défaut des examens:")) {
            view.findChild<QSpinBox*>()->setValue(choice.toInt());
        } else {
            QCheckBox* box = nullptr;
            for (QCheckBox* candidate : view.findChildren<QCheckBox*>()) {
                if (candidate->text() == control)
                    box = candidate;
            }
            QVERIFY2(box, qPrintable(control));
            // Clicking toggles the box from its default, flipping the boolean sent.
            box->click();
        }

        // QJsonObject::value returns a copy, so the edited group must be inserted back into the
        // expected object.
        QJsonObject expected = defaults;
        QJsonObject part = expected.value(group).toObject();
        part.insert(key, sent);
        expected.insert(group, part);
        QCOMPARE(view.configObject(), expected);
    }

    void clientGoneFirst()
    {
        AdminView view(&client());
        emit client().activeExamsReady(jsonArray(kTwoExams));
        // The client is reset while the view still uses it; selecting, refreshing and saving
        // afterwards must keep the two rows and open no dialog.
        m_net.reset();
        selectRow(view, 1);
        buttonWithText(view, QStringLiteral("Rafraîchir"))->click();
        buttonWithText(view, QStringLiteral("Enregistrer la configuration"))->click();
        QCOMPARE(tableOf(view)->rowCount(), 2);
        QCOMPARE(openDialogs(view), QStringList());
    }
};

PELLIX_TEST_MAIN(TestAdminView)
#include "TestAdminView.moc"
