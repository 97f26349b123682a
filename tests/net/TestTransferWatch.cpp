/*
 * Tests TransferWatch's deadline arithmetic and its size cap. deadlineMsFor gives a fixed deadline
 * from an upload size: a floor plus time for the body at the slow line's rate. deadlineRemainingMs
 * takes a Deadline of body size, floor and rate, plus the elapsed time and the bytes received so
 * far, and says how long is left, so a transfer that keeps moving earns more time. A simulated
 * steady reply checks where that rule cuts, and a fake reply drives watch to check the cap on a
 * body that arrives whole.
 */
#include "TestEnvironment.h"
#include "TransferWatch.h"

#include <QNetworkReply>
#include <QtTest>

#include <limits>

namespace {

// A reply whose whole body is there at once, as a fast loopback server delivers it: no progress
// report precedes the end.
class WholeReply : public QNetworkReply
{
public:
    explicit WholeReply(const QByteArray& body)
        : m_body(body)
    {
        // QIODevice refuses reads from a device that is not open.
        open(QIODevice::ReadOnly);
    }
    void abort() override { }
    // Counts the unread body bytes plus what QIODevice has buffered, so a reader sees the whole
    // body ready at once.
    qint64 bytesAvailable() const override { return m_body.size() - m_offset + QIODevice::bytesAvailable(); }
    // Emits finished with no downloadProgress before it.
    void end() { emit finished(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // Never copies past the body's end; once everything has been read it returns 0.
        const qint64 n = qMin(maxSize, qint64(m_body.size()) - m_offset);
        memcpy(data, m_body.constData() + m_offset, size_t(n));
        m_offset += n;
        return n;
    }

private:
    QByteArray m_body;
    qint64 m_offset = 0;
};

} // namespace

class TestTransferWatch : public QObject
{
    Q_OBJECT

private slots:
    void deadlineFromBodySize_data()
    {
        QTest::addColumn<qint64>("bodyBytes");
        QTest::addColumn<int>("floorMs");
        QTest::addColumn<int>("deadlineMs");
        // The deadline is the floor plus the body's time at 1024 bytes a second, rounded up. 4096
        // bytes add 4000 ms, 100 KiB add 100000, and one byte adds 1000/1024, rounded up to 1.
        // This row also fixes kDeadlineFloorMs at 60000.
        QTest::newRow("no body: the floor") << qint64(0) << TransferWatch::kDeadlineFloorMs << 60000;
        QTest::newRow("one byte rounds up to a millisecond") << qint64(1) << 60000 << 60001;
        QTest::newRow("a submission of 4 KiB") << qint64(4096) << 60000 << 64000;
        QTest::newRow("100 KiB at 1 KiB/s") << qint64(100 * 1024) << 60000 << 160000;
        QTest::newRow("16 MiB") << qint64(16 * 1024 * 1024) << 60000 << 60000 + 16384000;
        QTest::newRow("a short floor for tests") << qint64(2048) << 500 << 2500;
        // Negative inputs count as zero, so a floor of -5 with 1024 bytes leaves just 1000 ms. An
        // overflowing result saturates at the largest int.
        QTest::newRow("negative size counts as none") << qint64(-5) << 60000 << 60000;
        QTest::newRow("negative floor counts as none") << qint64(1024) << -5 << 1000;
        QTest::newRow("absurd size saturates")
            << std::numeric_limits<qint64>::max() << 60000 << std::numeric_limits<int>::max();
    }

    void deadlineFromBodySize()
    {
        QFETCH(qint64, bodyBytes);
        QFETCH(int, floorMs);
        QFETCH(int, deadlineMs);
        QCOMPARE(TransferWatch::deadlineMsFor(bodyBytes, floorMs), deadlineMs);
    }

    void deadlineFollowsTheTransfer_data()
    {
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<qint64>("bodyBytes");
        QTest::addColumn<qint64>("receivedBytes");
        QTest::addColumn<int>("floorMs");
        QTest::addColumn<int>("bytesPerSecond");
        QTest::addColumn<qint64>("remainingMs");
        // The expected values assume a slow line of 1024 bytes a second and a floor of 60000 ms.
        const int slow = TransferWatch::kSlowLineBytesPerSecond;
        const int floor = TransferWatch::kDeadlineFloorMs;
        // Remaining time is the floor, plus the time for body and received bytes at the rate
        // (rounded up), minus the elapsed time. For 120 KiB received at 60 s, that is 60000 +
        // 120000 - 60000 = 120000. For 140000 bytes, 136718.75 rounds up to 136719.
        QTest::newRow("just left, nothing moved: the floor")
            << qint64(0) << qint64(0) << qint64(0) << floor << slow << qint64(60000);
        QTest::newRow("the floor spent, nothing received")
            << qint64(60000) << qint64(0) << qint64(0) << floor << slow << qint64(0);
        QTest::newRow("the body earns its time")
            << qint64(150000) << qint64(100 * 1024) << qint64(0) << floor << slow << qint64(10000);
        QTest::newRow("140 KB at 2 KiB/s, 60 s in")
            << qint64(60000) << qint64(0) << qint64(120 * 1024) << floor << slow << qint64(120000);
        QTest::newRow("140 KB at 2 KiB/s, its last byte in")
            << qint64(68360) << qint64(0) << qint64(140000) << floor << slow << qint64(60000 + 136719 - 68360);
        // At half the slow rate, each second of receiving earns only half a second. At 119 s,
        // 60928 bytes earn 59500 ms, leaving 60000 + 59500 - 119000 = 500.
        QTest::newRow("a drip at half the rate, a second before twice the floor")
            << qint64(119000) << qint64(0) << qint64(512 * 119) << floor << slow << qint64(500);
        QTest::newRow("a drip at half the rate, at twice the floor")
            << qint64(120000) << qint64(0) << qint64(512 * 120) << floor << slow << qint64(0);
        QTest::newRow("body and reply add up")
            << qint64(5000) << qint64(2048) << qint64(2048) << 1000 << slow << qint64(1000 + 4000 - 5000);
        // 32768 bytes at 16384 a second earn 2000 ms on a 1000 ms floor, leaving 500 at 2.5 s.
        QTest::newRow("a scaled rate") << qint64(2500) << qint64(0) << qint64(32768) << 1000 << 16384 << qint64(500);
        // A rate of 0 is treated as 1 byte a second, so one byte of body earns 1000 ms.
        QTest::newRow("a rate below one byte a second counts as one")
            << qint64(0) << qint64(1) << qint64(0) << 0 << 0 << qint64(1000);
        QTest::newRow("negative counts count as none")
            << qint64(10) << qint64(-5) << qint64(-7) << floor << slow << qint64(59990);
        // The total saturates at the largest int before the elapsed time is subtracted, so 1 ms in
        // leaves that maximum less one.
        QTest::newRow("absurd counts saturate")
            << qint64(1) << std::numeric_limits<qint64>::max() << std::numeric_limits<qint64>::max() << floor << slow
            << qint64(std::numeric_limits<int>::max()) - 1;
    }

    void deadlineFollowsTheTransfer()
    {
        QFETCH(qint64, elapsedMs);
        QFETCH(qint64, bodyBytes);
        QFETCH(qint64, receivedBytes);
        QFETCH(int, floorMs);
        QFETCH(int, bytesPerSecond);
        QFETCH(qint64, remainingMs);
        const TransferWatch::Deadline deadline { bodyBytes, floorMs, bytesPerSecond };
        QCOMPARE(TransferWatch::deadlineRemainingMs(deadline, elapsedMs, receivedBytes), remainingMs);
    }

    // A reply received at a steady pace, checked every 10 ms from the moment the request left: one
    // at least as fast as the slow line on average is never cut; one slower is cut when the floor
    // is spent over the share of the slow line it misses.
    void steadyReplyAgainstTheDeadline_data()
    {
        QTest::addColumn<qint64>("replyBytes");
        QTest::addColumn<int>("replyBytesPerSecond");
        QTest::addColumn<int>("floorMs");
        QTest::addColumn<int>("slowBytesPerSecond");
        QTest::addColumn<qint64>("cutAtMs"); // -1: read whole
        const int slow = TransferWatch::kSlowLineBytesPerSecond;
        const int floor = TransferWatch::kDeadlineFloorMs;
        QTest::newRow("an exam list of 140 KB at 2 KiB/s") << qint64(140000) << 2048 << floor << slow << qint64(-1);
        QTest::newRow("a question list of 163 KB at 2 KiB/s") << qint64(163000) << 2048 << floor << slow << qint64(-1);
        QTest::newRow("1 MB at the slow line's rate") << qint64(1000000) << slow << floor << slow << qint64(-1);
        QTest::newRow("scaled: 160 KiB at 4x a rate of 16 KiB/s")
            << qint64(160 * 1024) << 65536 << 1000 << 16384 << qint64(-1);
        // At half the slow rate the allowance shrinks by half a millisecond per millisecond, so
        // the 60 s floor runs out at 120 s. At a tenth of the rate, 102 bytes a second, it shrinks
        // by about 0.9 ms per ms and is cut near 66640 ms.
        QTest::newRow("a drip at half the rate: twice the floor")
            << qint64(1000000) << 512 << floor << slow << qint64(120000);
        QTest::newRow("a drip at a tenth of the rate") << qint64(1000000) << 102 << floor << slow << qint64(66640);
        // Here the remaining time is about 1000 - 0.75 t, which reaches zero near 1333 ms. With 10
        // ms steps and rounding up, the first check with no time left is at 1340.
        QTest::newRow("scaled: a drip at a quarter of 16 KiB/s")
            << qint64(1000000) << 4096 << 1000 << 16384 << qint64(1340);
    }

    void steadyReplyAgainstTheDeadline()
    {
        QFETCH(qint64, replyBytes);
        QFETCH(int, replyBytesPerSecond);
        QFETCH(int, floorMs);
        QFETCH(int, slowBytesPerSecond);
        QFETCH(qint64, cutAtMs);
        const TransferWatch::Deadline deadline { 0, floorMs, slowBytesPerSecond };
        // The time the last byte arrives. The loop stops there, so a reply that is never cut is
        // read whole.
        const qint64 lastByteMs = replyBytes * 1000 / replyBytesPerSecond;
        qint64 cut = -1;
        // Every 10 ms, the bytes received so far at the steady rate are checked; the first time
        // with no time left is the cut.
        for (qint64 t = 0; t <= lastByteMs && cut < 0; t += 10) {
            if (TransferWatch::deadlineRemainingMs(deadline, t, t * replyBytesPerSecond / 1000) <= 0)
                cut = t;
        }
        // A cut is expected within 20 ms, to allow for the 10 ms sampling and the rounding.
        if (cutAtMs < 0)
            QCOMPARE(cut, qint64(-1));
        else
            QVERIFY2(qAbs(cut - cutAtMs) <= 20, qPrintable(QString::number(cut)));
    }

    void bodyReadWholeIsCapped_data()
    {
        QTest::addColumn<int>("bodyBytes");
        QTest::addColumn<bool>("tooLarge");
        QTest::newRow("under the cap") << 9 << false;
        QTest::newRow("at the cap") << 10 << false;
        QTest::newRow("over the cap, no progress reported") << 11 << true;
    }

    void bodyReadWholeIsCapped()
    {
        QFETCH(int, bodyBytes);
        QFETCH(bool, tooLarge);
        WholeReply reply(QByteArray(bodyBytes, 'x'));
        // The last argument, 10, is the cap the rows test against: 10 bytes pass and 11 are too
        // large.
        TransferWatch::watch(&reply, 60000, 10);
        // finished arrives with no progress report, so the cap must be applied to the body as it
        // stands at the end.
        reply.end();
        QCOMPARE(TransferWatch::tooLarge(&reply), tooLarge);
        // Finishing at once must not be taken for a timeout.
        QVERIFY(!TransferWatch::timedOut(&reply));
    }
};

PELLIX_TEST_MAIN(TestTransferWatch)
#include "TestTransferWatch.moc"
