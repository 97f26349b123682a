/*
 * Widget tests of HistoryView, the history page. They cover its two-pane layout, the user labels,
 * the eight-column table that setHistory fills, the table's sort order, the colouring of the
 * percentage cell and the signals of its buttons. Widgets are found by type, or by shown text
 * through labelWithText and buttonWithText, so the checks follow what the view displays. One test
 * signs in against a test server and passes the completed QCMs from DashboardLists::splitAssigned
 * to the view. Each slot builds its own view, so no state carries over between tests.
 */
#include "DashboardLists.h"
#include "HistoryView.h"
#include "NetTestKit.h"
#include "ScreenTestKit.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

namespace {

// Takes the first QTableWidget among the view's descendants; the page is expected to hold only
// one.
QTableWidget* tableOf(const HistoryView& view)
{
    return view.findChild<QTableWidget*>();
}

// Collects every cell of a row as text. An empty slot becomes '(none)', so a missing item shows up
// in the failure message instead of dereferencing null.
QStringList rowTexts(const QTableWidget* table, int row)
{
    QStringList out;
    for (int column = 0; column < table->columnCount(); ++column)
        out.append(table->item(row, column) ? table->item(row, column)->text() : QStringLiteral("(none)"));
    return out;
}

// An entry as the main window keeps it for the history page.
QByteArray entry(const char* title, const char* completedAt, double percentage)
{
    // The JSON is built by plain concatenation without escaping, so titles and dates passed in
    // must not contain quotes or backslashes. Every entry has score 3/4, 61 s and 2 attempts, so
    // only the title, date and percentage tell rows apart.
    return QByteArray("{\"title\": \"") + title + "\", \"completed_at\": \"" + completedAt
        + "\", \"best_score\": 3, \"questions_count\": 4, \"best_percentage\": " + QByteArray::number(percentage)
        + ", \"time_spent\": 61, \"attempts\": 2}";
}

} // namespace

class TestHistoryView : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first test slot.
    void initTestCase() { initQuietTestLogger(); }

    void construction()
    {
        HistoryView view;
        auto* splitter = view.findChild<QSplitter*>();
        QVERIFY(splitter);
        QCOMPARE(splitter->count(), 2);
        QVERIFY(qobject_cast<QFrame*>(splitter->widget(0)));
        // The view has never been shown at this point, so the 280 must be set on the panel itself,
        // not by a layout pass.
        QCOMPARE(splitter->widget(0)->width(), 280);
        QVERIFY(qobject_cast<QScrollArea*>(splitter->widget(1)));
        QVERIFY(view.findChild<QFrame*>(QStringLiteral("LogoFrame")));
        QVERIFY(view.findChild<QFrame*>(QStringLiteral("UserFrame")));
        QVERIFY(view.findChild<QFrame*>(QStringLiteral("NavFrame")));
        for (const char* text : { "🎓", "Pellix", "Exam Client", "Bienvenue", "Utilisateur", "📊 Historique des QCMs" })
            QVERIFY2(labelWithText(view, QString::fromUtf8(text)), text);
        for (const char* text : { "📚  Examens", "📊  Historique", "↩️ Déconnexion", "← Retour au tableau de bord" })
            QVERIFY2(buttonWithText(view, QString::fromUtf8(text)), text);
        // The statistics start at zero and use rich text so the b tags render as bold. Each label
        // is matched by its raw text, tags included.
        for (const char* text :
            { "📋 <b>Examens passés:</b> 0", "📈 <b>Score moyen:</b> 0%", "🏆 <b>Meilleur score:</b> 0%" }) {
            QLabel* stat = labelWithText(view, QString::fromUtf8(text));
            QVERIFY2(stat, text);
            QCOMPARE(stat->textFormat(), Qt::RichText);
        }

        QTableWidget* table = tableOf(view);
        QVERIFY(table);
        QStringList headers;
        for (int column = 0; column < table->columnCount(); ++column)
            headers.append(table->horizontalHeaderItem(column)->text());
        QCOMPARE(headers,
            (QStringList { "Titre du QCM", "Date de passage", "Score", "Pourcentage", "Temps passé", "Nb. Questions",
                "Statut", "Tentatives" }));
        QCOMPARE(table->rowCount(), 0);
        QVERIFY(table->isSortingEnabled());
        QVERIFY(table->alternatingRowColors());
        QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(table->selectionMode(), QAbstractItemView::SingleSelection);
        QVERIFY(table->verticalHeader()->isHidden());
        QCOMPARE(table->minimumHeight(), 400);
        QCOMPARE(table->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
        // Only the title column stretches; the other seven columns size to their contents.
        for (int column = 1; column < 8; ++column)
            QCOMPARE(table->horizontalHeader()->sectionResizeMode(column), QHeaderView::ResizeToContents);
    }

    void userIsShownAsTyped()
    {
        HistoryView view;
        // The markup-like name and e-mail check that user text is never interpreted as HTML.
        view.setUser(QStringLiteral("<b>Zoé</b> & <img src=x>"), QStringLiteral("<i>zoe</i>@pellix.example"));
        QLabel* name = labelWithText(view, QStringLiteral("<b>Zoé</b> & <img src=x>"));
        QLabel* email = labelWithText(view, QStringLiteral("<i>zoe</i>@pellix.example"));
        QVERIFY(name);
        QVERIFY(email);
        // Read as markup, the tags would vanish from the drawn text and shorten the label.
        QCOMPARE(name->textFormat(), Qt::PlainText);
        QCOMPARE(email->textFormat(), Qt::PlainText);
        // The label must be wider than the text that would remain if the markup were stripped,
        // which proves the tags are measured as characters.
        QVERIFY(name->sizeHint().width() > QFontMetrics(name->font()).horizontalAdvance(QStringLiteral("Zoé & ")));
        // Word wrap is on, so a long name can break across lines.
        QVERIFY(labelWithText(view, QStringLiteral("<b>Zoé</b> & <img src=x>"))->wordWrap());
    }

    void rowOfAnEntry()
    {
        HistoryView view;
        // The title is markup as well, and the cell shows it literally. 3725 s becomes '1h 2m 5s',
        // and 85 falls in the green band.
        view.setHistory(jsonArray("[{\"title\": \"<b>Algèbre</b>\", \"completed_at\": \"2026-03-05T14:07:00\", "
                                  "\"best_score\": 17, \"questions_count\": 20, \"best_percentage\": 85, "
                                  "\"time_spent\": 3725, \"attempts\": 2}]"));
        QTableWidget* table = tableOf(view);
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(rowTexts(table, 0),
            (QStringList { "<b>Algèbre</b>", "05/03/2026 à 14:07", "17/20", "🟢 85.0%", "1h 2m 5s", "20 questions",
                "✅ Réussi", "2 tentatives" }));
        QTableWidgetItem* percent = table->item(0, 3);
        QCOMPARE(percent->background().color().name(), QStringLiteral("#d4edda"));
        QCOMPARE(percent->foreground().color().name(), QStringLiteral("#198754"));
        // And the band is what the cell shows, despite the table's own item rule.
        view.resize(1400, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QImage drawn = table->viewport()->grab().toImage();
        const QRect cellRect = table->visualItemRect(percent);
        QCOMPARE(drawn.pixelColor(cellRect.left() + 4, cellRect.center().y()).name(), QStringLiteral("#d4edda"));
        // Every cell is read-only. Title and date are not centred horizontally, and the six other
        // cells are exactly AlignCenter.
        for (int column = 0; column < 8; ++column) {
            QTableWidgetItem* item = table->item(0, column);
            QVERIFY(!(item->flags() & Qt::ItemIsEditable));
            const int alignment = item->textAlignment();
            if (column < 2)
                QVERIFY2(!(alignment & Qt::AlignHCenter), qPrintable(QString::number(column)));
            else
                QCOMPARE(alignment, int(Qt::AlignCenter));
        }
    }

    void defaultsOfAnEmptyEntry()
    {
        HistoryView view;
        // An entry with no fields shows each helper's fallback: an empty title, 0/1, the red band,
        // a failed status, and a missing attempt count shown as 1.
        view.setHistory(jsonArray("[{}]"));
        QCOMPARE(rowTexts(tableOf(view), 0),
            (QStringList { "", "Non disponible", "0/1", "🔴 0.0%", "⏱️ Non disponible", "1 questions", "❌ Échoué",
                "1 tentative" }));
    }

    void sortedByDateTextKeepingEachRowWhole()
    {
        HistoryView view;
        // Four entries out of date order, one of them without a date.
        const QJsonArray entries = jsonArray("[" + entry("Mars", "2026-03-05T14:07:00", 50) + ","
            + entry("Janvier", "2026-01-28T09:00:00", 90) + "," + entry("Sans date", "", 65) + ","
            + entry("Avril", "2026-04-12T10:30:00", 30) + "]");
        view.setHistory(entries);
        QTableWidget* table = tableOf(view);
        QCOMPARE(table->rowCount(), 4);
        // Plain text, descending: "Non disponible" first, then by the leading day number.
        QStringList titles;
        QStringList dates;
        for (int row = 0; row < 4; ++row) {
            titles.append(table->item(row, 0)->text());
            dates.append(table->item(row, 1)->text());
        }
        // The sort compares the shown text, so '28', '12' and '05' decide the order and January
        // comes before April. 'Non disponible' starts with a letter, which sorts above digits in
        // descending order.
        QCOMPARE(titles, (QStringList { "Sans date", "Janvier", "Avril", "Mars" }));
        QCOMPARE(dates,
            (QStringList { "Non disponible", "28/01/2026 à 09:00", "12/04/2026 à 10:30", "05/03/2026 à 14:07" }));
        // Each row holds its own entry's cells, not the cells of the row it was written to.
        QCOMPARE(table->item(0, 3)->text(), QStringLiteral("🟡 65.0%"));
        QCOMPARE(table->item(1, 3)->text(), QStringLiteral("🟢 90.0%"));
        QCOMPARE(table->item(2, 3)->text(), QStringLiteral("🔴 30.0%"));
        QCOMPARE(table->item(3, 3)->text(), QStringLiteral("🟠 50.0%"));
        // March at 50% is in the orange band, so its status cell in the same moved row reads
        // failed.
        QCOMPARE(table->item(3, 6)->text(), QStringLiteral("❌ Échoué"));

        // A second, shorter list replaces the rows.
        view.setHistory(jsonArray("[" + entry("Seul", "2026-02-01T08:00:00", 75) + "]"));
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(rowTexts(table, 0),
            (QStringList {
                "Seul", "01/02/2026 à 08:00", "3/4", "🔵 75.0%", "1m 1s", "4 questions", "✅ Réussi", "2 tentatives" }));
        // An empty array clears the table instead of keeping the previous rows.
        view.setHistory(QJsonArray());
        QCOMPARE(table->rowCount(), 0);
    }

    // Rows are sorted by date alone: dates that tie keep the order of the entries, on the first
    // fill and after the candidate sorted by another column, and the arrow stays on the date.
    void tiedDatesKeepTheOrderOfTheEntries()
    {
        HistoryView view;
        QTableWidget* table = tableOf(view);
        QHeaderView* header = table->horizontalHeader();
        const QJsonArray entries = jsonArray("[" + entry("A sans date", "", 90) + ","
            + entry("Mars", "2026-03-05T14:07:00", 50) + "," + entry("B sans date", "", 30) + "]");
        // Descending by date text puts both 'Non disponible' rows above March, and the tie keeps A
        // before B, as in the entries.
        const QStringList byDate { "A sans date", "B sans date", "Mars" };
        view.setHistory(entries);
        // The first fill alone must already set the indicator on the date column, descending.
        QCOMPARE(header->sortIndicatorSection(), 1);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QStringList titles;
        for (int row = 0; row < table->rowCount(); ++row)
            titles.append(table->item(row, 0)->text());
        QCOMPARE(titles, byDate);

        // Sorting by percentage ascending puts B (30%) first. The next setHistory must therefore
        // restore both the order and the indicator, not keep this choice.
        table->sortByColumn(3, Qt::AscendingOrder);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("B sans date"));
        view.setHistory(entries);
        QCOMPARE(header->sortIndicatorSection(), 1);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        titles.clear();
        for (int row = 0; row < table->rowCount(); ++row)
            titles.append(table->item(row, 0)->text());
        QCOMPARE(titles, byDate);
    }

    // The road the main window takes: the completed QCMs of the server client's list, whose entries
    // name the best score and percentage "score" and "percentage".
    void completedQcmsFromTheServer()
    {
        // net.start() must succeed before fetching. The spy is connected before fetchAssignedQcms,
        // so a fast reply is not missed, and qWaitFor runs the event loop for up to 10 s.
        SignedInClient net;
        QVERIFY(net.start());
        QSignalSpy ready(&net.client(), &NetworkManager::assignedQcmsReady);
        net.client().fetchAssignedQcms();
        QVERIFY(QTest::qWaitFor([&] { return !ready.isEmpty(); }, 10000));
        HistoryView view;
        view.setUser(QStringLiteral("Camille Durand"), FakeExamServer::demoEmail());
        // The first argument of the first signal is the assigned list, and only its completed part
        // reaches the view.
        view.setHistory(DashboardLists::splitAssigned(ready.at(0).at(0).toJsonArray()).completed);
        QTableWidget* table = tableOf(view);
        QCOMPARE(table->rowCount(), 1);
        // The server's entry has no date and no time, so those cells show their fallbacks, and
        // 100% is green and passing.
        QCOMPARE(rowTexts(table, 0),
            (QStringList { "Sécurité informatique", "Non disponible", "2/2", "🟢 100.0%", "⏱️ Non disponible",
                "2 questions", "✅ Réussi", "1 tentative" }));
        QVERIFY(labelWithText(view, FakeExamServer::demoEmail()));
    }

    void navigationButtons()
    {
        HistoryView view;
        // The back button and the exams entry both emit backToDashboard. The history entry is the
        // page already shown and does not emit it.
        QSignalSpy back(&view, &HistoryView::backToDashboard);
        buttonWithText(view, QStringLiteral("← Retour au tableau de bord"))->click();
        QCOMPARE(back.size(), 1);
        buttonWithText(view, QStringLiteral("📚  Examens"))->click();
        QCOMPARE(back.size(), 2);
        buttonWithText(view, QStringLiteral("📊  Historique"))->click();
        QCOMPARE(back.size(), 2);
    }

    void logoutEndsTheProgram()
    {
        HistoryView view;
        view.show();
        QPushButton* logout = buttonWithText(view, QStringLiteral("↩️ Déconnexion"));
        // The click is queued so that it runs inside the loop that exec() starts, and logout must
        // end that loop with code 0. The guard exits with 99 after 10 s, so a logout that does
        // nothing fails the comparison instead of hanging the test.
        QTimer::singleShot(0, logout, &QPushButton::click);
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(10000);
        QCOMPARE(QApplication::exec(), 0);
    }
};

PELLIX_TEST_MAIN(TestHistoryView)
#include "TestHistoryView.moc"
