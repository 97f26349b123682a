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
        open(QIODevice::ReadOnly);
    }
    void abort() override { }
    qint64 bytesAvailable() const override { return m_body.size() - m_offset + QIODevice::bytesAvailable(); }
    void end() { emit finished(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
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
        QTest::newRow("no body: the floor") << qint64(0) << TransferWatch::kDeadlineFloorMs << 60000;
        QTest::newRow("one byte rounds up to a millisecond") << qint64(1) << 60000 << 60001;
        QTest::newRow("a submission of 4 KiB") << qint64(4096) << 60000 << 64000;
        QTest::newRow("100 KiB at 1 KiB/s") << qint64(100 * 1024) << 60000 << 160000;
        QTest::newRow("16 MiB") << qint64(16 * 1024 * 1024) << 60000 << 60000 + 16384000;
        QTest::newRow("a short floor for tests") << qint64(2048) << 500 << 2500;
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
        TransferWatch::watch(&reply, 60000, 10);
        reply.end();
        QCOMPARE(TransferWatch::tooLarge(&reply), tooLarge);
        QVERIFY(!TransferWatch::timedOut(&reply));
    }
};

PELLIX_TEST_MAIN(TestTransferWatch)
#include "TestTransferWatch.moc"
