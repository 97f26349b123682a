/*
 * Drives NetworkManager::submitQcmAnswers against a fake exam server and checks both sides of each
 * submission. On the server side it checks the JSON body, headers and retry requests the server
 * records. On the client side it checks the qcmSubmitted signal carrying the verdict and a result
 * object. Each test starts from an emptied app-data directory and a freshly started
 * SignedInClient, and cleanup resets it, so queued answers and reply overrides never carry over
 * between test functions. Replies are shaped per test by overriding or enqueueing them on the
 * submit endpoint. LogCapture collects the client's structured records so tests can assert on
 * retry, give-up and rejection events.
 */
#include "FakeExamServer.h"
#include "LogCapture.h"
#include "NetTestKit.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QSignalSpy>
#include <QtTest>

// Answer submission against the fake exam server: what it receives on each attempt, and how the
// client reads the outcome.
class TestNetworkManagerSubmit : public QObject
{
    Q_OBJECT

private:
    // Holds the fake server and the client under test; init starts it and cleanup resets it around
    // every test function.
    SignedInClient m_net;

    NetworkManager& client() { return m_net.client(); }

    // Meta used by most tests. Its retriesCount of 7 is only an input: bodyTheServerReceives
    // expects 0 in the sent metrics, so the client writes its own attempt count there.
    static NetworkManager::SubmissionMeta sampleMeta()
    {
        NetworkManager::SubmissionMeta meta;
        meta.correlationId = QStringLiteral("attempt-corr-1");
        meta.sessionToken = QStringLiteral("local_5a1c");
        meta.focusLossCount = 2;
        meta.retriesCount = 7;
        meta.queueSize = 1;
        meta.latencyMs = 100;
        meta.anomalies = { { QStringLiteral("focus_lost"), 2 } };
        return meta;
    }

    // Submits and waits for the one qcmSubmitted; returns its arguments.
    QList<QVariant> submit(const QString& examId, const NetworkManager::SubmissionMeta& meta, qint64 examStartTs = 0)
    {
        QSignalSpy submitted(&client(), &NetworkManager::qcmSubmitted);
        // The answers list is sent as an object keyed by position, "0" to "3", as the body checks
        // expect.
        client().submitQcmAnswers(examId, { 1, 0, 5, 0 }, QStringLiteral("hash-abc"), examStartTs, meta);
        if (!QTest::qWaitFor([&] { return !submitted.isEmpty(); }, 15000))
            return {};
        // Leaves room for a second emission before counting, so a doubled qcmSubmitted makes the
        // helper return an empty list and the caller's size check fails.
        QTest::qWait(20);
        return submitted.size() == 1 ? submitted.at(0) : QList<QVariant>();
    }

private slots:
    void initTestCase() { initQuietTestLogger(); }

    // Answers kept by the previous test function would be replayed at this one's sign-in.
    void init()
    {
        QDir(TestEnvironment::appDataDir()).removeRecursively();
        QVERIFY(m_net.start());
    }

    void cleanup() { m_net.reset(); }

    void bodyTheServerReceives()
    {
        // Backdates the exam start by 1.5 s; timeSpent is compared in whole seconds, and the
        // accepted range of 1 to 3 absorbs rounding and the time the submission itself takes.
        const qint64 start = QDateTime::currentMSecsSinceEpoch() - 1500;
        const QList<QVariant> args = submit(QStringLiteral("12"), sampleMeta(), start);
        QCOMPARE(args.size(), 2);
        QCOMPARE(args.at(0).toBool(), true);

        QCOMPARE(m_net.fake->submissions().size(), 1);
        const QJsonObject body = m_net.fake->submissions().at(0).toObject();
        QCOMPARE(body.value("answers").toObject(), (QJsonObject { { "0", 1 }, { "1", 0 }, { "2", 5 }, { "3", 0 } }));
        QVERIFY2(body.value("timeSpent").toInt() >= 1 && body.value("timeSpent").toInt() <= 3,
            qPrintable(QString::number(body.value("timeSpent").toInt())));
        QCOMPARE(body.value("integrityHash").toString(), QStringLiteral("hash-abc"));
        // examStartTs is expected as the decimal string of the millisecond timestamp, not as a
        // JSON number.
        QCOMPARE(body.value("examStartTs").toString(), QString::number(start));
        QCOMPARE(body.value("correlationId").toString(), QStringLiteral("attempt-corr-1"));
        QCOMPARE(body.value("sessionToken").toString(), QStringLiteral("local_5a1c"));
        QCOMPARE(body.value("focusLossCount").toInt(), 2);
        QCOMPARE(body.value("payloadVersion").toInt(), 1);
        // The sent metrics hold retriesCount 0 for a first attempt even though the meta said 7,
        // while queueSize, latencyMs and anomalies pass through from the meta unchanged.
        QCOMPARE(body.value("metrics").toObject(),
            (QJsonObject { { "retriesCount", 0 }, { "queueSize", 1 }, { "latencyMs", 100 },
                { "anomalies", QJsonObject { { "focus_lost", 2 } } } }));

        const auto sent = m_net.fake->server().requests(QStringLiteral("qcm/12/submit"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).method, QByteArray("POST"));
        QCOMPARE(sent.at(0).header("X-Correlation-Id"), QByteArray("attempt-corr-1"));
        QCOMPARE(sent.at(0).header("Content-Type"), QByteArray("application/json"));
        QVERIFY(sent.at(0).body.contains('\n')); // an indented document
    }

    void retryCarriesItsOwnBody()
    {
        // A 300 ms transfer timeout cuts the stalled first reply short; the test expects the retry
        // to get the fake server's normal reply and succeed, giving exactly two requests.
        client().setTransferTimeout(300);
        m_net.fake->server().enqueue(QStringLiteral("qcm/12/submit"), LoopbackHttpServer::Reply::stalling());
        LogCapture log;
        const QList<QVariant> args = submit(QStringLiteral("12"), sampleMeta());
        QCOMPARE(args.size(), 2);
        QCOMPARE(args.at(0).toBool(), true);

        const auto sent = m_net.fake->server().requests(QStringLiteral("qcm/12/submit"));
        QCOMPARE(sent.size(), 2);
        const QJsonObject first = sent.at(0).json().object().value("metrics").toObject();
        const QJsonObject second = sent.at(1).json().object().value("metrics").toObject();
        QCOMPARE(first.value("retriesCount").toInt(), 0);
        QCOMPARE(first.value("latencyMs").toInt(), 100);
        QCOMPARE(second.value("retriesCount").toInt(), 1);
        // The retry's latencyMs must be the meta's 100 plus at least the 300 ms lost on the
        // stalled attempt, so 400 or more.
        QVERIFY2(second.value("latencyMs").toInt() >= 100 + 300,
            qPrintable(QString::number(second.value("latencyMs").toInt())));
        const QJsonObject result = args.at(1).toJsonObject();
        QCOMPARE(result.value("clientMetrics").toObject().value("retriesCount").toInt(), 1);
        // The retryScheduled record names the exam and carries the meta's focusLossCount.
        QCOMPARE(log.last(QStringLiteral("retryScheduled")).data.value("examId").toString(), QStringLiteral("12"));
        QCOMPARE(log.last(QStringLiteral("retryScheduled")).data.value("focusLossCount").toInt(), 2);
    }

    // A reply that drips slower than the slow line ends in the failure path of a lost network:
    // the answers wait on disk and the result says so.
    void drippingReplyLeavesTheAnswersQueued_data()
    {
        QTest::addColumn<int>("replyBytesPerSecond");
        QTest::addColumn<int>("slowLineBytesPerSecond");
        QTest::newRow("100 bytes a second on the slow line") << 100 << TransferWatch::kSlowLineBytesPerSecond;
        // Scaled down: the slow line at 16 KiB/s, the reply at a quarter of it.
        QTest::newRow("a quarter of the slow line") << 4096 << 16 * 1024;
    }

    // Row one sends 100 B/s against kSlowLineBytesPerSecond; row two sends 4096 B/s against 16384
    // B/s. Both pad the accepted JSON with forty times the pace in bytes (4000 and 163840), so
    // neither reply can finish before the deadline set below.
    void drippingReplyLeavesTheAnswersQueued()
    {
        QFETCH(int, replyBytesPerSecond);
        QFETCH(int, slowLineBytesPerSecond);
        // A 500 ms floor and the row's slow-line rate feed the client's transfer deadline; the
        // reply is slower than that rate, so each attempt runs out before its body completes.
        client().setTransferDeadlineFloor(500);
        client().setTransferDeadlineRate(slowLineBytesPerSecond);
        // Forty seconds of reply at either pace.
        const QByteArray accepted = "{\"success\":true,\"pad\":\"" + QByteArray(40 * replyBytesPerSecond, 'x') + "\"}";
        m_net.fake->override(
            QStringLiteral("qcm/12/submit"), LoopbackHttpServer::Reply::paced(accepted, replyBytesPerSecond));
        LogCapture log;
        const QList<QVariant> args = submit(QStringLiteral("12"), sampleMeta());
        QCOMPARE(args.size(), 2);
        QCOMPARE(args.at(0).toBool(), false);
        const QJsonObject result = args.at(1).toJsonObject();
        QCOMPARE(result.value("offlineQueued").toBool(), true);
        QVERIFY(!result.contains("awaitingSignIn"));
        // Three requests are the first attempt and two retries; retryGiveUp then records the
        // transfer-deadline error text.
        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("qcm/12/submit")), 3);
        QCOMPARE(log.last(QStringLiteral("retryGiveUp")).data.value("networkError").toString(),
            QStringLiteral("durée maximale de transfert dépassée"));
        // The queued entry keeps the same answers object the server would have received.
        QCOMPARE(client().offlineQueue()->size(), 1);
        QCOMPARE(client().offlineQueue()->entries().first().payload.value("answers").toObject(),
            (QJsonObject { { "0", 1 }, { "1", 0 }, { "2", 5 }, { "3", 0 } }));
    }

    // Columns: the HTTP status and body served, whether the signal reports acceptance, the
    // expected result message, the expected clientMetrics.retriesCount, and a log record that must
    // appear exactly once, empty when none is checked.
    void acceptance_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("retries");
        QTest::addColumn<QString>("record");
        QTest::newRow("success true") << 200 << QByteArray(R"({"success":true})") << true << "" << 0 << "";
        QTest::newRow("success false keeps the server's members")
            << 200 << QByteArray(R"({"success":false,"message":"Délai dépassé"})") << false << "Délai dépassé" << 0
            << "";
        // Only a JSON boolean true counts as acceptance; the string "true" is refused, yet is not
        // treated as an unreadable reply.
        QTest::newRow("success as text") << 200 << QByteArray(R"({"success":"true"})") << false << "" << 0 << "";
        // Bodies that are not a JSON object, including an empty body and a top-level array, make
        // up the unparsable case.
        QTest::newRow("not JSON, no verdict")
            << 200 << QByteArray("OK") << false << "" << 0 << "submissionReplyUnparsable";
        QTest::newRow("empty body") << 200 << QByteArray() << false << "" << 0 << "submissionReplyUnparsable";
        QTest::newRow("array") << 200 << QByteArray("[true]") << false << "" << 0 << "submissionReplyUnparsable";
        // A 422 is a refusal: its message reaches the result, retryGiveUp is logged once, the
        // answers are not queued offline, and the reported retriesCount is 7.
        QTest::newRow("server refusal keeps its body")
            << 422 << QByteArray(R"({"success":false,"message":"Refusé"})") << false << "Refusé" << 7 << "retryGiveUp";
    }

    void acceptance()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        QFETCH(QString, message);
        QFETCH(int, retries);
        QFETCH(QString, record);
        m_net.fake->override(QStringLiteral("qcm/12/submit"), LoopbackHttpServer::Reply::json(status, body));
        LogCapture log;
        QSignalSpy assigned(&client(), &NetworkManager::assignedQcmsReady);
        const QList<QVariant> args = submit(QStringLiteral("12"), sampleMeta());
        QCOMPARE(args.size(), 2);
        QCOMPARE(args.at(0).toBool(), accepted);
        const QJsonObject result = args.at(1).toJsonObject();
        QCOMPARE(result.value("message").toString(), message);
        QCOMPARE(result.value("correlationId").toString(), QStringLiteral("attempt-corr-1"));
        const QJsonObject metrics = result.value("clientMetrics").toObject();
        // The -1 default makes a missing retriesCount fail rather than read as 0.
        QCOMPARE(metrics.value("retriesCount").toInt(-1), retries);
        QCOMPARE(metrics.value("queueSize").toInt(), 1);
        QVERIFY(metrics.value("latencyMs").toInteger(-1) >= 0);
        QCOMPARE(metrics.value("anomalies").toObject().value("focus_lost").toInt(), 2);
        if (!record.isEmpty())
            QCOMPARE(log.count(record), 1);
        // A reply that cannot be read says nothing about the answers: they wait on disk.
        QCOMPARE(result.value("offlineQueued").toBool(), record == QLatin1String("submissionReplyUnparsable"));

        // Only an accepted submission refreshes the dashboard's list, once.
        if (accepted)
            QVERIFY(QTest::qWaitFor([&] { return !assigned.isEmpty(); }, 10000));
        // Gives any stray list refresh time to reach the server before qcm/assigned requests are
        // counted.
        QTest::qWait(50);
        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("qcm/assigned")), accepted ? 1 : 0);
    }

    // With no meta, no answers, no hash and a zero start time, the header falls back to the
    // session correlation id and the result carries no correlationId. The body sends timeSpent 0
    // and leaves the empty meta fields out rather than sending them blank.
    void emptyMetaUsesTheSessionCorrelationId()
    {
        QSignalSpy submitted(&client(), &NetworkManager::qcmSubmitted);
        client().submitQcmAnswers(QStringLiteral("27"), {}, QString(), 0);
        QVERIFY(QTest::qWaitFor([&] { return !submitted.isEmpty(); }, 10000));
        QCOMPARE(submitted.at(0).at(0).toBool(), true);
        QVERIFY(!submitted.at(0).at(1).toJsonObject().contains("correlationId"));
        const auto sent = m_net.fake->server().requests(QStringLiteral("qcm/27/submit"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).header("X-Correlation-Id"), client().sessionCorrelationId().toUtf8());
        const QJsonObject body = sent.at(0).json().object();
        QCOMPARE(body.value("answers").toObject(), QJsonObject());
        QCOMPARE(body.value("timeSpent").toInt(-1), 0);
        for (const char* key : { "correlationId", "sessionToken", "integrityHash", "examStartTs" })
            QVERIFY2(!body.contains(QLatin1String(key)), key);
    }

    // Each id either holds a character that would alter the path or query once placed in
    // qcm/<id>/submit, or is empty.
    void unsafeIdRefusedWithNothingSent_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("ampersand reaching another endpoint") << "12&endpoint=auth/login";
        QTest::newRow("hash") << "12#x";
        QTest::newRow("plus") << "1+2";
        QTest::newRow("question mark") << "12?endpoint=exam/abort";
        QTest::newRow("slash") << "12/../../auth/refresh";
        QTest::newRow("empty") << "";
    }

    // The refusal is synchronous: qcmSubmitted is counted right after the call with no wait, and
    // no requestSent record is logged; the 50 ms wait then shows nothing reached the server
    // afterwards.
    void unsafeIdRefusedWithNothingSent()
    {
        QFETCH(QString, id);
        LogCapture log;
        QSignalSpy submitted(&client(), &NetworkManager::qcmSubmitted);
        client().submitQcmAnswers(id, { 1 }, QStringLiteral("h"), 0, sampleMeta());
        QCOMPARE(submitted.size(), 1);
        QCOMPARE(submitted.at(0).at(0).toBool(), false);
        const QJsonObject result = submitted.at(0).at(1).toJsonObject();
        QCOMPARE(result.value("message").toString(), QStringLiteral("Identifiant d'examen invalide"));
        QCOMPARE(result.value("correlationId").toString(), QStringLiteral("attempt-corr-1"));
        QCOMPARE(log.count(QStringLiteral("qcmIdRejected")), 1);
        const auto record = log.last(QStringLiteral("qcmIdRejected"));
        QCOMPARE(record.data.value("operation").toString(), QStringLiteral("submit"));
        QCOMPARE(record.correlationId, QStringLiteral("attempt-corr-1"));
        QVERIFY(!log.contains(QStringLiteral("requestSent")));
        QTest::qWait(50);
        QCOMPARE(m_net.fake->server().requests().size(), 0);
        QCOMPARE(m_net.fake->submissions().size(), 0);
    }
};

PELLIX_TEST_MAIN(TestNetworkManagerSubmit)
#include "TestNetworkManagerSubmit.moc"
