#include "TestEnvironment.h"
#include "TransferWatch.h"

#include <QNetworkReply>
#include <QtTest>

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
