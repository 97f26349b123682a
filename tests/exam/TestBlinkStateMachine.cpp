#include "BlinkStateMachine.h"

#include <QtTest>

// Frames are written as letters: O for eyes seen, C for no eyes.
class TestBlinkStateMachine : public QObject
{
    Q_OBJECT

private slots:
    void sequences_data()
    {
        QTest::addColumn<QString>("frames");
        QTest::addColumn<int>("blinks");
        const QString open2 = QStringLiteral("OO");
        QTest::newRow("one blink") << "OOCCOO" << 1;
        QTest::newRow("one blink after a long open stretch") << "OOOOOOOOOOOOOOCCOO" << 1;
        QTest::newRow("closed for a single frame") << "OOCOOCOO" << 0;
        QTest::newRow("only one open frame before: never armed") << "OCCOO" << 0;
        QTest::newRow("missing from the start, however long") << QString(40, QLatin1Char('C')) << 0;
        QTest::newRow("missing from the start, then open") << QString(10, QLatin1Char('C')) + open2 << 0;
        QTest::newRow("back for one frame only") << "OOCCOC" << 0;
        QTest::newRow("flicker inside the closed phase, then open") << "OOCCOCCOO" << 1;
        QTest::newRow("second open frame is the 15th of the phase")
            << open2 + QString(14, QLatin1Char('C')) + open2 << 1;
        QTest::newRow("too long: second open frame is the 16th") << open2 + QString(15, QLatin1Char('C')) + open2 << 0;
        QTest::newRow("closed beyond 20 frames") << open2 + QString(25, QLatin1Char('C')) + open2 << 0;
        QTest::newRow("closed beyond the cap of 30") << open2 + QString(40, QLatin1Char('C')) + open2 << 0;
        QTest::newRow("still armed after a cancelled phase")
            << open2 + QString(25, QLatin1Char('C')) + QStringLiteral("OOCCOO") << 1;
        QTest::newRow("two blinks") << "OOCCOOCCOO" << 2;
        QTest::newRow("two blinks, the second straight after") << "OOCCCOOCCO" << 1;
    }

    void sequences()
    {
        QFETCH(QString, frames);
        QFETCH(int, blinks);
        BlinkStateMachine machine;
        int reported = 0;
        for (QChar c : frames)
            reported += machine.update(c == QLatin1Char('O')) ? 1 : 0;
        QCOMPARE(machine.blinkCount(), blinks);
        QCOMPARE(reported, blinks);
    }

    void countersAreCapped()
    {
        BlinkStateMachine machine;
        for (int i = 0; i < 50; ++i)
            machine.update(true);
        QCOMPARE(machine.openFrames(), BlinkStateMachine::openFramesCap);
        for (int i = 0; i < 50; ++i)
            machine.update(false);
        QCOMPARE(machine.closedFrames(), BlinkStateMachine::closedFramesCap);
        QCOMPARE(machine.openFrames(), 0);
        QVERIFY(machine.isArmed());
        QVERIFY(!machine.inClosedPhase());
    }

    void closedPhaseCountsFromOne()
    {
        BlinkStateMachine machine;
        for (bool seen : { true, true, false })
            machine.update(seen);
        QVERIFY(!machine.inClosedPhase());
        machine.update(false);
        QVERIFY(machine.inClosedPhase());
        QCOMPARE(machine.framesSinceClose(), 1);
        machine.update(true);
        QCOMPARE(machine.framesSinceClose(), 2);
        QVERIFY(machine.inClosedPhase());
    }

    void resetClearsEverything()
    {
        BlinkStateMachine machine;
        for (QChar c : QStringLiteral("OOCCOOCC"))
            machine.update(c == QLatin1Char('O'));
        machine.reset();
        QCOMPARE(machine.blinkCount(), 0);
        QVERIFY(!machine.isArmed());
        QVERIFY(!machine.inClosedPhase());
        QCOMPARE(machine.openFrames() + machine.closedFrames() + machine.framesSinceClose(), 0);
    }
};

QTEST_APPLESS_MAIN(TestBlinkStateMachine)
#include "TestBlinkStateMachine.moc"
