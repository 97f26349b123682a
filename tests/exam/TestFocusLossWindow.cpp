/*
 * Table tests for `FocusLossWindow`. Each row feeds millisecond loss times, in order, to
 * `record()` on one fresh window. After each call it checks the verdict's suppressed flag, the
 * number of losses within the last two minutes, and whether that call is the spike. At the end it
 * checks the total suppressed count and whether a spike was reported.
 */
#include "FocusLossWindow.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QtTest>

class TestFocusLossWindow : public QObject
{
    Q_OBJECT

private slots:
    void series_data()
    {
        QTest::addColumn<QList<qint64>>("times");
        QTest::addColumn<QList<bool>>("suppressed");
        QTest::addColumn<QList<int>>("inWindow");
        QTest::addColumn<int>("spikeAt");

        // 2000 is 1000 ms after the counted loss at 1000, so it is suppressed. 3500 is 2500 ms
        // after it and counts. 5000 is 1500 ms after 3500 and is suppressed.
        QTest::newRow("counted, suppressed, counted 2500 ms after, suppressed 1500 ms after")
            << QList<qint64> { 1000, 2000, 3500, 5000 } << QList<bool> { false, true, false, true }
            << QList<int> { 1, 2, 3, 4 } << -1;
        // 2009 is 1999 ms after the counted loss at 10 and is still suppressed; the suppressed
        // loss at 1500 does not restart the wait. 2010 is exactly 2000 ms after and counts.
        QTest::newRow("a rapid series stays suppressed until 2000 ms after the counted loss")
            << QList<qint64> { 10, 1500, 2009, 2010 } << QList<bool> { false, true, true, false }
            << QList<int> { 1, 2, 3, 4 } << -1;
        // Suppressed losses still enter the window, so the fifth loss (index 4) reaches five and
        // spikes; the sixth does not spike again.
        QTest::newRow("five losses within two minutes, suppressed ones included, spike once")
            << QList<qint64> { 100, 200, 300, 400, 500, 600 } << QList<bool> { false, true, true, true, true, true }
            << QList<int> { 1, 2, 3, 4, 5, 6 } << 4;
        // At 130101 the loss at 100 is 130001 ms old and the one at 10100 is 120001 ms old. Both
        // are past 120000, so three losses remain.
        QTest::newRow("losses older than two minutes leave the window")
            << QList<qint64> { 100, 10100, 20100, 30100, 130101 } << QList<bool> { false, false, false, false, false }
            << QList<int> { 1, 2, 3, 4, 3 } << -1;
        // 120100 − 100 = 120000 exactly, so all five losses stay in the window and the fifth
        // spikes.
        QTest::newRow("a loss exactly two minutes old still counts")
            << QList<qint64> { 100, 30100, 60100, 90100, 120100 } << QList<bool> { false, false, false, false, false }
            << QList<int> { 1, 2, 3, 4, 5 } << 4;
    }

    void series()
    {
        QFETCH(QList<qint64>, times);
        QFETCH(QList<bool>, suppressed);
        QFETCH(QList<int>, inWindow);
        QFETCH(int, spikeAt);
        FocusLossWindow window;
        int suppressedCount = 0;
        for (int i = 0; i < times.size(); ++i) {
            const FocusLossWindow::Verdict verdict = window.record(times.at(i));
            QCOMPARE(verdict.suppressed, suppressed.at(i));
            QCOMPARE(verdict.lossesInWindow, inWindow.at(i));
            // With `spikeAt` set to -1, no call may report a spike.
            QCOMPARE(verdict.spike, i == spikeAt);
            suppressedCount += suppressed.at(i) ? 1 : 0;
        }
        QCOMPARE(window.suppressedCount(), suppressedCount);
        QCOMPARE(window.spikeReported(), spikeAt >= 0);
    }
};

PELLIX_TEST_MAIN(TestFocusLossWindow)
#include "TestFocusLossWindow.moc"
