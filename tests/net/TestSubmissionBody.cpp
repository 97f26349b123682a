/*
 * Tests SubmissionBody's pure helpers on fixed values, with no network. build turns an Input, the
 * attempt number, the previous attempt's latency and the current time in milliseconds into the
 * JSON submission body, and timeSpentSeconds does the elapsed-time part alone. isAccepted judges a
 * reply from its network error code and body. result, fed by echoedRetries, assembles what is
 * reported back after a reply.
 */
#include "SubmissionBody.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

// Fills every field that build copies out, so the full-body test can expect each key.
SubmissionBody::Input sampleInput()
{
    SubmissionBody::Input input;
    input.answers = { 2, 0, 3 };
    input.integrityHash = QStringLiteral("ab12");
    // In milliseconds; build sends it back as text.
    input.examStartTs = 1700000000000;
    input.meta.correlationId = QStringLiteral("corr-1");
    input.meta.sessionToken = QStringLiteral("local_x");
    input.meta.focusLossCount = 4;
    input.meta.queueSize = 1;
    input.meta.latencyMs = 100;
    return input;
}

} // namespace

class TestSubmissionBody : public QObject
{
    Q_OBJECT

private slots:
    void fullBody()
    {
        const SubmissionBody::Input input = sampleInput();
        // Now is 65.9 s after the start, so timeSpent truncates to 65.
        const QJsonObject body = SubmissionBody::build(input, 1, 0, input.examStartTs + 65900);
        // The answers list becomes an object keyed by each answer's position, and attempt 1
        // reports no retries with the Input's own latency. The compare needs the exact key set, so
        // no extra key may appear.
        const QJsonObject expected { { "answers", QJsonObject { { "0", 2 }, { "1", 0 }, { "2", 3 } } },
            { "timeSpent", 65 }, { "integrityHash", "ab12" }, { "examStartTs", "1700000000000" },
            { "correlationId", "corr-1" }, { "sessionToken", "local_x" }, { "focusLossCount", 4 },
            { "metrics", QJsonObject { { "retriesCount", 0 }, { "queueSize", 1 }, { "latencyMs", 100 } } },
            { "payloadVersion", 1 } };
        QCOMPARE(body, expected);
    }

    void attemptMetrics_data()
    {
        QTest::addColumn<int>("attempt");
        QTest::addColumn<qint64>("lastLatency");
        QTest::addColumn<int>("retries");
        QTest::addColumn<qint64>("latency");
        // retriesCount is the attempt minus one. From the second attempt on, latencyMs is the
        // Input's 100 plus the previous attempt's latency, e.g. 100 + 250 = 350 on the third. The
        // first attempt ignores that latency, and -1, an unmeasured latency, adds nothing.
        QTest::newRow("first attempt ignores a latency") << 1 << qint64(900) << 0 << qint64(100);
        QTest::newRow("second adds the first's latency") << 2 << qint64(40) << 1 << qint64(140);
        QTest::newRow("third adds the second's latency") << 3 << qint64(250) << 2 << qint64(350);
        QTest::newRow("unmeasured latency not added") << 2 << qint64(-1) << 1 << qint64(100);
    }

    void attemptMetrics()
    {
        QFETCH(int, attempt);
        QFETCH(qint64, lastLatency);
        QFETCH(int, retries);
        QFETCH(qint64, latency);
        const QJsonObject metrics
            = SubmissionBody::build(sampleInput(), attempt, lastLatency, 0).value("metrics").toObject();
        QCOMPARE(metrics.value("retriesCount").toInt(), retries);
        QCOMPARE(metrics.value("latencyMs").toInteger(), latency);
    }

    void optionalKeys()
    {
        SubmissionBody::Input input;
        input.meta.anomalies = { { "focus_lost", 2 } };
        // A default Input has empty answers and no strings set. toInt(-1) tells a present 0 from a
        // missing key, so timeSpent must be written even when the start is unset.
        const QJsonObject body = SubmissionBody::build(input, 1, 0, 5000);
        QCOMPARE(body.value("answers").toObject(), QJsonObject());
        QCOMPARE(body.value("timeSpent").toInt(-1), 0);
        // String fields never set are left out of the body altogether.
        for (const char* key : { "integrityHash", "examStartTs", "correlationId", "sessionToken" })
            QVERIFY2(!body.contains(QLatin1String(key)), key);
        // The anomalies pass through unchanged under metrics.
        QCOMPARE(body.value("metrics").toObject().value("anomalies").toObject(), input.meta.anomalies);
    }

    void timeSpent_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("seconds");
        // A start at or below zero, or after now, gives 0. Otherwise the milliseconds are divided
        // by 1000 and truncated: 5000 - 3500 = 1500 gives 1, and 999 gives 0.
        QTest::newRow("unset") << qint64(0) << qint64(5000) << qint64(0);
        QTest::newRow("negative") << qint64(-10) << qint64(5000) << qint64(0);
        QTest::newRow("in the future") << qint64(6000) << qint64(5000) << qint64(0);
        QTest::newRow("1.5 s truncated") << qint64(3500) << qint64(5000) << qint64(1);
        QTest::newRow("just under a second") << qint64(4001) << qint64(5000) << qint64(0);
    }

    void timeSpent()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, now);
        QFETCH(qint64, seconds);
        QCOMPARE(SubmissionBody::timeSpentSeconds(start, now), seconds);
    }

    void accepted_data()
    {
        QTest::addColumn<int>("networkError");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        // Only error code 0 with a top-level object whose success is the JSON boolean true is
        // accepted. A string or number true, a missing key, an array, a non-JSON or empty body,
        // and error code 2 even with a good body are all refused.
        QTest::newRow("success true") << 0 << QByteArray(R"({"success":true})") << true;
        QTest::newRow("success false") << 0 << QByteArray(R"({"success":false,"message":"Trop tard"})") << false;
        QTest::newRow("success as text") << 0 << QByteArray(R"({"success":"true"})") << false;
        QTest::newRow("success as 1") << 0 << QByteArray(R"({"success":1})") << false;
        QTest::newRow("no success") << 0 << QByteArray(R"({"score":3})") << false;
        QTest::newRow("array") << 0 << QByteArray(R"([{"success":true}])") << false;
        QTest::newRow("not JSON") << 0 << QByteArray("OK") << false;
        QTest::newRow("empty") << 0 << QByteArray() << false;
        QTest::newRow("network error") << 2 << QByteArray(R"({"success":true})") << false;
    }

    void accepted()
    {
        QFETCH(int, networkError);
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        QCOMPARE(SubmissionBody::isAccepted(networkError, body), accepted);
    }

    void result()
    {
        SubmissionMeta meta;
        meta.correlationId = QStringLiteral("c");
        meta.queueSize = 2;
        const QByteArray reply
            = R"({"success":true,"score":3,"clientMetrics":"from the server","metrics":{"retriesCount":1}})";
        // echoedRetries reads retriesCount under the reply's metrics, and that count is fed back
        // in. The server's own clientMetrics string is replaced by the client's object of latency,
        // retries and the meta's queue size. The score is kept, and correlationId comes from the
        // meta.
        const QJsonObject out = SubmissionBody::result(reply, 42, SubmissionBody::echoedRetries(reply), meta);
        QCOMPARE(out.value("score").toInt(), 3);
        QCOMPARE(out.value("correlationId").toString(), QStringLiteral("c"));
        QCOMPARE(out.value("clientMetrics").toObject(),
            (QJsonObject { { "latencyMs", 42 }, { "retriesCount", 1 }, { "queueSize", 2 } }));

        // An unreadable reply keeps only clientMetrics, with its retries taken from the argument.
        // echoedRetries on a reply without metrics gives 0.
        const QJsonObject unreadable = SubmissionBody::result("<html>", 7, 5, SubmissionMeta());
        QCOMPARE(unreadable.keys(), QStringList { "clientMetrics" });
        QCOMPARE(unreadable.value("clientMetrics").toObject().value("retriesCount").toInt(), 5);
        QCOMPARE(SubmissionBody::echoedRetries("{}"), 0);
    }
};

PELLIX_TEST_MAIN(TestSubmissionBody)
#include "TestSubmissionBody.moc"
