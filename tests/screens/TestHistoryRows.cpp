/*
 * Data-driven checks of the HistoryRows helpers that turn one history entry into the texts and
 * colours of a table row. Each test slot pairs with a _data slot whose rows QtTest runs one at a
 * time through QFETCH. Entries given as JSON text go through object() first, so the helpers
 * receive a QJsonObject as the view would. The cases pin the edges between bands, the fallbacks
 * for missing, null or non-numeric fields, and which of two field names wins when both are
 * present.
 */
#include "HistoryRows.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QJsonDocument>
#include <QtTest>

namespace {
// Text that does not parse, or that holds an array, gives an empty object, which the helpers then
// treat as an entry with no fields.
QJsonObject object(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}
} // namespace

class TestHistoryRows : public QObject
{
    Q_OBJECT

private slots:
    // Dates are shown day first, with 'à' before the time and the seconds dropped. Text that is
    // not an ISO date-time comes back unchanged, and only the empty string becomes 'Non
    // disponible'.
    void dateText_data()
    {
        QTest::addColumn<QString>("completedAt");
        QTest::addColumn<QString>("shown");
        QTest::newRow("iso date-time") << "2026-03-05T14:07:00"
                                       << "05/03/2026 à 14:07";
        // 00:05:59 keeps its hour as two digits and drops the 59 seconds instead of rounding up to
        // 00:06.
        QTest::newRow("midnight keeps two-digit hours") << "2026-12-31T00:05:59"
                                                        << "31/12/2026 à 00:05";
        QTest::newRow("unparsable stays as it is") << "hier soir"
                                                   << "hier soir";
        QTest::newRow("empty") << ""
                               << "Non disponible";
    }

    void dateText()
    {
        QFETCH(QString, completedAt);
        QFETCH(QString, shown);
        QCOMPARE(HistoryRows::dateText(completedAt), shown);
    }

    // Each row gives a percentage, its cell text, the band's background and text colours as
    // #rrggbb, and the pass or fail label. The rows sit on both sides of the edges 85, 70, 60 and
    // 40, and an edge value belongs to the higher band.
    void band_data()
    {
        QTest::addColumn<double>("percentage");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("foreground");
        QTest::addColumn<QString>("status");
        QTest::newRow("85 is green") << 85.0 << "🟢 85.0%"
                                     << "#d4edda"
                                     << "#198754"
                                     << "✅ Réussi";
        QTest::newRow("100") << 100.0 << "🟢 100.0%"
                             << "#d4edda"
                             << "#198754"
                             << "✅ Réussi";
        QTest::newRow("84.9 is blue") << 84.9 << "🔵 84.9%"
                                      << "#d9edf7"
                                      << "#0d6efd"
                                      << "✅ Réussi";
        QTest::newRow("70 is blue") << 70.0 << "🔵 70.0%"
                                    << "#d9edf7"
                                    << "#0d6efd"
                                    << "✅ Réussi";
        // 60 is both a colour edge and the lowest passing score; 40 only changes the colour, since
        // both neighbouring bands fail.
        QTest::newRow("60 is yellow and passed") << 60.0 << "🟡 60.0%"
                                                 << "#fff3cd"
                                                 << "#b27118"
                                                 << "✅ Réussi";
        QTest::newRow("59.9 is orange and failed") << 59.9 << "🟠 59.9%"
                                                   << "#ffe2dd"
                                                   << "#dc3545"
                                                   << "❌ Échoué";
        QTest::newRow("40 is orange") << 40.0 << "🟠 40.0%"
                                      << "#ffe2dd"
                                      << "#dc3545"
                                      << "❌ Échoué";
        QTest::newRow("39.9 is red") << 39.9 << "🔴 39.9%"
                                     << "#f8d7da"
                                     << "#721c24"
                                     << "❌ Échoué";
        QTest::newRow("0 is red") << 0.0 << "🔴 0.0%"
                                  << "#f8d7da"
                                  << "#721c24"
                                  << "❌ Échoué";
        // 66.666 is printed to one decimal, 66.7, and lies between 60 and 70, so it is yellow and
        // passing whether it is rounded or not.
        QTest::newRow("one decimal, rounded") << 66.666 << "🟡 66.7%"
                                              << "#fff3cd"
                                              << "#b27118"
                                              << "✅ Réussi";
    }

    void band()
    {
        QFETCH(double, percentage);
        QFETCH(QString, text);
        QFETCH(QString, background);
        QFETCH(QString, foreground);
        QFETCH(QString, status);
        QCOMPARE(HistoryRows::percentageText(percentage), text);
        const HistoryRows::Band band = HistoryRows::bandOf(percentage);
        // QColor::name() returns lower-case #rrggbb, so the expected colours must be written in
        // lower case.
        QCOMPARE(band.background.name(), background);
        QCOMPARE(band.text.name(), foreground);
        QCOMPARE(HistoryRows::statusText(percentage), status);
    }

    // A unit is left out only when every larger unit is zero. One hour shows 1h 0m 0s, while
    // anything under an hour has no hour part. For example, 3725 gives 3725/3600 = 1 h, the
    // remainder 125 gives 2 m, and 5 s are left.
    void timeSpentText_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("shown");
        QTest::newRow("hours, minutes, seconds") << 3725 << "1h 2m 5s";
        QTest::newRow("exactly one hour") << 3600 << "1h 0m 0s";
        QTest::newRow("minutes and seconds") << 61 << "1m 1s";
        QTest::newRow("last second of an hour") << 3599 << "59m 59s";
        QTest::newRow("exactly a minute") << 60 << "1m 0s";
        QTest::newRow("seconds") << 59 << "59s";
        QTest::newRow("one second") << 1 << "1s";
        // Zero and negative durations both count as unknown rather than as 0s.
        QTest::newRow("zero") << 0 << "⏱️ Non disponible";
        QTest::newRow("negative") << -5 << "⏱️ Non disponible";
    }

    void timeSpentText()
    {
        QFETCH(int, seconds);
        QFETCH(QString, shown);
        QCOMPARE(HistoryRows::timeSpentText(seconds), shown);
    }

    // The score is shown over the question count. A count that is zero, missing or unreadable
    // becomes 1, so the fraction never has a zero denominator. The questions text uses the same
    // count and has no singular form.
    void counts_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("score");
        QTest::addColumn<QString>("questions");
        QTest::newRow("score of the count") << QByteArray("{\"best_score\": 12, \"questions_count\": 20}") << "12/20"
                                            << "20 questions";
        QTest::newRow("no questions counts as one")
            << QByteArray("{\"best_score\": 0, \"questions_count\": 0}") << "0/1"
            << "1 questions";
        QTest::newRow("both missing") << QByteArray("{}") << "0/1"
                                      << "1 questions";
        // "score" is the field name used by the QCM list. When "best_score" is also present, it
        // takes precedence, as the next row shows.
        QTest::newRow("score as the QCM list names it")
            << QByteArray("{\"score\": 7, \"questions_count\": 10}") << "7/10"
            << "10 questions";
        QTest::newRow("best score wins over score")
            << QByteArray("{\"best_score\": 9, \"score\": 7, \"questions_count\": 10}") << "9/10"
            << "10 questions";
        // Numbers sent as JSON text are read as numbers.
        QTest::newRow("score and count as text")
            << QByteArray("{\"best_score\": \"12\", \"questions_count\": \"20\"}") << "12/20"
            << "20 questions";
        // Text that is not a whole number counts as missing: "20.5" is not cut down to 20, so the
        // count falls back to 1.
        QTest::newRow("score and count as text that is no number")
            << QByteArray("{\"best_score\": \"douze\", \"questions_count\": \"20.5\"}") << "0/1"
            << "1 questions";
        // A null score counts as 0, like a missing one, while the count beside it is still used.
        QTest::newRow("nulls from a merged attempt")
            << QByteArray("{\"best_score\": null, \"questions_count\": 5}") << "0/5"
            << "5 questions";
    }

    void counts()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QString, score);
        QFETCH(QString, questions);
        QCOMPARE(HistoryRows::scoreText(object(entry)), score);
        QCOMPARE(HistoryRows::questionsText(object(entry)), questions);
    }

    // "percentage" is used only when "best_percentage" is absent. A null best_percentage gives 0,
    // even next to a percentage of 90.
    void bestPercentage_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<double>("percentage");
        QTest::newRow("best percentage") << QByteArray("{\"best_percentage\": 72.5}") << 72.5;
        QTest::newRow("percentage as the QCM list names it") << QByteArray("{\"percentage\": 100}") << 100.0;
        QTest::newRow("best percentage wins") << QByteArray("{\"best_percentage\": 40, \"percentage\": 90}") << 40.0;
        QTest::newRow("null best percentage stays null")
            << QByteArray("{\"best_percentage\": null, \"percentage\": 90}") << 0.0;
        QTest::newRow("neither") << QByteArray("{}") << 0.0;
        QTest::newRow("text with decimals") << QByteArray("{\"best_percentage\": \"87.5\"}") << 87.5;
        QTest::newRow("whole text") << QByteArray("{\"percentage\": \"90\"}") << 90.0;
        // A decimal comma is not accepted, so "87,5" gives 0 rather than 87 or 87.5.
        QTest::newRow("text with a decimal comma") << QByteArray("{\"best_percentage\": \"87,5\"}") << 0.0;
    }

    void bestPercentage()
    {
        QFETCH(QByteArray, entry);
        QFETCH(double, percentage);
        QCOMPARE(HistoryRows::bestPercentageOf(object(entry)), percentage);
    }

    // Only counts above one take the plural s, so zero reads '0 tentative'.
    void attemptsText_data()
    {
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one") << 1 << "1 tentative";
        QTest::newRow("two") << 2 << "2 tentatives";
        QTest::newRow("zero stays singular") << 0 << "0 tentative";
    }

    void attemptsText()
    {
        QFETCH(int, attempts);
        QFETCH(QString, shown);
        QCOMPARE(HistoryRows::attemptsText(attempts), shown);
    }
};

PELLIX_TEST_MAIN(TestHistoryRows)
#include "TestHistoryRows.moc"
