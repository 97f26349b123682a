/*
 * Drives an InfractionWindow through timed series of records and checks each verdict it returns:
 * the action, the running count and the milliseconds since the last counted record. Each data row
 * gives four parallel lists with one entry per record, and a final check ties terminated() to
 * whether the series reached Terminated.
 */
#include "InfractionWindow.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QtTest>

class TestInfractionWindow : public QObject
{
    Q_OBJECT

private slots:
    void series_data()
    {
        QTest::addColumn<QList<qint64>>("times");
        QTest::addColumn<QList<int>>("actions");
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<QList<qint64>>("since");

        // The enum values are taken as ints so they fit the QList<int> column, which the loop
        // compares with int(verdict.action).
        const int coalesced = InfractionWindow::Coalesced;
        const int counted = InfractionWindow::Counted;
        const int warning = InfractionWindow::Warning;
        const int terminated = InfractionWindow::Terminated;
        const int ignored = InfractionWindow::Ignored;
        // Counted records at 1000, 3000, 5000 and 7000 ms give counts 1 to 4; the second warns and
        // the fourth terminates. The record at 6000 ms lands 1000 ms after the one at 5000, so it
        // is coalesced with sinceMs 1000. The record after termination is ignored and the count
        // stays 4.
        QTest::newRow("warning at the second, silent third, end at the fourth, nothing after")
            << QList<qint64> { 1000, 3000, 5000, 6000, 7000, 9000 }
            << QList<int> { counted, warning, counted, coalesced, terminated, ignored }
            << QList<int> { 1, 2, 3, 3, 4, 4 } << QList<qint64> { 0, 0, 0, 1000, 0, 0 };
        QTest::newRow("1499 ms after the counted one is coalesced, 1500 ms is counted")
            << QList<qint64> { 1000, 2499, 2500 } << QList<int> { counted, coalesced, warning }
            << QList<int> { 1, 1, 2 } << QList<qint64> { 0, 1499, 0 };
        // 2400 ms is 1400 ms after the counted record at 1000, not 400 ms after the coalesced one
        // at 2000, so it stays coalesced; 2600 ms is 1600 ms on and counts.
        QTest::newRow("coalescing measures from the last counted one")
            << QList<qint64> { 1000, 2000, 2400, 2600 } << QList<int> { counted, coalesced, coalesced, warning }
            << QList<int> { 1, 1, 1, 2 } << QList<qint64> { 0, 1000, 1400, 0 };
    }

    void series()
    {
        QFETCH(QList<qint64>, times);
        QFETCH(QList<int>, actions);
        QFETCH(QList<int>, counts);
        QFETCH(QList<qint64>, since);
        InfractionWindow window;
        for (int i = 0; i < times.size(); ++i) {
            const InfractionWindow::Verdict verdict = window.record(times.at(i));
            QCOMPARE(int(verdict.action), actions.at(i));
            QCOMPARE(verdict.count, counts.at(i));
            QCOMPARE(verdict.sinceMs, since.at(i));
        }
        QCOMPARE(window.terminated(), actions.contains(InfractionWindow::Terminated));
    }
};

PELLIX_TEST_MAIN(TestInfractionWindow)
#include "TestInfractionWindow.moc"
