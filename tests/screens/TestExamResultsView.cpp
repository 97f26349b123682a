/*
 * Checks ExamResultsView in isolation: the placeholder before any result, and how displayResults
 * turns a result object into texts, a bar value and a tone. It also checks that clearResults
 * restores the placeholder and that the back button emits backToDashboard once. Each data row is
 * shown after a full score, so every text and the tone must come from the second call.
 */
#include "ExamResultsView.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Collects the text of every QLabel child, whether visible or not.
QStringList texts(const ExamResultsView& view)
{
    QStringList out;
    for (const QLabel* label : view.findChildren<QLabel*>())
        out.append(label->text());
    return out;
}

} // namespace

class TestExamResultsView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initQuietTestLogger(); }

    void before()
    {
        ExamResultsView view;
        // Before any result, the score shows an en dash.
        QCOMPARE(view.findChild<QLabel*>(QStringLiteral("ScoreValue"))->text(), QString(QChar(0x2013)));
        // Only two labels hold any non-blank text; all the others start empty or blank.
        QCOMPARE(texts(view).filter(QRegularExpression(QStringLiteral("\\S"))).size(), 2);
    }

    // expected lists texts that must be among those shown; rows with an empty list check only the
    // bar and the tone property.
    void results_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("bar");
        QTest::addColumn<QString>("tone");
        // 185 s shows as 3 min 05 s, with the seconds padded to two digits; 70 % gives the warning
        // tone.
        QTest::newRow("seven of ten") << QByteArray("{\"score\":7,\"totalQuestions\":10,\"percentage\":70,"
                                                    "\"correctAnswers\":7,\"timeSpent\":185}")
                                      << QStringList { "7 / 10", "70 % de bonnes réponses",
                                             "7 réponses correctes sur 10", "Temps passé : 3 min 05 s" }
                                      << 70 << "warning";
        // The text rounds 79.6 up to 80, while the bar truncates it to 79.
        QTest::newRow("79.6 rounds in the text, not in the bar")
            << QByteArray("{\"percentage\":79.6,\"correctAnswers\":1,\"totalQuestions\":10,\"timeSpent\":59}")
            << QStringList { "80 % de bonnes réponses", "1 réponse correcte sur 10", "Temps passé : 0 min 59 s" } << 79
            << "warning";
        // At 80 the tone turns to success, 60 still counts as warning, and 59.9 is danger, with
        // the bar at 59.
        QTest::newRow("exactly 80") << QByteArray("{\"percentage\":80}") << QStringList() << 80 << "success";
        QTest::newRow("exactly 60") << QByteArray("{\"percentage\":60}") << QStringList() << 60 << "warning";
        QTest::newRow("59.9") << QByteArray("{\"percentage\":59.9}") << QStringList() << 59 << "danger";
        // Missing fields count as zero, and zero takes the singular "réponse".
        QTest::newRow("empty result") << QByteArray("{}")
                                      << QStringList { "0 / 0", "0 % de bonnes réponses", "0 réponse correcte sur 0",
                                             "Temps passé : 0 min 00 s" }
                                      << 0 << "danger";
        // A negative share leaves the bar at 0 rather than below it.
        QTest::newRow("share below zero") << QByteArray("{\"percentage\":-20}") << QStringList() << 0 << "danger";
        // Numbers given as strings are read as numbers: 87.5 shows 88 in the text, 87 in the bar,
        // and the tone is success.
        QTest::newRow("numbers as text") << QByteArray(
            "{\"score\":\"7\",\"totalQuestions\":\"8\",\"percentage\":\"87.5\","
            "\"correctAnswers\":\"7\",\"timeSpent\":\"185\"}")
                                         << QStringList { "7 / 8", "88 % de bonnes réponses",
                                                "7 réponses correctes sur 8", "Temps passé : 3 min 05 s" }
                                         << 87 << "success";
    }
    void results()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, expected);
        QFETCH(int, bar);
        QFETCH(QString, tone);
        ExamResultsView view;
        // A first result is overwritten completely, the tone included.
        view.displayResults(QJsonDocument::fromJson("{\"score\":9,\"totalQuestions\":9,\"percentage\":100,"
                                                    "\"correctAnswers\":9,\"timeSpent\":600}")
                                .object());
        view.displayResults(QJsonDocument::fromJson(json).object());
        const QStringList shown = texts(view);
        for (const QString& text : expected)
            QVERIFY2(shown.contains(text), qPrintable(shown.join(QLatin1Char('|'))));
        auto* progress = view.findChild<QProgressBar*>();
        QCOMPARE(progress->value(), bar);
        // The tone is a dynamic property on the bar.
        QCOMPARE(progress->property("tone").toString(), tone);
    }

    void clearedForTheNextAttempt()
    {
        ExamResultsView view;
        view.displayResults(QJsonDocument::fromJson("{\"score\":7,\"totalQuestions\":10,\"percentage\":70}").object());
        view.clearResults();
        QCOMPARE(view.findChild<QLabel*>(QStringLiteral("ScoreValue"))->text(), QString(QChar(0x2013)));
        QVERIFY(!texts(view).contains(QStringLiteral("70 % de bonnes réponses")));
        // Clearing also resets the bar to 0, not only the labels.
        QCOMPARE(view.findChild<QProgressBar*>()->value(), 0);
    }

    void back()
    {
        ExamResultsView view;
        QSignalSpy back(&view, &ExamResultsView::backToDashboard);
        // findChild returns the first QPushButton found, so this view is expected to have that
        // button first.
        auto* button = view.findChild<QPushButton*>();
        QCOMPARE(button->text(), QStringLiteral("Retour aux examens"));
        button->click();
        // One click must emit exactly one signal.
        QCOMPARE(back.size(), 1);
    }
};

PELLIX_TEST_MAIN(TestExamResultsView)
#include "TestExamResultsView.moc"
