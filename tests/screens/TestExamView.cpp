// The exam screen over a real controller: demo mode or the fake servers, a scripted photo camera
// and a presence check whose camera always opens; the presence outcome is the page's own signal.
#include "../exam/ExamTestKit.h"
#include "DisguisedProcess.h"
#include "ExamView.h"
#include "HumanValidationPage.h"
#include "LogCapture.h"
#include "LoopbackHttpServer.h"
#include "ModalDialogAnswerer.h"
#include "OptionRow.h"
#include "RunUniqueName.h"
#include "ScreenTestKit.h"
#include "SystemMonitor.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QAudioOutput>
#include <QAuthenticator>
#include <QBuffer>
#include <QCheckBox>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QMediaPlayer>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>
#include <QUuid>
#include <QVideoWidget>
#include <QtTest>

#include <atomic>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>

namespace {

// A webcam that opens and shows grey frames, or one that never opens.
class ScriptedCapture : public cv::VideoCapture
{
public:
    // The capture starts closed whatever `opens` says, so `read` fails until the code under test
    // calls `open`.
    explicit ScriptedCapture(bool opens)
        : m_opens(opens)
    {
    }
    // Records and returns the scripted outcome. A capture built with `opens` false never becomes
    // open, so every later `read` fails; this is how the page sees a missing webcam.
    bool open(int, int) override { return m_opened = m_opens; }
    bool isOpened() const override { return m_opened; }
    // Closing makes later reads fail again, as a released device would.
    void release() override { m_opened = false; }
    // Every property write is reported as refused, so the page must go on with the device's
    // default settings.
    bool set(int, double) override { return false; }
    // Each successful read hands the caller a fresh 640×480 three-channel frame of uniform mid
    // grey.
    bool read(cv::OutputArray image) override
    {
        if (!m_opened)
            return false;
        cv::Mat(480, 640, CV_8UC3, cv::Scalar(128, 128, 128)).copyTo(image);
        return true;
    }

private:
    // Set by the constructor on every construction; the default is never used.
    bool m_opens = true;
    bool m_opened = false;
};

// A webcam that opens and tells the test whether it is still held open.
class WatchedCapture : public cv::VideoCapture
{
public:
    // The flag is shared with the test, which keeps its own pointer to it. This lets the test see
    // whether the device is held even after the page has destroyed the capture.
    explicit WatchedCapture(std::shared_ptr<std::atomic_bool> open)
        : m_open(std::move(open))
    {
    }
    // Destroying the capture also reads as closed. The test's `!*open` checks then pass whether
    // the page calls `release` or just deletes the object.
    ~WatchedCapture() override { *m_open = false; }
    // Opening always succeeds and raises the shared flag.
    bool open(int, int) override { return *m_open = true; }
    bool isOpened() const override { return *m_open; }
    // Atomic flag: the tests note that the webcam opens on a worker while the test reads the flag
    // from its own thread.
    void release() override { *m_open = false; }
    bool set(int, double) override { return false; }
    // A frame is written even when closed, but the return value follows the flag. After a release,
    // the caller gets `false` along with a grey image.
    bool read(cv::OutputArray image) override
    {
        cv::Mat(480, 640, CV_8UC3, cv::Scalar(128, 128, 128)).copyTo(image);
        return *m_open;
    }

private:
    std::shared_ptr<std::atomic_bool> m_open;
};

// Builds one question object in the shape the controller reads. Answers get ids 1..options and
// numbered texts, and the object always carries id 1. "type":"multiple" is added only for multiple
// choice, so a single-choice question has no type key. For example, `question("A", 2)` gives
// answers with ids 1 and 2.
QJsonObject question(const QString& text, int options, bool multiple = false)
{
    QJsonArray answers;
    for (int i = 0; i < options; ++i)
        answers.append(QJsonObject { { "id", i + 1 }, { "text", QStringLiteral("Réponse %1").arg(i + 1) } });
    QJsonObject q { { "id", 1 }, { "question_text", text }, { "answers", answers } };
    if (multiple)
        q.insert("type", "multiple");
    return q;
}

// Gives `count` single-choice questions of three options each, with texts numbered from 1. The
// tests use it where only the number of questions matters (12, 25).
QJsonArray questionList(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(question(QStringLiteral("Question numéro %1").arg(i + 1), 3));
    return list;
}

// An empty string when the dialog has no label of that name, so a test comparing texts fails on
// the comparison rather than on a null pointer.
QString messageOf(QWidget* dialog)
{
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("DialogMessage"));
    return label ? label->text() : QString();
}

// Encodes a solid-colour PNG 40 px high and `width` px wide. The media tests compare the width the
// view shows against this width, for example 1200 scaled to 760 and 500 kept.
QByteArray png(int width)
{
    QImage image(width, 40, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Only the Content-Type header and the body are set, with PNG as the default type. The "text.png"
// route passes `text/html` to check that the view goes by content and not by file name.
LoopbackHttpServer::Reply bytesReply(const QByteArray& body, const QByteArray& type = "image/png")
{
    LoopbackHttpServer::Reply reply;
    reply.headers = { { "Content-Type", type } };
    reply.body = body;
    return reply;
}

// A two-option question with a "media" object holding the url and type. These are the two keys the
// media tests vary.
QJsonObject withMedia(const QString& text, const QString& url, const QString& type)
{
    QJsonObject q = question(text, 2);
    q.insert("media", QJsonObject { { "url", url }, { "type", type } });
    return q;
}

// The dialog's window title, compared by tests such as `finishDialogs` and `refusals`.
QString titleOf(QWidget* dialog)
{
    return dialog->windowTitle();
}

} // namespace

class TestExamView : public QObject
{
    Q_OBJECT

private:
    // Each test builds its own Screen, so the view, controller and presence page never carry state
    // from one test to the next. Every pointer below points into `view` and lives exactly as long
    // as the Screen.
    struct Screen
    {
        ExamView view;
        ExamController* controller = nullptr;
        HumanValidationPage* presence = nullptr;
        QStackedWidget* pages = nullptr;
        // Owned by the controller once `setCamera` has taken it. The raw pointer stays valid only
        // while the controller lives.
        FakeCamera* camera = nullptr;

        // Pass `false` to make every webcam the presence page opens fail to open;
        // `noWebcamCancels` relies on this.
        explicit Screen(bool webcamOpens = true)
        {
            controller = view.findChild<ExamController*>();
            presence = view.findChild<HumanValidationPage*>();
            // Direct children only, so a stacked widget nested inside a page is never picked up.
            // The page indexes used below refer to this top-level stack.
            pages = view.findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
            // The raw pointer is taken before the move, because `owned` is empty afterwards.
            auto owned = std::make_unique<FakeCamera>();
            camera = owned.get();
            controller->setCamera(std::move(owned));
            // The flag is captured by value, so every capture the page makes behaves the same.
            // Tests that need to watch the device install another factory after construction.
            presence->setCaptureFactory(
                [webcamOpens] { return std::unique_ptr<cv::VideoCapture>(new ScriptedCapture(webcamOpens)); });
            // The view is shown because many checks rely on real visibility: `isVisibleTo`,
            // `isVisible` and keyboard focus.
            view.resize(1000, 700);
            view.show();
        }
        QWidget* current() const { return pages->currentWidget(); }
        // Pages are found by position in the stack: 1 is preparation, 2 is the exam, 3 is the
        // closing page. The presence page is compared by pointer instead.
        QWidget* examPage() const { return pages->widget(2); }
        QWidget* preparationPage() const { return pages->widget(1); }
        QWidget* finishedPage() const { return pages->widget(3); }
        // Returns the first push button with exactly this text that would be visible with the
        // view. Buttons on hidden pages are skipped, and `nullptr` lets tests assert that a button
        // is absent.
        QPushButton* button(const QString& text) const
        {
            for (QPushButton* b : view.findChildren<QPushButton*>()) {
                if (b->text() == text && b->isVisibleTo(&view))
                    return b;
            }
            return nullptr;
        }
        // Matches the dynamic "role" property, not the object name. Only labels visible with the
        // view count, so a null result means nothing with that role is on screen.
        QLabel* labelWithRole(const char* role) const
        {
            for (QLabel* l : view.findChildren<QLabel*>()) {
                if (l->property("role").toString() == QLatin1String(role) && l->isVisibleTo(&view))
                    return l;
            }
            return nullptr;
        }
        QList<OptionRow*> rows() const
        {
            // Runs before the search so that rows from a drawing already replaced are not mixed in
            // with the current ones.
            flushDeletes();
            return view.findChildren<OptionRow*>();
        }
        // Starts an attempt in demo mode on these questions, past a passed presence check.
        void startWith(const QJsonArray& list)
        {
            // The order matters. Conditions are accepted before the start, and the questions are
            // handed straight to the controller so no server is needed. The presence pass comes
            // last; with everything else in place it takes the screen to the exam page, as
            // `startSequence` shows.
            view.setProperty("disclaimerAccepted", true);
            view.startExam(QStringLiteral("42"));
            controller->onQcmQuestionsReady(list);
            emit presence->validationPassed();
        }
    };

    // Clicks the option's text label, not its button, so the row's own mouse handling is what
    // picks the option.
    static void clickRowText(OptionRow* row)
    {
        QLabel* text = row->findChild<QLabel*>();
        QTest::mouseClick(text, Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        // `initQuietTestLogger` is called once, in `initTestCase`, before any test in this class
        // runs.
        initQuietTestLogger();
        // Starts with no forbidden programs, so a program already running on the machine cannot
        // fail the checks of other tests.
        SystemMonitor::setForbiddenProcesses(QJsonArray(), QStringLiteral("test"));
    }

    void construction()
    {
        Screen s;
        // Before any exam, the stack shows the preparation page with no check rows. The start
        // button is disabled and the timer reads zero.
        QCOMPARE(s.current(), s.preparationPage());
        QVERIFY(s.view.findChildren<QFrame*>(QStringLiteral("CheckRow")).isEmpty());
        QPushButton* start = s.button(QStringLiteral("Démarrer l'examen"));
        QVERIFY(start);
        QVERIFY(!start->isEnabled());
        QCOMPARE(s.view.findChild<QLabel*>(QStringLiteral("Timer"))->text(), QStringLiteral("00:00:00"));
        // The exam page already exists before any question arrives and shows a placeholder counter
        // of 10.
        const QList<QLabel*> labels = s.examPage()->findChildren<QLabel*>();
        QVERIFY(std::any_of(
            labels.begin(), labels.end(), [](QLabel* l) { return l->text() == QStringLiteral("QUESTION 1 / 10"); }));
        // The controller's full-screen request reaches the owner as the view's own.
        QSignalSpy fullscreen(&s.view, &ExamView::fullscreenModeRequested);
        emit s.controller->fullscreenModeRequested(true);
        QCOMPARE(fullscreen.value(0).value(0).toBool(), true);
        QSignalSpy cancelled(&s.view, &ExamView::examCancelled);
        // On the preparation page, "Retour" gives up the exam, and exactly one `examCancelled` is
        // emitted.
        s.button(QStringLiteral("Retour"))->click();
        QCOMPARE(cancelled.size(), 1);
    }

    // The view indexes the controller's own list: a non-question element in the middle keeps its
    // place, so an answer lands on the question the candidate sees.
    void answersLandOnTheQuestionShown()
    {
        ModalDialogAnswerer answerer;
        Screen s;
        // The controller keeps three elements. The leading metadata object is not counted, while
        // the note is. That is why index 2 is "Troisième" and the counter reads 3 / 3.
        QJsonArray list { QJsonObject { { "metadata", true }, { "time_limit", 5 } }, question("Première", 3),
            QJsonObject { { "note", "séparateur" } }, question("Troisième", 3, true) };
        s.startWith(list);
        QCOMPARE(s.current(), s.examPage());
        QVERIFY(s.controller->goToQuestion(2));
        QCOMPARE(s.labelWithRole("questionText")->text(), QStringLiteral("Troisième"));
        QCOMPARE(s.labelWithRole("overline")->text(), QStringLiteral("QUESTION 3 / 3"));
        // "Troisième" is multiple choice, so the answer is a bit mask. The second option is bit 1,
        // and the stored value is 2.
        clickRowText(s.rows().value(1));
        QCOMPARE(s.controller->answerAt(2), 2);
        // -1 stands for an unanswered question. Question 1 here is the note, which nothing has
        // answered.
        QCOMPARE(s.controller->answerAt(1), -1);
        QVERIFY(s.controller->goToQuestion(1));
        // An element without "question_text" gets a generated title built from its 1-based
        // position, and a notice that it has no answers instead of option rows.
        QCOMPARE(s.labelWithRole("questionText")->text(), QStringLiteral("Question 2 (texte non disponible)"));
        flushDeletes();
        const QList<QLabel*> labels = s.view.findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.begin(), labels.end(),
            [](QLabel* l) { return l->text() == QStringLiteral("Aucune réponse disponible pour cette question."); }));
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    }

    // The counter and the header's progress follow the question shown; the review fills the bar.
    void counterAndProgress()
    {
        LogCapture log;
        Screen s;
        s.startWith(questionList(12));
        auto* progress = s.examPage()->findChild<QProgressBar*>();
        // The bar's maximum is the question count and its value is the 1-based position. Index 2
        // therefore shows as 3 of 12.
        QCOMPARE(progress->maximum(), 12);
        QCOMPARE(progress->value(), 1);
        QVERIFY(s.controller->goToQuestion(2));
        QCOMPARE(s.labelWithRole("overline")->text(), QStringLiteral("QUESTION 3 / 12"));
        QCOMPARE(progress->value(), 3);
        // The log also uses 1-based positions: index 2 is logged as index 3, with a total of 12.
        const LogCapture::Record shown = log.last(QStringLiteral("display_question"));
        QCOMPARE(shown.data.value("index").toInt(), 3);
        QCOMPARE(shown.data.value("total").toInt(), 12);
        // On the review the bar is shown full (12). Going back restores the position of the
        // question left, 3.
        s.button(QStringLiteral("Récapitulatif"))->click();
        QCOMPARE(progress->value(), 12);
        s.button(QStringLiteral("Revenir aux questions"))->click();
        QCOMPARE(progress->value(), 3);
    }

    // A list without a single question: the candidate is told, and the page stays where it was.
    void noQuestions()
    {
        ModalDialogAnswerer answerer;
        LogCapture log;
        Screen s;
        QString title;
        QString message;
        // The answerer is armed before the signal. The checks right after the emit rely on the
        // dialog being opened and answered during that emit.
        answerer.expect("OK", [&](QWidget* d) {
            title = titleOf(d);
            message = messageOf(d);
        });
        // `examPrepared` with an empty array is emitted directly, bypassing any server, and is
        // reported with the title "Erreur".
        emit s.controller->examPrepared(QJsonArray());
        QCOMPARE(title, QStringLiteral("Erreur"));
        QCOMPARE(message, QStringLiteral("Aucune question n'a été reçue pour cet examen."));
        // Logged as a warning, and the "questions_ready_to_start" step is never reached.
        QCOMPARE(log.last(QStringLiteral("no_questions_received")).level, JsonLogger::Warn);
        QVERIFY(!log.contains(QStringLiteral("questions_ready_to_start")));
        QCOMPARE(s.current(), s.preparationPage());
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    }

    void multipleAnswers()
    {
        Screen s;
        // The first question allows several answers, so its options are check boxes and its answer
        // is a bit mask.
        s.startWith({ question("Plusieurs", 4, true), question("Une seule", 3) });
        QCOMPARE(s.labelWithRole("caption")->text(), QStringLiteral("Plusieurs réponses possibles"));
        QList<OptionRow*> rows = s.rows();
        QCOMPARE(rows.size(), 4);
        QVERIFY(qobject_cast<QCheckBox*>(rows.at(0)->button()));
        clickRowText(rows.at(0));
        clickRowText(rows.at(2));
        // Options 0 and 2 are ticked: 1 | 4 = 5.
        QCOMPARE(s.controller->answerAt(0), 5);
        QCOMPARE(rows.at(2)->property("checked").toString(), QStringLiteral("true"));
        QVERIFY(s.view.isQuestionAnswered(0));

        // A redraw restores the ticks from the controller, without writing an answer.
        QVERIFY(s.controller->goToQuestion(1));
        // Leaving the question and coming back redraws it. The ticks come back from mask 5, and
        // the unchanged value shows that the redraw wrote nothing.
        QVERIFY(s.controller->goToQuestion(0));
        rows = s.rows();
        QCOMPARE(rows.size(), 4);
        const QList<bool> ticks { rows.at(0)->button()->isChecked(), rows.at(1)->button()->isChecked(),
            rows.at(2)->button()->isChecked(), rows.at(3)->button()->isChecked() };
        QCOMPARE(ticks, (QList<bool> { true, false, true, false }));
        QCOMPARE(s.controller->answerAt(0), 5);

        clickRowText(rows.at(0));
        clickRowText(rows.at(2));
        // Unticking both options clears the mask to 0. Zero counts as unanswered, so the answered
        // count drops to 0, since question 2 was never answered.
        QCOMPARE(s.controller->answerAt(0), 0);
        QVERIFY(!s.view.isQuestionAnswered(0));
        QCOMPARE(s.view.answeredCount(), 0);
    }

    void singleAnswer()
    {
        Screen s;
        s.startWith({ question("Une seule", 3), question("Autre", 2) });
        QCOMPARE(s.labelWithRole("caption")->text(), QStringLiteral("Une seule réponse"));
        QList<OptionRow*> rows = s.rows();
        // Single choice uses radio buttons and stores the zero-based option index. Picking the
        // first option stores 0, which is a real answer, unlike -1.
        QVERIFY(qobject_cast<QRadioButton*>(rows.at(0)->button()));
        clickRowText(rows.at(0));
        QCOMPARE(s.controller->answerAt(0), 0);
        QVERIFY(s.view.isQuestionAnswered(0));

        // Released outside the row after a press inside: nothing is chosen.
        QTest::mousePress(rows.at(1), Qt::LeftButton, {}, QPoint(5, 5));
        // A press at (5, 5) inside the second row is released at (-20, -20), outside it. No
        // selection is made and the answer stays 0.
        QTest::mouseRelease(rows.at(1), Qt::LeftButton, {}, QPoint(-20, -20));
        QCOMPARE(s.controller->answerAt(0), 0);

        s.button(QStringLiteral("Suivante"))->click();
        QCOMPARE(s.labelWithRole("questionText")->text(), QStringLiteral("Autre"));
        // On the last question the review button does not carry the "ghost" style.
        QVERIFY(!s.button(QStringLiteral("Récapitulatif"))->property("qstyle").toString().contains("ghost"));
        s.button(QStringLiteral("Précédente"))->click();
        rows = s.rows();
        // Coming back to the first question redraws it from the stored index 0.
        QVERIFY(rows.at(0)->button()->isChecked());
        QVERIFY(!rows.at(1)->button()->isChecked());
    }

    // A click on a row may lead to a redraw from inside its own mouse handler: the row must live on.
    void redrawFromInsideARowClick()
    {
        Screen s;
        s.startWith({ question("Une seule", 3), question("Autre", 2) });
        // Clicking the option now also moves to question 2, so the rows are replaced while the
        // click is still being delivered to the old row.
        QObject::connect(
            s.rows().at(0)->button(), &QAbstractButton::clicked, &s.view, [&s] { s.controller->goToQuestion(1); });
        clickRowText(s.rows().at(0));
        QCOMPARE(s.labelWithRole("questionText")->text(), QStringLiteral("Autre"));
        // The second question is on screen with its two rows, and the test went on running after
        // the old row's handler returned.
        QCOMPARE(s.rows().size(), 2);
    }

    void reviewGrid()
    {
        Screen s;
        s.startWith(questionList(25));
        // Answers the first question only. The grid should then mark tile "1" alone as answered.
        clickRowText(s.rows().at(1));
        s.button(QStringLiteral("Récapitulatif"))->click();
        QCOMPARE(s.labelWithRole("h2")->text(), QStringLiteral("Vue d'ensemble de l'examen"));
        flushDeletes();
        auto* grid = s.view.findChild<QGridLayout*>();
        // 25 tiles in rows of 12: 12 + 12 + 1 fills rows 0, 1 and 2.
        QCOMPARE(grid->count(), 25);
        QCOMPARE(grid->rowCount(), 3);
        int lastRow = 0;
        for (int i = 0; i < grid->count(); ++i) {
            int row, column, rs, cs;
            grid->getItemPosition(i, &row, &column, &rs, &cs);
            auto* tile = qobject_cast<QPushButton*>(grid->itemAt(i)->widget());
            // Tiles are numbered row by row. Row 1, column 3, for example, is tile 1·12 + 3 + 1 =
            // 16.
            QCOMPARE(tile->text().toInt(), row * 12 + column + 1);
            QCOMPARE(tile->property("answered").toString(), tile->text() == "1" ? "true" : "false");
            lastRow = qMax(lastRow, row);
        }
        QCOMPARE(lastRow, 2);
        QVERIFY2(s.labelWithRole("muted")->text().startsWith("Vous avez répondu à 1 question sur 25."),
            qPrintable(s.labelWithRole("muted")->text()));

        // A tile takes the candidate to its question.
        qobject_cast<QPushButton*>(grid->itemAt(11)->widget())->click();
        // Item 11 is tile 12, the last in the first row, so the exam opens on question 12.
        QCOMPARE(s.labelWithRole("overline")->text(), QStringLiteral("QUESTION 12 / 25"));
        s.button(QStringLiteral("Récapitulatif"))->click();
        // Going to the review and back returns to the question last shown, not to question 1.
        s.button(QStringLiteral("Revenir aux questions"))->click();
        QCOMPARE(s.labelWithRole("overline")->text(), QStringLiteral("QUESTION 12 / 25"));
    }

    void finishDialogs_data()
    {
        // One row answers both questions and the other leaves B blank. Each row gives the
        // confirmation dialog's title and the labels of its refuse and confirm buttons.
        QTest::addColumn<bool>("answerAll");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("refuse");
        QTest::addColumn<QString>("confirm");
        QTest::newRow("all answered") << true << "Soumettre vos réponses ?"
                                      << "Annuler"
                                      << "Terminer l'examen";
        QTest::newRow("one unanswered") << false << "Terminer avec des questions sans réponse ?"
                                        << "Revenir"
                                        << "Terminer quand même";
    }
    void finishDialogs()
    {
        QFETCH(bool, answerAll);
        QFETCH(QString, title);
        QFETCH(QString, refuse);
        QFETCH(QString, confirm);
        ModalDialogAnswerer answerer;
        Screen s;
        // Both questions are visited, so the review heading says every question was seen whether
        // or not B was answered.
        s.startWith({ question("A", 2), question("B", 2) });
        clickRowText(s.rows().at(0));
        s.button(QStringLiteral("Suivante"))->click();
        if (answerAll)
            clickRowText(s.rows().at(1));
        s.button(QStringLiteral("Récapitulatif"))->click();
        QCOMPARE(s.labelWithRole("h2")->text(), QStringLiteral("Vous avez parcouru toutes les questions"));
        QString seenTitle;
        // The first click refuses the dialog, and the attempt must still be running.
        answerer.expect(refuse, [&](QWidget* d) { seenTitle = titleOf(d); });
        s.button(QStringLiteral("Terminer l'examen"))->click();
        QCOMPARE(seenTitle, title);
        QVERIFY(s.controller->isRunning());
        // The second click confirms, and the attempt stops.
        answerer.expect(confirm);
        s.button(QStringLiteral("Terminer l'examen"))->click();
        QVERIFY(!s.controller->isRunning());
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    }

    void startSequence_data()
    {
        // Every pairing of system checks and accepted conditions. Only the first row starts the
        // exam by itself.
        QTest::addColumn<bool>("checksPass");
        QTest::addColumn<bool>("conditions");
        QTest::newRow("checks passed, conditions accepted") << true << true;
        QTest::newRow("checks passed, conditions not accepted") << true << false;
        QTest::newRow("a check failed, conditions accepted") << false << true;
        QTest::newRow("a check failed, conditions not accepted") << false << false;
    }
    void startSequence()
    {
        QFETCH(bool, checksPass);
        QFETCH(bool, conditions);
        QProcess recorder;
        if (!checksPass) {
            // A name unique to this run, so the forbidden entry matches only the process started
            // here. The label contains HTML tags on purpose.
            const QString name = runUniqueName(QStringLiteral("pellixrec"));
            SystemMonitor::setForbiddenProcesses(
                QJsonArray { QJsonObject { { "name", name }, { "label", "Enregistreur <b>Pellix</b>" } } },
                QStringLiteral("test"));
            // The process is started under that name. The test then waits up to 5 s until the
            // monitor's scan actually reports it, so the checks are known to fail before the exam
            // starts.
            QVERIFY(startDisguisedProcess(recorder, name));
            QVERIFY(QTest::qWaitFor(
                [] { return !SystemMonitor::detectForbidden(SystemMonitor::runningProcessNames()).isEmpty(); }, 5000));
        }
        LogCapture log;
        ModalDialogAnswerer answerer;
        Screen s;
        s.view.setProperty("disclaimerAccepted", conditions);
        s.view.startExam(QStringLiteral("42"));
        // `startExam` always opens the presence check first, whatever the checks or conditions.
        QCOMPARE(s.current(), static_cast<QWidget*>(s.presence));
        QSignalSpy started(s.controller, &ExamController::examStarted);
        emit s.presence->validationPassed();

        // With checks passed and conditions accepted, the exam starts at once. No confirmation
        // dialog is shown and "start_exam_confirmed" is never logged.
        if (checksPass && conditions) {
            QCOMPARE(started.size(), 1);
            QCOMPARE(s.current(), s.examPage());
            QVERIFY(log.contains("auto_start_exam"));
            QVERIFY(!log.contains("start_exam_confirmed"));
            QCOMPARE(answerer.seen().size(), 0);
        } else {
            QCOMPARE(started.size(), 0);
            QCOMPARE(s.current(), s.preparationPage());
            QVERIFY(log.contains("show_preparation_screen"));
            QPushButton* start = nullptr;
            // The start button is found by its "primary" style, because its text changes with the
            // check results.
            for (QPushButton* b : s.preparationPage()->findChildren<QPushButton*>()) {
                if (b->property("qstyle").toString() == QLatin1String("primary"))
                    start = b;
            }
            QVERIFY(start);
            QVERIFY(!start->isEnabled());
            if (!checksPass) {
                QCOMPARE(start->text(), QStringLiteral("Corrigez les points ci-dessus"));
                flushDeletes();
                const QList<QLabel*> icons = s.view.findChildren<QLabel*>(QStringLiteral("CheckIcon"));
                // A failing check is drawn with the "danger" tone. The forbidden program is listed
                // once, with its label text shown as is, HTML tags and all.
                QVERIFY(std::any_of(icons.begin(), icons.end(),
                    [](QLabel* i) { return i->property("tone").toString() == QLatin1String("danger"); }));
                QList<QLabel*> apps = s.view.findChildren<QLabel*>(QStringLiteral("CheckApp"));
                QCOMPARE(apps.size(), 1);
                QCOMPARE(apps.at(0)->text(), QStringLiteral("•  Enregistreur <b>Pellix</b>"));
                // Every text of a check row may come from the server or the process list.
                for (QFrame* row : s.view.findChildren<QFrame*>(QStringLiteral("CheckRow"))) {
                    // Every label in a check row is drawn as plain text, so markup in a program's
                    // label stays literal.
                    for (QLabel* label : row->findChildren<QLabel*>()) {
                        if (!label->text().isEmpty())
                            QCOMPARE(label->textFormat(), Qt::PlainText);
                    }
                }
                // The program is stopped, and the test waits until the monitor no longer sees it,
                // so the next re-check passes.
                stopDisguisedProcess(recorder);
                QVERIFY(QTest::qWaitFor(
                    [] { return SystemMonitor::detectForbidden(SystemMonitor::runningProcessNames()).isEmpty(); },
                    5000));
            }
            // A re-check enables the start; without the conditions it is refused.
            s.button("Revérifier")->click();
            // After a re-check, its button reads "Vérifié" and is disabled, and the start button
            // is enabled.
            QCOMPARE(s.button("Vérifié")->isEnabled(), false);
            QVERIFY(start->isEnabled());
            if (!conditions) {
                // Without accepted conditions, the start is refused with a "Conditions" dialog,
                // and no `examStarted` is emitted.
                answerer.expect("OK", [](QWidget* d) { QCOMPARE(titleOf(d), QStringLiteral("Conditions")); });
                start->click();
                QCOMPARE(started.size(), 0);
            } else {
                // With conditions accepted, the start asks for confirmation, giving the number of
                // questions (3 here), before `examStarted`.
                answerer.expect("Commencer", [](QWidget* d) {
                    QVERIFY(messageOf(d).contains(QStringLiteral("L'examen contient 3 questions.")));
                });
                start->click();
                QCOMPARE(started.size(), 1);
                QCOMPARE(s.current(), s.examPage());
                QVERIFY(log.contains("start_exam_confirmed"));
            }
        }
        // Clears the forbidden list again so the program registered above cannot affect later
        // tests.
        SystemMonitor::setForbiddenProcesses(QJsonArray(), QStringLiteral("test"));
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    }

    void refusals()
    {
        ModalDialogAnswerer answerer;
        Screen s;
        QSignalSpy started(s.controller, &ExamController::examStarted);
        QStringList titles;
        // Collects the dialog titles in the order they appear, for the check at the end.
        const auto title = [&titles](QWidget* d) { titles.append(titleOf(d)); };

        // Before any presence check.
        s.view.setProperty("disclaimerAccepted", true);
        s.view.startExam(QStringLiteral("42"));
        answerer.expect("OK", title);
        // A start clicked before any presence check is refused with the "Validation humaine"
        // dialog.
        s.view.onStartExamClicked();

        // Presence validated, but the question list came back empty.
        s.view.setProperty("disclaimerAccepted", false);
        s.view.startExam(QStringLiteral("42"));
        // Conditions are not accepted, so this pass leaves the screen on the preparation page
        // instead of starting the exam.
        emit s.presence->validationPassed();
        s.view.setProperty("disclaimerAccepted", true);
        s.view.startExam(QStringLiteral("42"));
        answerer.expect("OK", title);
        // An empty question list gives an "Erreur" dialog when it arrives, and again when the
        // start is clicked.
        s.controller->onQcmQuestionsReady(QJsonArray());
        answerer.expect("OK", title);
        s.view.onStartExamClicked();

        // Three refusals, in order: the missing presence check, then the empty list twice. No
        // attempt was started.
        QCOMPARE(titles, (QStringList { "Validation humaine", "Erreur", "Erreur" }));
        QCOMPARE(answerer.seen().size(), 3);
        QVERIFY(answerer.seen().at(2).contains(QStringLiteral("OK")));
        QCOMPARE(started.size(), 0);
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    }

    void failedStart()
    {
        ModalDialogAnswerer answerer;
        Screen s;
        s.view.setProperty("disclaimerAccepted", false);
        s.view.startExam(QStringLiteral("42"));
        emit s.presence->validationPassed();
        QCOMPARE(s.current(), s.preparationPage());
        // While the start is pending, the start button reads "Connexion…" and is disabled.
        emit s.controller->examStartPending();
        QPushButton* connecting = s.button(QStringLiteral("Connexion…"));
        QVERIFY(connecting);
        QVERIFY(!connecting->isEnabled());
        QString message;
        answerer.expect("OK", [&](QWidget* d) { message = titleOf(d) + ": " + messageOf(d); });
        emit s.controller->examStartFailed(QStringLiteral("serveur indisponible"));
        // The failure dialog is titled "Erreur de connexion", and its message carries the server's
        // reason after a fixed prefix.
        QCOMPARE(
            message, QStringLiteral("Erreur de connexion: Impossible de démarrer l'examen : serveur indisponible"));
        QCOMPARE(s.current(), s.preparationPage());
        // After the failure, the button goes back to its start label on the preparation page.
        QVERIFY(s.button(QStringLiteral("Démarrer l'examen")));
        // Conditions not accepted: the button stays off.
        QVERIFY(!s.button(QStringLiteral("Démarrer l'examen"))->isEnabled());
    }

    // Without a webcam the check gives up once its tries are over: the cancellation is reported.
    void noWebcamCancels()
    {
        ModalDialogAnswerer answerer;
        answerer.expect("OK");
        // Every webcam the presence page opens fails. The test waits up to 20 s for the check to
        // give up and cancel, answering its "OK" dialog.
        Screen s(false);
        QSignalSpy cancelled(&s.view, &ExamView::examCancelled);
        s.view.startExam(QStringLiteral("42"));
        QCOMPARE(s.current(), static_cast<QWidget*>(s.presence));
        QTRY_COMPARE_WITH_TIMEOUT(cancelled.size(), 1, 20000);
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    }

    void rechallenge()
    {
        Screen s;
        s.startWith({ question("A", 2), question("B", 2) });
        clickRowText(s.rows().at(1));
        // The rechallenge tick interrupts the running attempt and shows the presence page.
        s.controller->onRechallengeTick();
        QCOMPARE(s.current(), static_cast<QWidget*>(s.presence));
        // A pass returns to the exam with the attempt still running and its answer kept: the
        // second option is index 1.
        emit s.presence->validationPassed();
        QCOMPARE(s.current(), s.examPage());
        QVERIFY(s.controller->isRunning());
        QCOMPARE(s.controller->answerAt(0), 1);
        s.controller->onRechallengeTick();
        // A failed rechallenge ends the attempt.
        emit s.presence->validationFailed();
        QVERIFY(!s.controller->isRunning());
    }

    // An attempt that ends while a rechallenge is on screen: the check is stopped with it, and the
    // webcam with the check.
    void rechallengeEndsWithTheAttempt()
    {
        ModalDialogAnswerer answerer;
        Screen s;
        // Replaces the capture factory set by Screen, so the test can see whether the
        // rechallenge's webcam is still held.
        auto open = std::make_shared<std::atomic_bool>(false);
        s.presence->setCaptureFactory([open] { return std::unique_ptr<cv::VideoCapture>(new WatchedCapture(open)); });
        s.startWith({ question("A", 2) });
        s.controller->onRechallengeTick();
        QCOMPARE(s.current(), static_cast<QWidget*>(s.presence));
        // The webcam opens on a worker; the check runs once its frame tick does.
        QTRY_VERIFY(presenceTicking(s.presence));
        // The device is held once the page's frame tick runs.
        QVERIFY(*open);
        answerer.expect("OK");
        // Time running out ends the attempt under an "OK" notice. The closing page replaces the
        // presence page, and the webcam is released.
        emit s.controller->timeExpired();
        QCOMPARE(s.current(), s.finishedPage());
        QVERIFY(!*open);
        // A refusal of that check arriving late is no cancelled start.
        QSignalSpy cancelled(&s.view, &ExamView::examCancelled);
        emit s.presence->validationFailed();
        // A failure signal from the stopped check emits no `examCancelled` and leaves the closing
        // page on screen.
        QCOMPARE(cancelled.size(), 0);
        QCOMPARE(s.current(), s.finishedPage());
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    }

    // A status this program does not know is drawn without an icon and does not hold the start back.
    void unknownCheckStatus()
    {
        Screen s;
        ExamController::SecurityCheck known;
        known.title = QStringLiteral("Webcam");
        known.status = ExamController::SecurityCheck::Passed;
        ExamController::SecurityCheck unknown;
        unknown.title = QStringLiteral("Nouvelle vérification");
        // 3 is not one of the statuses the test names. The row is drawn with an icon label but no
        // tone and no picture, and the start stays enabled.
        unknown.status = 3;
        s.view.displaySecurityChecks({ known, unknown });
        flushDeletes();
        QPushButton* start = s.button(QStringLiteral("Démarrer l'examen"));
        QVERIFY(start);
        QVERIFY(start->isEnabled());
        const QList<QLabel*> icons = s.view.findChildren<QLabel*>(QStringLiteral("CheckIcon"));
        QCOMPARE(icons.size(), 2);
        // Icons are in check order, so index 1 is the unknown check.
        QCOMPARE(icons.at(1)->property("tone"), QVariant());
        QVERIFY(icons.at(1)->pixmap().isNull());
        unknown.status = ExamController::SecurityCheck::Pending;
        s.view.displaySecurityChecks({ known, unknown });
        // The same button object is updated on the second display: a Pending check disables it and
        // changes its text.
        QVERIFY(!start->isEnabled());
        QCOMPARE(start->text(), QStringLiteral("Corrigez les points ci-dessus"));
    }

    void imageMedia_data()
    {
        // `shown` is the expected label text when no picture is displayed. `width` is the
        // displayed picture's width, or 0 when a text is expected instead.
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("width");
        // A 1200 px picture is scaled down to 760 px. A 500 px one is shown at its own size.
        QTest::newRow("wide picture scaled to 760") << "wide.png"
                                                    << "" << 760;
        QTest::newRow("narrow picture as it is") << "narrow.png"
                                                 << "" << 500;
        // An HTML body served under a .png name is reported as unreadable, not as unavailable.
        QTest::newRow("not a picture") << "text.png"
                                       << "⚠  Image illisible" << 0;
        // "missing.png" is never registered on the server, so its request fails.
        QTest::newRow("missing") << "missing.png"
                                 << "⚠  Média indisponible" << 0;
        // The 9 MiB body is above the view's byte limit, so it is reported like a failed load.
        QTest::newRow("larger than the cap") << "huge.png"
                                             << "⚠  Média indisponible" << 0;
        // A file URL is reported as unavailable without being read.
        QTest::newRow("a local file is never read") << "file://localhost/etc/hostname"
                                                    << "⚠  Média indisponible" << 0;
    }
    void imageMedia()
    {
        QFETCH(QString, route);
        QFETCH(QString, shown);
        QFETCH(int, width);
        LoopbackHttpServer media;
        QVERIFY(media.listen());
        media.always("wide.png", bytesReply(png(1200)));
        media.always("narrow.png", bytesReply(png(500)));
        media.always("text.png", bytesReply("<html>pas une image</html>", "text/html"));
        media.always("huge.png", bytesReply(QByteArray(9 * 1024 * 1024, 'x')));
        // File URLs are used as they are; every other route is served by the local server.
        const QString url = route.startsWith("file:") ? route : media.origin() + QLatin1Char('/') + route;
        Screen s;
        s.startWith({ withMedia("Image", url, "image") });
        auto* label = s.view.findChild<QLabel*>(QStringLiteral("ExamMediaImage"));
        QVERIFY(label->isVisible());
        // A pixmap is expected with no text; otherwise the expected notice is waited for.
        if (width > 0) {
            QTRY_VERIFY(!label->pixmap().isNull());
            QCOMPARE(label->pixmap().width(), width);
            QVERIFY(label->text().isEmpty());
        } else {
            QTRY_COMPARE(label->text(), shown);
        }
        const QList<LoopbackHttpServer::Request> requests = media.requests();
        // Whatever the case, no media request carries a cookie or an authorization header.
        for (const LoopbackHttpServer::Request& r : requests) {
            QVERIFY(!r.hasHeader("cookie"));
            QVERIFY(!r.hasHeader("authorization"));
        }
    }

    // A cookie the view's access manager holds for the media host never travels with the request.
    void mediaRequestCarriesNoCookie()
    {
        LoopbackHttpServer media;
        QVERIFY(media.listen());
        media.always("wide.png", bytesReply(png(300)));
        Screen s;
        auto* network = s.view.findChild<QNetworkAccessManager*>();
        QVERIFY(network);
        // The jar is parented to the access manager, so it is deleted with it.
        auto* jar = new QNetworkCookieJar(network);
        network->setCookieJar(jar);
        QNetworkCookie cookie("session", "secret");
        // The cookie is set for the server's host and root path, so by the usual cookie rules it
        // would apply to every path the media is served from.
        cookie.setDomain(QStringLiteral("127.0.0.1"));
        cookie.setPath(QStringLiteral("/"));
        QVERIFY(jar->setCookiesFromUrl({ cookie }, QUrl(media.origin() + QStringLiteral("/"))));
        // The jar would hand out the cookie for the image's URL. Without this check, its absence
        // from the request later would prove nothing.
        QVERIFY(!jar->cookiesForUrl(QUrl(media.origin() + QStringLiteral("/wide.png"))).isEmpty());
        s.startWith({ withMedia("Image", media.origin() + "/wide.png", "image") });
        auto* label = s.view.findChild<QLabel*>(QStringLiteral("ExamMediaImage"));
        QTRY_VERIFY(!label->pixmap().isNull());
        // The single request for the image carries no cookie.
        QCOMPARE(media.requestCount("wide.png"), 1);
        QVERIFY(!media.requests("wide.png").first().hasHeader("cookie"));
    }

    // Credentials the view's access manager learnt for the media host never travel with a media
    // request, even below the path they were given for.
    void mediaRequestCarriesNoCredentials()
    {
        LoopbackHttpServer media;
        QVERIFY(media.listen());
        // Answers with a picture only when an Authorization header is present. Otherwise it
        // answers 401 with a Basic challenge, which makes the access manager ask for credentials.
        const auto guarded = [](const LoopbackHttpServer::Request& request) {
            if (request.hasHeader("authorization"))
                return bytesReply(png(300));
            LoopbackHttpServer::Reply refusal = bytesReply("", "text/plain");
            refusal.status = 401;
            refusal.headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"media\"")));
            return refusal;
        };
        media.route("private/login.png", guarded);
        media.route("private/wide.png", guarded);
        Screen s;
        auto* network = s.view.findChild<QNetworkAccessManager*>();
        QVERIFY(network);
        // Supplies credentials for any request on the view's access manager that meets the
        // challenge.
        connect(
            network, &QNetworkAccessManager::authenticationRequired, this, [](QNetworkReply*, QAuthenticator* auth) {
                auth->setUser(QStringLiteral("candidat"));
                auth->setPassword(QStringLiteral("secret"));
            });
        // This request is made outside the view, on the same manager. Its success with an
        // Authorization header shows the manager now holds credentials for the /private path.
        QNetworkReply* login = network->get(QNetworkRequest(QUrl(media.origin() + "/private/login.png")));
        QTRY_VERIFY(login->isFinished());
        QCOMPARE(login->error(), QNetworkReply::NoError);
        QVERIFY(media.requests("private/login.png").last().hasHeader("authorization"));
        // The caller owns a reply from `get`, so it is freed here.
        login->deleteLater();

        s.startWith({ withMedia("Image", media.origin() + "/private/wide.png", "image") });
        auto* label = s.view.findChild<QLabel*>(QStringLiteral("ExamMediaImage"));
        // Waits until loading has ended, either with a picture or with a text other than the
        // loading notice.
        QTRY_VERIFY(!label->pixmap().isNull() || label->text() != QStringLiteral("Chargement du média…"));
        const QList<LoopbackHttpServer::Request> requests = media.requests("private/wide.png");
        QVERIFY(!requests.isEmpty());
        // No request for the media under /private carries the credentials learnt above. The server
        // therefore refuses it, and the label shows the "unavailable" notice.
        for (const LoopbackHttpServer::Request& r : requests)
            QVERIFY(!r.hasHeader("authorization"));
        QCOMPARE(label->text(), QStringLiteral("⚠  Média indisponible"));
    }

    // The first question is drawn on the start and again on the controller's move to it: its image
    // is asked for once, not asked for, dropped and asked for again.
    void firstQuestionMediaIsFetchedOnce()
    {
        LoopbackHttpServer media;
        QVERIFY(media.listen());
        // The stalling reply keeps the request open, so a second request or a dropped one would
        // show up in the checks below.
        media.always("slow.png", LoopbackHttpServer::Reply::stalling());
        Screen s;
        s.startWith({ withMedia("Image", media.origin() + "/slow.png", "image") });
        QCOMPARE(s.current(), s.examPage());
        // Exactly one reply hangs under the view while the first question is shown, and it is
        // still running.
        const QList<QNetworkReply*> replies = s.view.findChildren<QNetworkReply*>();
        QCOMPARE(replies.size(), 1);
        QVERIFY(replies.first()->isRunning());
        QTRY_COMPARE(media.requestCount("slow.png"), 1);
        // Drawn again on its own (back from the review), the question keeps the same load.
        s.controller->goToQuestion(0);
        // Redrawing the same question keeps the very same reply objects. No new request is made
        // and none is dropped.
        QCOMPARE(s.view.findChildren<QNetworkReply*>(), replies);
        QVERIFY(replies.first()->isRunning());
    }

    // A media host that stops answering is given up after 15 s without progress.
    void silentMediaHostIsGivenUp()
    {
        LoopbackHttpServer media;
        QVERIFY(media.listen());
        // The host accepts the request and never answers, so only the view's own timeout can end
        // the load.
        media.always("silent.png", LoopbackHttpServer::Reply::stalling());
        LogCapture log;
        Screen s;
        s.startWith({ withMedia("Image", media.origin() + "/silent.png", "image") });
        QTRY_VERIFY(media.requestCount("silent.png") == 1);
        auto* reply = s.view.findChild<QNetworkReply*>();
        QVERIFY(reply);
        QTimer* watchdog = nullptr;
        // The timeout is found among the reply's child timers: the active single-shot one of 15000
        // ms. It is fired at once instead of waiting the full 15 s.
        for (QTimer* timer : reply->findChildren<QTimer*>()) {
            if (timer->isActive() && timer->isSingleShot() && timer->interval() == 15000)
                watchdog = timer;
        }
        QVERIFY(watchdog);
        fire(watchdog);
        auto* label = s.view.findChild<QLabel*>(QStringLiteral("ExamMediaImage"));
        // Giving up shows the "unavailable" notice and logs "media_load_failed".
        QTRY_COMPARE(label->text(), QStringLiteral("⚠  Média indisponible"));
        QVERIFY(log.contains(QStringLiteral("media_load_failed")));
    }

    // A small file announcing a picture of 100 MB in memory is refused before it is decoded.
    void pictureTooLargeToDecode()
    {
        // 5000 × 5000 pixels at 4 bytes each is 100,000,000 bytes once decoded. A single colour
        // compresses to a PNG far below the download limit.
        QImage big(5000, 5000, QImage::Format_RGB32);
        big.fill(Qt::white);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(big.save(&buffer, "PNG"));
        // Frees the test's own 100 MB image before the view is tested.
        big = QImage();
        // The file passes the byte limit, so it is the size check on the decoded image that must
        // refuse it.
        QVERIFY(bytes.size() < ExamViewRules::kMaxImageBytes);
        LoopbackHttpServer media;
        QVERIFY(media.listen());
        media.always("big.png", bytesReply(bytes));
        Screen s;
        s.startWith({ withMedia("Image", media.origin() + "/big.png", "image") });
        auto* label = s.view.findChild<QLabel*>(QStringLiteral("ExamMediaImage"));
        // Refused as unreadable, and no pixmap is set.
        QTRY_COMPARE(label->text(), QStringLiteral("⚠  Image illisible"));
        QVERIFY(label->pixmap().isNull());
    }

    // A question changed while its picture loads: the request goes, and the late picture with it.
    void imageOfAnEarlierQuestion()
    {
        LoopbackHttpServer media;
        QVERIFY(media.listen());
        LoopbackHttpServer::Reply slow = bytesReply(png(300));
        // The picture arrives 600 ms after its request, late enough for the question to change
        // first.
        slow.delayMs = 600;
        media.always("slow.png", slow);
        LogCapture log;
        Screen s;
        s.startWith({ withMedia("Image", media.origin() + "/slow.png", "image"), question("Sans média", 2) });
        QTRY_VERIFY(media.requestCount("slow.png") >= 1);
        // Moving to the question without media while the load is still pending.
        QVERIFY(s.controller->goToQuestion(1));
        auto* label = s.view.findChild<QLabel*>(QStringLiteral("ExamMediaImage"));
        // 900 ms is past the 600 ms delay, so a late picture would have arrived by now. The label
        // stays hidden and empty.
        QTest::qWait(900);
        QVERIFY(label->pixmap().isNull());
        QVERIFY(!label->isVisible());
        // The dropped load is not logged as a failure.
        QVERIFY(!log.contains(QStringLiteral("media_load_failed")));
    }

    void playedMedia_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("video");
        QTest::newRow("video") << "video" << true;
        // "AUDIO" in capitals is still treated as audio, so the type is matched without regard to
        // case.
        QTest::newRow("audio, type in capitals") << "AUDIO" << false;
    }
    void playedMedia()
    {
        QFETCH(QString, type);
        QFETCH(bool, video);
        Screen s;
        // Port 9 on the loopback address is only the source URL. The checks below read the
        // player's state and never rely on anything arriving from it.
        s.startWith({ withMedia("Média", "http://127.0.0.1:9/clip", type), question("Sans média", 2) });
        auto* player = s.view.findChild<QMediaPlayer*>();
        // Qt 6 plays sound only through an output set on the player.
        QVERIFY(player->audioOutput());
        // The player gets the media URL as its source on the question that has media.
        QCOMPARE(player->source(), QUrl("http://127.0.0.1:9/clip"));
        // The video widget is shown only for the video type.
        QCOMPARE(s.view.findChild<QVideoWidget*>()->isVisible(), video);
        QPushButton* play = s.view.findChild<QPushButton*>(QStringLiteral("MediaPlayBtn"));
        QVERIFY(play->isVisible());
        QCOMPARE(play->text(), QStringLiteral("Lire"));
        // The play button switches its text between "Lire" and "Pause".
        play->click();
        QCOMPARE(play->text(), QStringLiteral("Pause"));
        QVERIFY(s.controller->goToQuestion(1));
        // A question without media clears the player's source and hides the button and the media
        // frame.
        QVERIFY(player->source().isEmpty());
        QVERIFY(!play->isVisible());
        QVERIFY(!s.view.findChild<QFrame*>(QStringLiteral("ExamMediaFrame"))->isVisible());

        // The end of the attempt silences a clip that is still playing.
        QVERIFY(s.controller->goToQuestion(0));
        play->click();
        // Coming back to the media question sets the source again before play is pressed.
        QVERIFY(!player->source().isEmpty());
        ModalDialogAnswerer answerer;
        answerer.expect("OK");
        // Time running out ends the attempt. The player is then stopped with an empty source.
        emit s.controller->timeExpired();
        QCOMPARE(s.current(), s.finishedPage());
        QVERIFY(player->source().isEmpty());
        QCOMPARE(player->playbackState(), QMediaPlayer::StoppedState);
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    }

    // By keyboard: a question opens with the focus on its first option, and Tab meets the clip's
    // button, then the options, then the footer, in the order they are drawn.
    void tabOrderOnAMediaQuestion()
    {
        Screen s;
        // The view is made the active window and the test waits for it, since keyboard focus and
        // Tab handling need an active window.
        QApplication::setActiveWindow(&s.view);
        QVERIFY(QTest::qWaitForWindowActive(&s.view));
        QJsonObject withClip = withMedia("Média", "http://127.0.0.1:9/clip", "audio");
        // Overrides the type so the two options are check boxes, each taking focus in turn.
        withClip.insert("type", "multiple");
        s.startWith({ withClip, question("Sans média", 2) });
        QPushButton* play = s.view.findChild<QPushButton*>(QStringLiteral("MediaPlayBtn"));
        QTRY_VERIFY(play->isVisible());
        QList<OptionRow*> rows;
        QTRY_VERIFY((rows = s.rows()).size() == 2 && rows.last()->isVisible());
        // The first option, not the play button, receives the focus when the question opens.
        QTRY_COMPARE(QApplication::focusWidget(), rows.first()->button());

        // Shift+Tab from the first option goes back to the play button drawn above it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), play);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), rows.first()->button());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), rows.last()->button());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), s.button(QStringLiteral("Récapitulatif")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), s.button(QStringLiteral("Suivante")));

        // Return on "Suivante": the next question starts on its first option.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(s.labelWithRole("questionText")->text(), QStringLiteral("Sans média"));
        QTRY_VERIFY((rows = s.rows()).size() == 2 && rows.first()->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), rows.first()->button());
    }

    void timerDisplay()
    {
        Screen s;
        auto* timer = s.view.findChild<QLabel*>(QStringLiteral("Timer"));
        // A one-hour limit is set before the remaining time is shown.
        s.view.onTimeLimitChanged(3600);
        // 900 s shows as 00:15:00, with no tone.
        s.view.updateTimerDisplay(900);
        QCOMPARE(timer->text(), QStringLiteral("00:15:00"));
        QCOMPARE(timer->property("tone").toString(), QString());
        // 599 s gives "warning" and 299 s gives "danger".
        s.view.updateTimerDisplay(599);
        QCOMPARE(timer->property("tone").toString(), QStringLiteral("warning"));
        s.view.updateTimerDisplay(299);
        QCOMPARE(timer->property("tone").toString(), QStringLiteral("danger"));

        // The next exam has no countdown (demo): none of the last one's time stays in the header.
        s.view.updateTimerDisplay(120);
        // Starting the next exam in demo mode resets the header to zero and clears the tone left
        // from the last countdown.
        s.view.startExam(QStringLiteral("42"));
        QCOMPARE(timer->text(), QStringLiteral("00:00:00"));
        QCOMPARE(timer->property("tone").toString(), QString());
    }

    // One examFinished per attempt: the countdown, "Fermer" and a late result do not add up.
    void finishedScreenClosesOnce()
    {
        ModalDialogAnswerer answerer;
        Screen s;
        s.startWith({ question("A", 2) });
        QSignalSpy finished(&s.view, &ExamView::examFinished);
        answerer.expect("OK");
        emit s.controller->timeExpired();
        QCOMPARE(s.current(), s.finishedPage());
        QPushButton* close = s.button(QStringLiteral("Fermer"));
        QVERIFY(close);
        QList<QTimer*> timers;
        // The closing page's countdown is the only active 1000 ms timer directly under the view.
        for (QTimer* t : s.view.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (t->interval() == 1000 && t->isActive())
                timers.append(t);
        }
        QCOMPARE(timers.size(), 1);
        // After 9 ticks the caption reads one second left, and `examFinished` has not been
        // emitted.
        for (int i = 0; i < 9; ++i)
            fire(timers.at(0));
        QCOMPARE(finished.size(), 0);
        QVERIFY(s.labelWithRole("caption")->text().contains(QStringLiteral("dans 1 secondes")));
        // The tenth tick emits `examFinished`.
        fire(timers.at(0));
        QCOMPARE(finished.size(), 1);
        // Clicking "Fermer", calling `finishExam` and delivering a late result after the countdown
        // add no second `examFinished`.
        close->click();
        s.controller->finishExam();
        emit s.controller->answersSubmitted(true, QStringLiteral("tard"));
        QCOMPARE(finished.size(), 1);

        // The next attempt may close again.
        s.startWith({ question("A", 2) });
        answerer.expect("OK");
        // A new attempt ended for infractions can close again, which makes the second
        // `examFinished`.
        emit s.controller->examTerminatedForInfractions(5, QStringLiteral("focus"));
        QCOMPARE(s.current(), s.finishedPage());
        s.button(QStringLiteral("Fermer"))->click();
        QCOMPARE(finished.size(), 2);
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    }

    // A second photo within 3 s keeps the notice up for 3 s more; then it fades out and hides.
    void photoNotice()
    {
        Screen s;
        auto* notice = s.view.findChild<QLabel*>(QStringLiteral("PhotoNotif"));
        QTimer* timer = nullptr;
        // Keeps the last single-shot timer directly under the view, which is the notice's 3000 ms
        // timer.
        for (QTimer* t : s.view.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (t->isSingleShot())
                timer = t;
        }
        QVERIFY(timer);
        // The exam page is brought forward directly, without starting an attempt, so the notice
        // can be shown over it.
        s.pages->setCurrentWidget(s.examPage());
        emit s.controller->photoTaken(QImage());
        QVERIFY(notice->isVisible());
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 3000);
        QTest::qWait(400);
        emit s.controller->photoTaken(QImage());
        // Without the restart about 2600 ms would remain after the 400 ms wait. More than 2700 ms
        // shows that the second photo restarted the 3000 ms timer.
        QVERIFY2(timer->remainingTime() > 2700, qPrintable(QString::number(timer->remainingTime())));
        // Firing the timer starts the fade, during which the notice stays visible.
        fire(timer);
        QVERIFY(notice->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!notice->isVisible(), 2000);
        // Once hidden, the notice no longer has a graphics effect.
        QVERIFY(!notice->graphicsEffect());
    }

    void warningDialogs()
    {
        ModalDialogAnswerer answerer;
        Screen s;
        QString text;
        answerer.expect("J'ai compris", [&](QWidget* d) { text = messageOf(d); });
        // A warning for the second of three allowed exits is shown with an "J'ai compris" button.
        s.view.onInfractionWarning(2, 3);
        QVERIFY(text.startsWith(QStringLiteral("Vous avez quitté la fenêtre d'examen")));
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    }

    // A submission kept for later: the candidate is told what happened and goes back to the
    // dashboard, with neither a retry that would queue a second copy nor an empty results card.
    void submissionQueuedOffline()
    {
        ExamServers servers;
        // The fake servers are started before the view uses their client, so the exam can fetch
        // exam 12's questions and submit its answers.
        QVERIFY(servers.start());
        // An overloaded server gives no verdict on the answers: the client keeps them on disk.
        servers.exam.override(
            QStringLiteral("qcm/12/submit"), LoopbackHttpServer::Reply::json(503, "{\"message\":\"surcharge\"}"));
        LogCapture log;
        ModalDialogAnswerer answerer;
        Screen s;
        // With a server client set, this attempt is submitted instead of ending as a
        // demonstration.
        s.view.setNetworkManager(servers.client.get());
        QSignalSpy finished(&s.view, &ExamView::examFinished);
        QSignalSpy dashboard(&s.view, &ExamView::backToDashboardRequested);
        s.view.setProperty("disclaimerAccepted", true);
        s.view.startExam(QStringLiteral("12"));
        QTRY_VERIFY(log.contains("questions_ready_to_start"));
        emit s.presence->validationPassed();
        QTRY_COMPARE(s.current(), s.examPage());
        // Answers the first question so the queued submission has content.
        clickRowText(s.rows().at(0));
        answerer.expect(QStringLiteral("Terminer quand même"));
        s.view.onFinishExamClicked();
        QCOMPARE(s.current(), s.finishedPage());
        // The 503 answer makes the client log "submitFailed". The test allows up to 15 s for the
        // submission to fail.
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("submitFailed")), 15000);
        QTRY_COMPARE(s.labelWithRole("h1")->text(), QStringLiteral("Réponses enregistrées"));
        const QString message = s.labelWithRole("muted")->text();
        QVERIFY2(message.contains(QStringLiteral("enregistrées sur cet ordinateur et seront envoyées automatiquement")),
            qPrintable(message));
        QVERIFY(message.contains(QStringLiteral("une fois vos réponses envoyées")));
        QVERIFY(!message.contains(QStringLiteral("injoignable")));
        // No close button, no resend button and no countdown caption: a resend would queue a
        // second copy.
        QVERIFY(!s.button(QStringLiteral("Fermer")));
        QVERIFY(!s.button(QStringLiteral("Envoyer à nouveau")));
        QVERIFY(!s.labelWithRole("caption"));
        // Exactly one submission waits in the client's offline queue.
        QCOMPARE(servers.client->offlineQueue()->size(), 1);
        // Nothing counts down to the results: the way out is the dashboard.
        QTest::qWait(1100);
        // 1100 ms is more than one 1000 ms tick, and no `examFinished` comes.
        QCOMPARE(finished.size(), 0);
        // The dashboard button emits `backToDashboardRequested`, not `examFinished`.
        s.button(QStringLiteral("Retour au tableau de bord"))->click();
        QCOMPARE(dashboard.size(), 1);
        QCOMPARE(finished.size(), 0);
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    }

    // A refused submission, or one neither sent nor stored: the attempt stays ended and its
    // answers frozen; the candidate sends the same answers again or goes back to the dashboard.
    void endedAttemptOffersToSendAgain_data()
    {
        // In one row the server refuses the answers. In the other the request stalls, and the test
        // reports that the offline copy could not be saved either.
        QTest::addColumn<bool>("saveFailed");
        QTest::addColumn<QString>("title");
        QTest::newRow("refused by the server") << false << "Réponses refusées";
        QTest::newRow("answers not saved") << true << "Réponses non enregistrées";
    }
    void endedAttemptOffersToSendAgain()
    {
        QFETCH(bool, saveFailed);
        QFETCH(QString, title);
        ExamServers servers;
        QVERIFY(servers.start());
        // `enqueue` shapes the first submission only. The resend below gets a reply that ends the
        // attempt normally with "Examen terminé".
        servers.exam.server().enqueue(QStringLiteral("qcm/12/submit"),
            saveFailed ? LoopbackHttpServer::Reply::stalling()
                       : LoopbackHttpServer::Reply::json(400, "{\"success\":false,\"message\":\"refusé\"}"));
        LogCapture log;
        ModalDialogAnswerer answerer;
        Screen s;
        s.view.setNetworkManager(servers.client.get());
        QSignalSpy finished(&s.view, &ExamView::examFinished);
        s.view.setProperty("disclaimerAccepted", true);
        s.view.startExam(QStringLiteral("12"));
        QTRY_VERIFY(log.contains("questions_ready_to_start"));
        emit s.presence->validationPassed();
        QTRY_COMPARE(s.current(), s.examPage());
        // Picks the second option, so the submitted answer for question "0" is 1.
        clickRowText(s.rows().at(1));
        answerer.expect(QStringLiteral("Terminer quand même"));
        s.view.onFinishExamClicked();
        QCOMPARE(s.current(), s.finishedPage());
        // The answers are on disk before they leave: the sending screen already lets the candidate go.
        QVERIFY(s.labelWithRole("muted")->text().startsWith(QStringLiteral("Envoi de vos réponses en cours…")));
        QVERIFY(s.labelWithRole("muted")->text().contains(QStringLiteral("seront envoyées automatiquement")));
        QVERIFY(s.button(QStringLiteral("Retour au tableau de bord")));
        if (saveFailed) {
            QTRY_VERIFY_WITH_TIMEOUT(servers.exam.server().requestCount(QStringLiteral("qcm/12/submit")) == 1, 10000);
            // The client's result signal is emitted directly, carrying this attempt's correlation
            // id, so the view treats the report as its own.
            emit servers.client->qcmSubmitted(false,
                { { "success", false }, { "offlineSaveFailed", true },
                    { "correlationId", s.controller->attempt().correlationId } });
        }
        QTRY_COMPARE_WITH_TIMEOUT(s.labelWithRole("h1")->text(), title, 10000);
        // Only the finish confirmation was shown, so the refusal is reported on the page and not
        // in a dialog.
        QCOMPARE(answerer.seen().size(), 1);
        QVERIFY(!s.button(QStringLiteral("Fermer")));
        QVERIFY(s.button(QStringLiteral("Retour au tableau de bord")));
        if (saveFailed)
            QVERIFY(s.labelWithRole("muted")->text().contains(QStringLiteral("n'ont PAS pu être enregistrées")));
        // Nothing the candidate does now changes what was answered.
        const int answered = s.controller->answerAt(0);
        // The attempt is over, so the controller ignores a new answer and keeps 1.
        s.controller->setAnswer(0, 2);
        QCOMPARE(s.controller->answerAt(0), answered);

        QPushButton* again = s.button(QStringLiteral("Envoyer à nouveau"));
        QVERIFY(again);
        // "Envoyer à nouveau" sends the same frozen answers. The success then brings back "Fermer"
        // and the "Examen terminé" heading.
        again->click();
        QTRY_VERIFY_WITH_TIMEOUT(s.button(QStringLiteral("Fermer")), 10000);
        QCOMPARE(s.labelWithRole("h1")->text(), QStringLiteral("Examen terminé"));
        const auto sent = servers.exam.server().requests(QStringLiteral("qcm/12/submit"));
        QCOMPARE(sent.size(), 2);
        // Both submissions carry identical answers, and "exam_finish" is logged once: the resend
        // does not finish the attempt again.
        QCOMPARE(sent.first().json().object().value("answers"), sent.last().json().object().value("answers"));
        QCOMPARE(sent.last().json().object().value("answers").toObject().value("0").toInt(), 1);
        QCOMPARE(log.count("exam_finish"), 1);
        s.button(QStringLiteral("Fermer"))->click();
        QCOMPARE(finished.size(), 1);
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    }

    void endingsInDemoMode_data()
    {
        // `way` selects how the attempt ends. `reason` is the expected text on the closing page.
        // `multiple` makes the first question multiple choice with three options.
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("multiple");
        // Shared by every ending that comes from a failed or cancelled presence check.
        const QString presence
            = "Votre présence devant la caméra n'a pas pu être confirmée. L'examen a été terminé automatiquement.";
        QTest::newRow("rechallenge cancelled") << "cancel" << presence << false;
        QTest::newRow("rechallenge failed") << "fail" << presence << false;
        // `%1` is filled with the probe process's unique name inside the test.
        QTest::newRow("forbidden program during a rechallenge")
            << "program"
            << "Applications interdites détectées : Sonde %1. L'examen a été terminé automatiquement." << false;
        QTest::newRow("time runs out") << "expiry"
                                       << "Le temps imparti pour l'examen est écoulé." << false;
        QTest::newRow("terminated for infractions")
            << "infractions"
            << "L'examen a été terminé automatiquement après 4 sorties de la fenêtre ou tentatives de raccourci."
            << false;
        QTest::newRow("candidate finishes") << "finish"
                                            << "Vous avez terminé l'examen." << false;
        QTest::newRow("candidate finishes, several answers") << "finish"
                                                             << "Vous avez terminé l'examen." << true;
        QTest::newRow("rechallenge failed, several answers") << "fail" << presence << true;
    }

    // Without a server client nothing is sent and no result ever comes: the ending alone takes the
    // screen to the closing page, which says why and that this was a demonstration, stops the
    // rechallenge's webcam, takes no more answers, counts down to nothing and leads back to the
    // dashboard.
    void endingsInDemoMode()
    {
        QFETCH(QString, way);
        QFETCH(QString, reason);
        QFETCH(bool, multiple);
        ModalDialogAnswerer answerer;
        Screen s;
        // Watches the device so the test can check that each ending lets go of the webcam.
        auto open = std::make_shared<std::atomic_bool>(false);
        s.presence->setCaptureFactory([open] { return std::unique_ptr<cv::VideoCapture>(new WatchedCapture(open)); });
        QSignalSpy finished(&s.view, &ExamView::examFinished);
        QSignalSpy cancelled(&s.view, &ExamView::examCancelled);
        QSignalSpy dashboard(&s.view, &ExamView::backToDashboardRequested);
        // Two questions: the first has three check boxes or two radio buttons, depending on
        // `multiple`.
        s.startWith({ question("A", multiple ? 3 : 2, multiple), question("B", 2) });
        QCOMPARE(s.current(), s.examPage());
        QCOMPARE(s.rows().size(), multiple ? 3 : 2);
        // Null exactly when the question is multiple choice, so this pointer is used only in the
        // single-choice branch.
        QRadioButton* option = s.rows().at(1)->findChild<QRadioButton*>();
        QCOMPARE(!option, multiple);
        if (multiple) {
            clickRowText(s.rows().at(0));
            // The first box alone ticked gives mask 1.
            QCOMPARE(s.controller->answerAt(0), 1);
        }
        QProcess program;
        // The name is built from the process id and 8 characters of a fresh UUID, so concurrent
        // runs do not see each other's probe.
        const QString unique = QStringLiteral("pellix-probe-%1-%2")
                                   .arg(QCoreApplication::applicationPid())
                                   .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
        // These three endings happen during a rechallenge, so the presence page must be showing
        // and holding the webcam first.
        if (way == "cancel" || way == "fail" || way == "program") {
            s.controller->onRechallengeTick();
            QCOMPARE(s.current(), static_cast<QWidget*>(s.presence));
            // The webcam opens on a worker; it is the page's once the frame tick runs.
            QTRY_VERIFY(presenceTicking(s.presence));
            QVERIFY(*open);
        }
        if (way == "cancel") {
            buttonWithText(*s.presence, QStringLiteral("Annuler"))->click();
        } else if (way == "fail") {
            emit s.presence->validationFailed();
        } else if (way == "program") {
            // The expected reason names the probe, so `%1` is filled before the comparison.
            reason = reason.arg(unique);
            SystemMonitor::setForbiddenProcesses(
                { QJsonObject { { "name", unique }, { "label", "Sonde " + unique } } }, unique);
            // The probe is started under a path, yet must be matched by its name. The test waits
            // until the monitor lists it before asking the controller to scan.
            QVERIFY(startDisguisedProcess(program, QStringLiteral("/opt/tool/bin/") + unique));
            QVERIFY(QTest::qWaitFor([&] { return SystemMonitor::runningProcessNames().contains(unique); }, 5000));
            s.controller->scanForbiddenProcesses();
            stopDisguisedProcess(program);
            // Stopped and unlisted right after the scan, so no later test sees it.
            SystemMonitor::setForbiddenProcesses(QJsonArray(), QStringLiteral("test"));
        } else if (way == "expiry") {
            bool underNotice = false;
            // Records whether the closing page was already showing when the expiry notice
            // appeared.
            answerer.expect(QStringLiteral("OK"), [&](QWidget*) { underNotice = s.current() == s.finishedPage(); });
            QTimer* countdown = timerOf(*s.controller, "countdownTimer");
            // Fires the countdown at most 86401 times, stopping as soon as the attempt ends, so no
            // time limit used here is missed.
            for (int i = 0; i <= 86400 && s.controller->isRunning(); ++i)
                fire(countdown);
            QVERIFY(underNotice);
        } else if (way == "infractions") {
            // Shortcuts far enough apart to count one by one: the second warns, the fourth ends.
            auto clock = std::make_shared<qint64>(QDateTime::currentMSecsSinceEpoch());
            // A fake clock puts 2000 ms between shortcuts, so each counts as its own infraction.
            // The second brings the "J'ai compris" warning and the fourth the "OK" notice of the
            // end.
            s.controller->setClock([clock] { return *clock; });
            answerer.expect(QStringLiteral("J'ai compris"));
            answerer.expect(QStringLiteral("OK"));
            for (int i = 0; i < 4; ++i) {
                *clock += 2000;
                s.controller->onBlockedShortcut(QStringLiteral("Alt+Tab"));
            }
        } else if (way == "finish") {
            answerer.expect(QStringLiteral("Terminer quand même"));
            s.view.onFinishExamClicked();
        }
        // Every ending leaves the controller stopped and the closing page showing its reason.
        QVERIFY(!s.controller->isRunning());
        QCOMPARE(s.current(), s.finishedPage());
        QCOMPARE(s.view.findChild<QLabel*>(QStringLiteral("FinishedReason"))->text(), reason);
        // The start's own check was passed by hand, its page left running: a try at the webcam still
        // on the worker when the attempt ended lets go of the device once it is over.
        QTRY_VERIFY(!*open);
        // The stopped check's "Continuer" button is disabled.
        QVERIFY(!buttonWithText(*s.presence, QStringLiteral("Continuer"))->isEnabled());

        // A demonstration: nothing was sent, no result is coming, and the way out is the dashboard.
        QCOMPARE(s.labelWithRole("h1")->text(), QStringLiteral("Examen terminé"));
        // Without a server client the closing text says it was a demonstration. There is no
        // countdown caption, no close button and no resend button.
        QCOMPARE(s.labelWithRole("muted")->text(),
            QStringLiteral("Mode démonstration : vos réponses n'ont pas été envoyées et aucun résultat ne sera "
                           "disponible."));
        QVERIFY(!s.labelWithRole("caption"));
        QVERIFY(!s.button(QStringLiteral("Fermer")));
        QVERIFY(!s.button(QStringLiteral("Envoyer à nouveau")));
        QPushButton* back = s.button(QStringLiteral("Retour au tableau de bord"));
        QVERIFY(back);
        // The focus rests on the dashboard button, the only way out.
        QCOMPARE(s.view.focusWidget(), back);

        if (multiple) {
            // A box ticked or unticked now is drawn again from the answer the controller kept.
            s.rows().at(2)->button()->setChecked(true);
            // Boxes changed in code after the end are drawn again from mask 1: first ticked,
            // others clear, answer unchanged.
            s.rows().at(0)->button()->setChecked(false);
            const QList<OptionRow*> rows = s.rows();
            QCOMPARE(rows.size(), 3);
            const QList<bool> ticks { rows.at(0)->button()->isChecked(), rows.at(1)->button()->isChecked(),
                rows.at(2)->button()->isChecked() };
            QCOMPARE(ticks, (QList<bool> { true, false, false }));
            QCOMPARE(s.controller->answerAt(0), 1);
        } else {
            // An option pressed now is not shown as chosen, since the controller does not take it.
            option->click();
            // The click leaves the radio unchecked and the answer at -1. Calling the option slot
            // directly changes nothing either.
            QVERIFY(!option->isChecked());
            QCOMPARE(s.controller->answerAt(0), -1);
            s.view.onOptionSelected(1);
            for (OptionRow* row : s.rows())
                QVERIFY(!row->findChild<QRadioButton*>()->isChecked());
        }
        // Nor is the stopped check a way back through a cancelled start, or into a new one.
        buttonWithText(*s.presence, QStringLiteral("Annuler"))->click();
        // "Annuler" and a late pass from the stopped check emit no `examCancelled` and leave the
        // closing page on screen.
        emit s.presence->validationPassed();
        QCOMPARE(cancelled.size(), 0);
        QCOMPARE(s.current(), s.finishedPage());

        // However long the candidate stays, nothing takes the screen on to the results.
        for (QTimer* t : s.view.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
            // Each active timer directly under the view is fired up to 11 times, one more than the
            // ten ticks of the results countdown. The screen still never moves on.
            for (int i = 0; i < 11 && t->isActive(); ++i)
                fire(t);
        }
        QCOMPARE(s.current(), s.finishedPage());
        QCOMPARE(finished.size(), 0);
        // The dashboard button emits `backToDashboardRequested` and never `examFinished`.
        back->click();
        QCOMPARE(dashboard.size(), 1);
        QCOMPARE(finished.size(), 0);
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    }

    // The sign-in could not be refreshed when the answers were sent: they wait on this computer for
    // the next sign-in, and the closing screen says so.
    void answersKeptUntilTheNextSignIn()
    {
        ExamServers servers;
        QVERIFY(servers.start());
        // The submission stalls. The test then reports the client's result itself, as queued and
        // waiting for the next sign-in.
        servers.exam.server().enqueue(QStringLiteral("qcm/12/submit"), LoopbackHttpServer::Reply::stalling());
        LogCapture log;
        ModalDialogAnswerer answerer;
        Screen s;
        s.view.setNetworkManager(servers.client.get());
        s.view.setProperty("disclaimerAccepted", true);
        s.view.startExam(QStringLiteral("12"));
        QTRY_VERIFY(log.contains("questions_ready_to_start"));
        emit s.presence->validationPassed();
        QTRY_COMPARE(s.current(), s.examPage());
        answerer.expect(QStringLiteral("Terminer quand même"));
        s.view.onFinishExamClicked();
        QTRY_VERIFY_WITH_TIMEOUT(servers.exam.server().requestCount(QStringLiteral("qcm/12/submit")) == 1, 10000);
        // The attempt's correlation id ties the report to this attempt.
        emit servers.client->qcmSubmitted(false,
            { { "success", false }, { "offlineQueued", true }, { "awaitingSignIn", true },
                { "correlationId", s.controller->attempt().correlationId } });
        // The page says the answers are kept until the next sign-in. It offers only the dashboard,
        // with no close or resend button.
        QCOMPARE(s.labelWithRole("h1")->text(), QStringLiteral("Réponses enregistrées"));
        const QString message = s.labelWithRole("muted")->text();
        QVERIFY2(message.contains(QStringLiteral("seront envoyées automatiquement à votre prochaine connexion")),
            qPrintable(message));
        QVERIFY(s.button(QStringLiteral("Retour au tableau de bord")));
        QVERIFY(!s.button(QStringLiteral("Fermer")));
        QVERIFY(!s.button(QStringLiteral("Envoyer à nouveau")));
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    }

    // Answers kept on this computer are sent by the replay while the closing screen still shows
    // them as kept: the screen says they were sent.
    void keptAnswersSentByTheReplay()
    {
        ExamServers servers;
        QVERIFY(servers.start());
        // Every submission is refused with 503 until the override is cleared, so the first send
        // ends in the offline queue.
        servers.exam.override(
            QStringLiteral("qcm/12/submit"), LoopbackHttpServer::Reply::json(503, "{\"message\":\"surcharge\"}"));
        LogCapture log;
        ModalDialogAnswerer answerer;
        Screen s;
        s.view.setNetworkManager(servers.client.get());
        s.view.setProperty("disclaimerAccepted", true);
        s.view.startExam(QStringLiteral("12"));
        QTRY_VERIFY(log.contains("questions_ready_to_start"));
        emit s.presence->validationPassed();
        QTRY_COMPARE(s.current(), s.examPage());
        clickRowText(s.rows().at(0));
        answerer.expect(QStringLiteral("Terminer quand même"));
        s.view.onFinishExamClicked();
        QTRY_COMPARE_WITH_TIMEOUT(s.labelWithRole("h1")->text(), QStringLiteral("Réponses enregistrées"), 15000);
        // With the override cleared, flushing the queue sends the kept answers. The closing page
        // then switches to "Examen terminé" with its close button.
        servers.exam.clearOverride(QStringLiteral("qcm/12/submit"));
        servers.client->flushOfflineQueue();
        QTRY_VERIFY_WITH_TIMEOUT(s.button(QStringLiteral("Fermer")), 10000);
        QCOMPARE(s.labelWithRole("h1")->text(), QStringLiteral("Examen terminé"));
        QVERIFY(s.labelWithRole("muted")->text().startsWith(QStringLiteral("Vos réponses ont été envoyées")));
        // The replayed submission leaves the queue empty.
        QCOMPARE(servers.client->offlineQueue()->size(), 0);
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    }

    // Exam 12's questions cannot be loaded: the presence check passes, and the candidate is told
    // why the exam cannot start, on the page whose "Retour" leads back to the dashboard.
    void startRefusedWhenTheQuestionsFail()
    {
        ExamServers servers;
        QVERIFY(servers.start());
        // The questions for exam 12 answer 404, so the refusal comes after the presence check has
        // passed.
        servers.exam.override(
            QStringLiteral("qcm/12/questions"), LoopbackHttpServer::Reply::json(404, "{\"message\":\"introuvable\"}"));
        LogCapture log;
        ModalDialogAnswerer answerer;
        Screen s;
        s.view.setNetworkManager(servers.client.get());
        QSignalSpy started(s.controller, &ExamController::examStarted);
        QSignalSpy fullscreen(&s.view, &ExamView::fullscreenModeRequested);
        QSignalSpy cancelled(&s.view, &ExamView::examCancelled);
        s.view.setProperty("disclaimerAccepted", true);
        s.view.startExam(QStringLiteral("12"));
        QString message;
        answerer.expect(QStringLiteral("OK"), [&](QWidget* d) { message = messageOf(d); });
        // The refusal dialog appears only after the pass. Its message says the questions could not
        // be loaded.
        emit s.presence->validationPassed();
        QTRY_VERIFY_WITH_TIMEOUT(!message.isEmpty(), 10000);
        QVERIFY2(message.contains(QStringLiteral("les questions de cet examen n'ont pas pu être chargées")),
            qPrintable(message));
        QCOMPARE(started.size(), 0);
        // Nothing started: no `examStarted`, no full-screen request, and no request to the
        // server's "exam/start" route.
        QCOMPARE(fullscreen.size(), 0);
        QCOMPARE(s.current(), s.preparationPage());
        s.button(QStringLiteral("Retour"))->click();
        QCOMPARE(cancelled.size(), 1);
        QCOMPARE(servers.exam.server().requestCount(QStringLiteral("exam/start")), 0);
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    }

    // An exam without any question is refused before the candidate is asked to blink: the
    // presence check that was opening the webcam stops, and the preparation page says why.
    void examWithoutQuestionsRefusedBeforeThePresenceCheck()
    {
        ExamServers servers;
        QVERIFY(servers.start());
        // The request succeeds but its "questions" list is empty.
        servers.exam.override(QStringLiteral("qcm/12/questions"),
            LoopbackHttpServer::Reply::json(200, "{\"success\":true,\"questions\":[]}"));
        LogCapture log;
        ModalDialogAnswerer answerer;
        Screen s;
        auto open = std::make_shared<std::atomic_bool>(false);
        s.presence->setCaptureFactory([open] { return std::unique_ptr<cv::VideoCapture>(new WatchedCapture(open)); });
        s.view.setNetworkManager(servers.client.get());
        QSignalSpy cancelled(&s.view, &ExamView::examCancelled);
        s.view.setProperty("disclaimerAccepted", true);
        QString message;
        // Armed before `startExam`, because the refusal arrives while the presence page is still
        // on screen.
        answerer.expect(QStringLiteral("OK"), [&](QWidget* d) { message = messageOf(d); });
        s.view.startExam(QStringLiteral("12"));
        QCOMPARE(s.current(), static_cast<QWidget*>(s.presence));
        // The refusal moves the screen from the presence page back to preparation.
        QTRY_VERIFY_WITH_TIMEOUT(!message.isEmpty(), 10000);
        QCOMPARE(message, QStringLiteral("Aucune question n'a été reçue pour cet examen."));
        QCOMPARE(s.current(), s.preparationPage());
        QVERIFY(!presenceTicking(s.presence));
        // Checked again after 300 ms to catch a frame tick that starts late.
        QTest::qWait(300);
        QVERIFY(!presenceTicking(s.presence));
        // The webcam is not held, whether or not the check had opened it.
        QVERIFY(!*open);
        QCOMPARE(s.current(), s.preparationPage());
        QCOMPARE(servers.exam.server().requestCount(QStringLiteral("exam/start")), 0);
        s.button(QStringLiteral("Retour"))->click();
        QCOMPARE(cancelled.size(), 1);
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    }

    // Options past what an answer can hold are drawn but cannot be ticked: ticking option 33 must
    // not tick option 1, nor option 32 blank the answer.
    void optionsBeyondTheAnswerMask()
    {
        LogCapture log;
        Screen s;
        // 34 options on one multiple-choice question. Only indexes 0 to 30 can be held in the
        // answer, which the boxes' enabled state shows.
        s.startWith({ question("Beaucoup", 34, true) });
        QTRY_COMPARE(s.current(), s.examPage());
        const QList<OptionRow*> rows = s.rows();
        QCOMPARE(rows.size(), 34);
        QList<QCheckBox*> boxes;
        for (OptionRow* row : rows)
            boxes.append(row->findChild<QCheckBox*>());
        clickRowText(rows.at(1));
        // The second option alone gives mask 2.
        QCOMPARE(s.controller->answerAt(0), 2);
        // Indexes 31 to 33 (options 32 to 34) are disabled. Clicking their text changes neither
        // the mask nor their ticks.
        for (int i = 31; i < 34; ++i) {
            QVERIFY(!boxes.at(i)->isEnabled());
            clickRowText(rows.at(i));
        }
        QCOMPARE(s.controller->answerAt(0), 2);
        QVERIFY(!boxes.at(33)->isChecked());
        // Index 30 is the highest option that can be ticked: 2 | (1 << 30) = 1073741826.
        QVERIFY(boxes.at(30)->isEnabled());
        clickRowText(rows.at(30));
        QCOMPARE(s.controller->answerAt(0), 2 | (1 << 30));
        QVERIFY(s.view.isQuestionAnswered(0));
        // The view logs the option count when a question has more options than the answer can
        // hold.
        QCOMPARE(log.last("options_beyond_answer_mask").data.value("options").toInt(), 34);
    }
};

PELLIX_TEST_MAIN(TestExamView)
#include "TestExamView.moc"
