/*
 * Tests NetworkManager, the client that builds requests to the exam server's endpoint URL, sends
 * them, and retries failures. ClientUnderTest wraps a client with its config store and a retries
 * member whose recorded delays are read back. LogCapture collects the client's log records, and
 * many checks count events such as requestSent, retryScheduled and retryGiveUp. Transport
 * behaviour comes either from a LoopbackHttpServer, whose route scripts decide per attempt, or
 * from a request interceptor that answers without a server. Every test except the first shortens
 * the time-outs; the first measures the default.
 */
#include "LogCapture.h"
#include "LoopbackHttpServer.h"
#include "NetTestKit.h"
#include "SelfSignedCertificate.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Answers every request with a scripted list of responses, one per attempt (the last repeats).
class ScriptedInterceptor : public NetworkManager::RequestInterceptor
{
public:
    explicit ScriptedInterceptor(QList<NetworkManager::InterceptedResponse> script)
        : m_script(std::move(script))
    {
    }

    // Records each attempt number and returns the scripted response for it. Attempts count from 1,
    // and qMin pins later attempts to the last entry: with a script of two, a third attempt gets
    // index min(3, 2) - 1 = 1. Returning true marks the request as answered, which the tests rely
    // on to run without a server.
    bool intercept(const NetworkManager::RequestContext&, const QString&, int attempt,
        NetworkManager::InterceptedResponse& response) override
    {
        attempts.append(attempt);
        response = m_script.value(qMin(attempt, int(m_script.size())) - 1);
        return true;
    }

    // Attempt numbers in call order, used by interceptorRules to count how many tries were made.
    QList<int> attempts;

private:
    QList<NetworkManager::InterceptedResponse> m_script;
};

// Builds an intercepted response with the given status. Retry-After is added only when a value is
// passed, because the default argument is a null byte array. A non-null value such as " 5 " keeps
// its spaces.
NetworkManager::InterceptedResponse status(int code, const QByteArray& retryAfter = {})
{
    NetworkManager::InterceptedResponse r;
    r.httpStatus = code;
    if (!retryAfter.isNull())
        r.headers.insert("Retry-After", retryAfter);
    return r;
}

// Collects what a request's callbacks saw. A correct run ends with exactly one success or one
// error.
struct Outcome
{
    int successes = 0;
    int errors = 0;
    // Set when a callback receives a null reply, as intercepted responses are delivered.
    bool nullReplySeen = false;
    QByteArray body;
};

// Builds a JSON POST with authentication and the session's correlation id. Its callbacks count
// into outcome, which they hold by reference, so outcome must outlive the request.
NetworkManager::RequestContext postTo(NetworkManager* client, const QString& endpoint, Outcome& outcome)
{
    NetworkManager::RequestContext request;
    request.endpoint = endpoint;
    request.method = QStringLiteral("POST");
    request.correlationId = client->sessionCorrelationId();
    request.request = client->buildRequest(endpoint, request.method, request.correlationId, true, true);
    request.body = "{}";
    request.onSuccess = [client, &outcome](QNetworkReply* reply) {
        ++outcome.successes;
        outcome.nullReplySeen = outcome.nullReplySeen || !reply;
        outcome.body = client->bodyOf(reply);
    };
    request.onError = [&outcome](QNetworkReply* reply) {
        ++outcome.errors;
        outcome.nullReplySeen = outcome.nullReplySeen || !reply;
    };
    return request;
}

// Spins the event loop until done returns true or ms milliseconds pass, 10 s by default.
bool waitFor(const std::function<bool()>& done, int ms = 10000)
{
    return QTest::qWaitFor(done, ms);
}

} // namespace

class TestNetworkManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initQuietTestLogger(); }

    // The default inactivity time-out, which every other test shortens: a server that accepts a
    // request and stays silent fails it after 30 s, not sooner and not minutes later.
    void defaultTransferTimeoutIsThirtySeconds()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.always(QStringLiteral("qcm/assigned"), LoopbackHttpServer::Reply::stalling());
        ClientUnderTest client(server.origin() + QStringLiteral("/index.php"));
        QCOMPARE(client->transferTimeout(), 30000);
        int networkError = -1;
        // The two false flags leave out authentication and the JSON type. maxAttempts of 1 keeps a
        // single attempt, so the elapsed time measures the time-out alone.
        NetworkManager::RequestContext request = client->newRequest(
            QStringLiteral("qcm/assigned"), QStringLiteral("GET"), client->sessionCorrelationId(), false, false);
        request.maxAttempts = 1;
        request.onSuccess = [&networkError](QNetworkReply*) { networkError = 0; };
        request.onError
            = [&client, &networkError](QNetworkReply* reply) { networkError = client->networkErrorOf(reply); };
        QElapsedTimer clock;
        clock.start();
        client->send(request);
        // The 45 s cap is above the accepted window, so even a late time-out still reaches the
        // timing check.
        QVERIFY(QTest::qWaitFor([&] { return networkError >= 0; }, 45000));
        const qint64 waited = clock.elapsed();
        QCOMPARE(networkError, int(QNetworkReply::TimeoutError));
        QVERIFY2(waited >= 29500 && waited < 40000, qPrintable(QString::number(waited)));
    }

    void requestUrlAndHeaders_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("withAuth");
        QTest::addColumn<bool>("json");
        QTest::addColumn<QString>("correlationId");
        QTest::addColumn<QStringList>("headers");
        // Header names are compared as an ordered list, so the client must set them in exactly
        // this order.
        const QString all = QStringLiteral("Content-Type,Accept,Authorization,X-Correlation-Id,X-Client-Version");
        QTest::newRow("everything") << true << true << true << "c-1" << all.split(',');
        // Authorization appears only when auth is wanted and a token is held. Content-Type follows
        // the json flag, and X-Correlation-Id is left out when the id is empty.
        QTest::newRow("auth wanted, no token")
            << false << true << true << "c-1"
            << QStringList { "Content-Type", "Accept", "X-Correlation-Id", "X-Client-Version" };
        QTest::newRow("token held, auth not wanted")
            << true << false << true << "c-1"
            << QStringList { "Content-Type", "Accept", "X-Correlation-Id", "X-Client-Version" };
        QTest::newRow("no JSON type, no correlation id")
            << true << true << false << "" << QStringList { "Accept", "Authorization", "X-Client-Version" };
    }

    void requestUrlAndHeaders()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, withAuth);
        QFETCH(bool, json);
        QFETCH(QString, correlationId);
        QFETCH(QStringList, headers);
        ClientUnderTest client(QStringLiteral("https://exam.example/api/index.php"));
        if (signedIn) {
            NetworkManager::InterceptedResponse ok = status(200);
            ok.body = "{\"token\":\"tok-123\"}";
            // Sign-in runs against the interceptor. The token is readable as soon as
            // authenticate() returns, so the intercepted login completes within the call.
            client->setRequestInterceptor(std::make_shared<ScriptedInterceptor>(QList { ok }));
            client->authenticate(QStringLiteral("a@b.c"), QStringLiteral("pw"));
            QCOMPARE(client->authToken(), QStringLiteral("tok-123"));
        }
        const QNetworkRequest r = client->buildRequest(
            QStringLiteral("qcm/12/questions"), QStringLiteral("GET"), correlationId, withAuth, json);
        // The endpoint goes unchanged into the query item of the configured URL.
        QCOMPARE(r.url().toString(), QStringLiteral("https://exam.example/api/index.php?endpoint=qcm/12/questions"));
        QStringList names;
        for (const QByteArray& n : r.rawHeaderList())
            names.append(QString::fromLatin1(n));
        QCOMPARE(names, headers);
        QCOMPARE(r.rawHeader("Accept"), QByteArray("application/json"));
        QCOMPARE(r.rawHeader("X-Client-Version"), QByteArray("10.4.4"));
        if (headers.contains(QStringLiteral("Authorization")))
            QCOMPARE(r.rawHeader("Authorization"), QByteArray("Bearer tok-123"));
    }

    void correlationIdAndBinding()
    {
        ClientUnderTest client(QStringLiteral("https://one.example/index.php"));
        const QString id = client->sessionCorrelationId();
        QCOMPARE(client->sessionCorrelationId(), id);
        // The id is 36 characters of lowercase hex and dashes, the length of a textual UUID, and
        // repeated calls return the same id.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f-]{36}$")).match(id).hasMatch());

        LogCapture log;
        // Binding the store already in use must not log a URL change.
        client->setConfigManager(client.config.get());
        QVERIFY(!log.contains(QStringLiteral("serverUrlUpdated")));

        ClientUnderTest other(QStringLiteral("https://two.example/index.php"));
        client->setConfigManager(other.config.get());
        QCOMPARE(client->configManager(), other.config.get());
        // Binding another store takes its URL at once.
        const QNetworkRequest before = client->buildRequest(QStringLiteral("auth/me"), {}, {}, false, false);
        QCOMPARE(before.url().host(), QStringLiteral("two.example"));

        // The first store no longer steers the client; the second does.
        emit client.config->serverUrlChanged(QStringLiteral("https://ignored.example/index.php"));
        QCOMPARE(client->buildRequest(QStringLiteral("auth/me"), {}, {}, false, false).url().host(),
            QStringLiteral("two.example"));
        emit other.config->serverUrlChanged(QStringLiteral("https://three.example/index.php"));
        QCOMPARE(log.last(QStringLiteral("serverUrlUpdated")).data.value(QStringLiteral("url")).toString(),
            QStringLiteral("https://three.example/index.php"));
        QCOMPARE(client->buildRequest(QStringLiteral("auth/me"), {}, {}, false, false).url().host(),
            QStringLiteral("three.example"));
        // A request already built keeps its host; later URL changes affect only requests built
        // afterwards.
        QCOMPARE(before.url().host(), QStringLiteral("two.example"));
    }

    // Replies per client attempt (the last repeats): a status, "close" (no reply) or "stall". The
    // server tells attempts apart by the body, which the body factory numbers, because the access
    // manager sometimes sends a request once more by itself when its connection closes before any
    // reply byte.
    void sendingAgainstLoopback_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<bool>("success");
        QTest::newRow("200") << QStringList { "200" } << 1 << true;
        QTest::newRow("404") << QStringList { "404" } << 1 << false;
        QTest::newRow("500") << QStringList { "500" } << 1 << false;
        QTest::newRow("503") << QStringList { "503" } << 1 << false;
        QTest::newRow("closed twice, then 200") << QStringList { "close", "close", "200" } << 3 << true;
        QTest::newRow("always closed") << QStringList { "close" } << 3 << false;
        QTest::newRow("stalled") << QStringList { "stall" } << 3 << false;
        QTest::newRow("stalled once, then 200") << QStringList { "stall", "200" } << 2 << true;
    }

    void sendingAgainstLoopback()
    {
        QFETCH(QStringList, script);
        QFETCH(int, attempts);
        QFETCH(bool, success);
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        // The route reads the attempt number that the body factory wrote. The server's own request
        // count can include resends made by the access manager.
        server.route(QStringLiteral("qcm/assigned"), [script](const LoopbackHttpServer::Request& r) {
            const int attempt = r.json().object().value(QStringLiteral("attempt")).toInt();
            const QString step = script.value(qMin(attempt, int(script.size())) - 1);
            if (step == QLatin1String("close"))
                return LoopbackHttpServer::Reply::closing();
            if (step == QLatin1String("stall"))
                return LoopbackHttpServer::Reply::stalling();
            return LoopbackHttpServer::Reply::json(step.toInt(), QByteArray("{\"n\":1}"));
        });
        ClientUnderTest client(server.origin() + QStringLiteral("/index.php"));
        // With this setting, 300 ms of silence counts as a stalled transfer.
        client->setTransferTimeout(300);
        LogCapture log;
        Outcome outcome;
        NetworkManager::RequestContext request = postTo(client.client.get(), QStringLiteral("qcm/assigned"), outcome);
        // Clearing the fixed body leaves the factory as the only body source.
        request.body.clear();
        request.bodyFactory = [](int attempt, qint64) {
            return QJsonDocument(QJsonObject { { QStringLiteral("attempt"), attempt } }).toJson();
        };
        client->send(request);
        QVERIFY(waitFor([&] { return outcome.successes + outcome.errors > 0; }));
        QTest::qWait(50); // nothing more may arrive
        QCOMPARE(outcome.successes + outcome.errors, 1);
        QCOMPARE(outcome.successes == 1, success);
        QVERIFY(!outcome.nullReplySeen);
        // requestSent is logged once per client attempt, so it matches the script. The server
        // count may be higher because of resends.
        QCOMPARE(log.count(QStringLiteral("requestSent")), attempts);
        QVERIFY(server.requestCount(QStringLiteral("qcm/assigned")) >= attempts);
        // There is one delay per retry. The first lies in [500, 750) ms and later ones in [1000,
        // 1250) ms, so three attempts give two delays of about 500 and 1000 ms.
        QCOMPARE(client.retries->delays.size(), attempts - 1);
        for (int i = 0; i < client.retries->delays.size(); ++i) {
            const int low = i == 0 ? 500 : 1000;
            QVERIFY(client.retries->delays.at(i) >= low && client.retries->delays.at(i) < low + 250);
        }
        if (success) {
            QCOMPARE(outcome.body, QByteArray("{\"n\":1}"));
            QCOMPARE(log.last(QStringLiteral("responseReceived")).data.value(QStringLiteral("status")).toString(),
                QStringLiteral("ok"));
        } else {
            const auto giveUp = log.last(QStringLiteral("retryGiveUp"));
            QCOMPARE(giveUp.data.value(QStringLiteral("attempts")).toInt(), attempts);
            QCOMPARE(log.count(QStringLiteral("retryGiveUp")), 1);
            // A last attempt that stalled is given up with the client's French transfer time-out
            // text.
            if (script.constLast() == QLatin1String("stall"))
                QCOMPARE(giveUp.data.value(QStringLiteral("networkError")).toString(),
                    QStringLiteral("délai de transfert dépassé"));
            // On failure after retries, the last responseReceived record carries the retry count,
            // attempts - 1.
            if (attempts > 1)
                QCOMPARE(log.last(QStringLiteral("responseReceived")).data.value(QStringLiteral("retries")).toInt(),
                    attempts - 1);
        }
    }

    // A reply that drips a byte every 10 ms is never silent for long: only the deadline on the
    // whole transfer ends it, as a network time-out that is retried and then given up.
    void drippingReplyMeetsTheDeadline_data()
    {
        QTest::addColumn<bool>("dripsEveryTime");
        QTest::addColumn<int>("attempts");
        QTest::newRow("drips on every attempt") << true << 3;
        QTest::newRow("drips once, then answers") << false << 2;
    }

    void drippingReplyMeetsTheDeadline()
    {
        QFETCH(bool, dripsEveryTime);
        QFETCH(int, attempts);
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        // Forty seconds of reply at this pace.
        const LoopbackHttpServer::Reply drip
            = LoopbackHttpServer::Reply::dripping("{\"pad\":\"" + QByteArray(4000, 'x') + "\"}", 10);
        server.route(
            QStringLiteral("qcm/assigned"), [&server, drip, dripsEveryTime](const LoopbackHttpServer::Request&) {
                // requestCount already includes the request being answered, so == 1 selects only
                // the first one. With dripsEveryTime false, every later request gets the 200
                // answer.
                return dripsEveryTime || server.requestCount(QStringLiteral("qcm/assigned")) == 1
                    ? drip
                    : LoopbackHttpServer::Reply::json(200, QByteArray("{\"n\":1}"));
            });
        ClientUnderTest client(server.origin() + QStringLiteral("/index.php"));
        // A silence limit out of reach, so that the deadline alone can end a transfer.
        client->setTransferTimeout(20000);
        // A 500 ms floor, far below the 40 s of dripping, lets the deadline end each dripping
        // attempt.
        client->setTransferDeadlineFloor(500);
        LogCapture log;
        Outcome outcome;
        client->send(postTo(client.client.get(), QStringLiteral("qcm/assigned"), outcome));
        QVERIFY(waitFor([&] { return outcome.successes + outcome.errors > 0; }));
        QCOMPARE(outcome.successes == 1, !dripsEveryTime);
        QCOMPARE(log.count(QStringLiteral("requestSent")), attempts);
        // Even when the second attempt succeeds, a retry was scheduled after the first, and it is
        // logged with the deadline text.
        const auto retry = log.last(QStringLiteral("retryScheduled"));
        QCOMPARE(retry.data.value(QStringLiteral("networkError")).toString(),
            QStringLiteral("durée maximale de transfert dépassée"));
        if (dripsEveryTime) {
            QCOMPARE(log.last(QStringLiteral("retryGiveUp")).data.value(QStringLiteral("networkError")).toString(),
                QStringLiteral("durée maximale de transfert dépassée"));
        } else {
            QCOMPARE(outcome.body, QByteArray("{\"n\":1}"));
        }
    }

    // The request's body earns its time on the slow line too: an exchange that lasts past the
    // floor but well within what its body adds succeeds. Scaled down: a floor of 500 ms, a slow
    // line of 16 KiB/s and a body of 128 KiB allow 8.5 s; the server answers 2 s after it has read
    // the request, four times the floor.
    void largeBodyEarnsItsTime()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        LoopbackHttpServer::Reply late = LoopbackHttpServer::Reply::json(200, QByteArray("{\"success\":true}"));
        late.delayMs = 2000;
        server.always(QStringLiteral("qcm/12/submit"), late);
        ClientUnderTest client(server.origin() + QStringLiteral("/index.php"));
        client->setTransferDeadlineFloor(500);
        // At 16384 bytes/s, the 131072-byte pad plus its wrapper earns about 8 s on top of the 500
        // ms floor.
        client->setTransferDeadlineRate(16 * 1024);
        LogCapture log;
        Outcome outcome;
        NetworkManager::RequestContext request = postTo(client.client.get(), QStringLiteral("qcm/12/submit"), outcome);
        request.body = "{\"pad\":\"" + QByteArray(128 * 1024, 'x') + "\"}";
        client->send(request);
        QVERIFY(waitFor([&] { return outcome.successes + outcome.errors > 0; }, 30000));
        // Any retry would mean a deadline cut the exchange; its error text is printed in that
        // case.
        QVERIFY2(!log.contains(QStringLiteral("retryScheduled")),
            qPrintable(
                log.last(QStringLiteral("retryScheduled")).data.value(QStringLiteral("networkError")).toString()));
        QCOMPARE(outcome.successes, 1);
        const auto sent = server.requests(QStringLiteral("qcm/12/submit"));
        // Exactly one request arrived, with the whole body intact.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).body, request.body);
    }

    void retryBodiesComeFromTheFactory()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        // The first attempt lasts at least 150 ms before the server drops it: that latency must
        // reach the second attempt's body.
        server.route(QStringLiteral("qcm/12/submit"), [](const LoopbackHttpServer::Request& r) {
            if (r.json().object().value(QStringLiteral("attempt")).toInt() >= 2)
                return LoopbackHttpServer::Reply::json(200, QByteArray("{\"success\":true}"));
            LoopbackHttpServer::Reply slowClose = LoopbackHttpServer::Reply::closing();
            slowClose.delayMs = 150;
            return slowClose;
        });
        ClientUnderTest client(server.origin() + QStringLiteral("/index.php"));
        Outcome outcome;
        NetworkManager::RequestContext request = postTo(client.client.get(), QStringLiteral("qcm/12/submit"), outcome);
        request.body.clear();
        QList<QPair<int, qint64>> calls;
        request.bodyFactory = [&calls](int attempt, qint64 lastLatency) {
            calls.append({ attempt, lastLatency });
            return QJsonDocument(QJsonObject { { QStringLiteral("attempt"), attempt } }).toJson();
        };
        client->send(request);
        QVERIFY(waitFor([&] { return outcome.successes + outcome.errors > 0; }));
        QCOMPARE(outcome.successes, 1);
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.at(0).first, 1);
        // The first body is built with a lastLatency of 0, since no attempt preceded it.
        QCOMPARE(calls.at(0).second, 0);
        QCOMPARE(calls.at(1).first, 2);
        // The second body receives the first attempt's latency, which is at least the 150 ms the
        // server waited before closing.
        QVERIFY2(calls.at(1).second >= 150, qPrintable(QString::number(calls.at(1).second)));
        const auto requests = server.requests(QStringLiteral("qcm/12/submit"));
        QCOMPARE(requests.constLast().json().object().value(QStringLiteral("attempt")).toInt(), 2);
        // The server lists requests in arrival order, so the first recorded body is attempt 1.
        QCOMPARE(requests.constFirst().json().object().value(QStringLiteral("attempt")).toInt(), 1);
    }

    // Rules only an interceptor can reach (a non-2xx status without a network error), read on the
    // delays of the "retryScheduled" records.
    void interceptorRules_data()
    {
        QTest::addColumn<QList<NetworkManager::InterceptedResponse>>("script");
        QTest::addColumn<QList<int>>("minDelays");
        QTest::addColumn<bool>("success");
        // minDelays gives the lower bound of each retryScheduled delay, checked with 250 ms of
        // slack. After a 408 or 503, the first retry waits under 250 ms and the second at least
        // 500 ms.
        QTest::newRow("408, 408, 200") << QList { status(408), status(408), status(200) } << QList<int> { 0, 500 }
                                       << true;
        QTest::newRow("503 three times") << QList { status(503) } << QList<int> { 0, 500 } << false;
        // 501 fails at once, with no retry.
        QTest::newRow("501 at once") << QList { status(501) } << QList<int> {} << false;
        // A 429 without Retry-After waits at least 2 s before its second retry instead of 500 ms.
        QTest::newRow("429, 429, 200") << QList { status(429), status(429), status(200) } << QList<int> { 0, 2000 }
                                       << true;
        // Retry-After " 5 " is read as 5 seconds despite the spaces, giving a 5000 ms delay.
        QTest::newRow("429 Retry-After 5") << QList { status(429, " 5 "), status(200) } << QList<int> { 5000 } << true;
        // A 40 s Retry-After is refused outright, so there is no retry and the 429 is the failure.
        QTest::newRow("429 Retry-After 40 is over the budget") << QList { status(429, "40") } << QList<int> {} << false;
        // Waits draw on one budget: 30 s fits, but a further 25 s after it does not, so the second
        // 429 ends the request.
        QTest::newRow("429 Retry-After 30 fits, 25 then does not")
            << QList { status(429, "30"), status(429, "25") } << QList<int> { 30000 } << false;
        // A network error fails the request even with status 200, and that failure is not retried.
        QTest::newRow("200 with a network error") << QList { [] {
            auto r = status(200);
            r.networkError = 99;
            return r;
        }() } << QList<int> {} << false;
    }

    void interceptorRules()
    {
        QFETCH(QList<NetworkManager::InterceptedResponse>, script);
        QFETCH(QList<int>, minDelays);
        QFETCH(bool, success);
        ClientUnderTest client(QStringLiteral("https://exam.example/index.php"));
        auto interceptor = std::make_shared<ScriptedInterceptor>(script);
        client->setRequestInterceptor(interceptor);
        LogCapture log;
        Outcome outcome;
        // There is no wait here. The whole intercepted sequence, retries included, has finished
        // when send() returns. Its delays are logged with simulated set instead of being waited
        // out.
        client->send(postTo(client.client.get(), QStringLiteral("exam/start"), outcome));
        QCOMPARE(outcome.successes + outcome.errors, 1);
        QCOMPARE(outcome.successes == 1, success);
        QVERIFY(outcome.nullReplySeen);
        QList<int> delays;
        for (const auto& r : log.records()) {
            if (r.event == QLatin1String("retryScheduled")) {
                delays.append(r.data.value(QStringLiteral("delayMs")).toInt());
                QCOMPARE(r.data.value(QStringLiteral("simulated")).toBool(), true);
            }
        }
        QCOMPARE(delays.size(), minDelays.size());
        for (int i = 0; i < delays.size(); ++i)
            QVERIFY2(delays.at(i) >= minDelays.at(i) && delays.at(i) < minDelays.at(i) + 250,
                qPrintable(QString::number(delays.at(i))));
        // The interceptor is called once per attempt, so one more time than there were retries.
        QCOMPARE(interceptor->attempts.size(), minDelays.size() + 1);
        if (!success)
            QCOMPARE(log.last(QStringLiteral("retryGiveUp")).data.value(QStringLiteral("attempts")).toInt(),
                minDelays.size() + 1);
    }

    void clearTextRemoteServerIsRefused()
    {
        ClientUnderTest client(QStringLiteral("http://exam.example/index.php"));
        LogCapture log;
        Outcome outcome;
        client->send(postTo(client.client.get(), QStringLiteral("auth/login"), outcome));
        // Like every other outcome, the refusal arrives after send() has returned.
        QCOMPARE(outcome.errors, 0);
        // The refusal is logged within send(), before the error callback runs.
        QCOMPARE(log.count(QStringLiteral("insecureServerUrlRefused")), 1);
        QVERIFY(waitFor([&] { return outcome.errors > 0; }));
        QCOMPARE(outcome.errors, 1);
        QCOMPARE(outcome.successes, 0);
        // No requestSent record appears, so nothing went over the wire.
        QCOMPARE(log.count(QStringLiteral("requestSent")), 0);
        const auto refused = log.last(QStringLiteral("insecureServerUrlRefused"));
        QCOMPARE(refused.level, JsonLogger::Error);
        // The refusal is logged at error level and names the refused host.
        QCOMPARE(refused.data.value(QStringLiteral("host")).toString(), QStringLiteral("exam.example"));

        // authenticate() on the same cleartext URL fails through authFailed, also after the call
        // returns, with a message that mentions https.
        QSignalSpy failed(client.client.get(), &NetworkManager::authFailed);
        client->authenticate(QStringLiteral("a@b.c"), QStringLiteral("secret"));
        QCOMPARE(failed.size(), 0);
        QVERIFY(failed.wait(5000));
        QCOMPARE(failed.size(), 1);
        QVERIFY(failed.at(0).at(0).toString().contains(QStringLiteral("https")));
    }

    // A refused request started from inside an intercepted callback must not read the
    // intercepted response as its own, even when its refusal is delivered inside that callback.
    void refusalInsideAnInterceptedCallback()
    {
        ClientUnderTest client(QStringLiteral("https://exam.example/index.php"));
        NetworkManager::InterceptedResponse outer;
        outer.httpStatus = 201;
        outer.body = "outer body";
        client->setRequestInterceptor(std::make_shared<ScriptedInterceptor>(QList { outer }));

        bool nestedDone = false;
        bool nestedSawReply = true;
        QByteArray nestedBody = "(unset)";
        int nestedStatus = -1;
        NetworkManager* nm = client.client.get();
        Outcome outcome;
        Outcome nestedOutcome;
        NetworkManager::RequestContext request = postTo(nm, QStringLiteral("app/version"), outcome);
        // The outer request is answered by the interceptor with 201, and its success callback
        // starts the nested request.
        request.onSuccess = [&, nm](QNetworkReply*) {
            NetworkManager::RequestContext nested = postTo(nm, QStringLiteral("auth/me"), nestedOutcome);
            // An http URL on a non-local host makes the nested request one that the client
            // refuses.
            nested.request.setUrl(QUrl(QStringLiteral("http://exam.example/index.php?endpoint=auth/me")));
            nested.onError = [&, nm](QNetworkReply* reply) {
                nestedSawReply = reply != nullptr;
                nestedBody = nm->bodyOf(reply);
                nestedStatus = nm->httpStatusOf(reply);
                nestedDone = true;
            };
            nm->send(nested);
            // A nested event loop (a modal dialog, a wait) lets the refusal in while this
            // callback still runs.
            QVERIFY(waitFor([&] { return nestedDone; }, 5000));
            ++outcome.successes;
        };
        client->send(request);
        QCOMPARE(outcome.successes, 1);
        QVERIFY(nestedDone);
        // The nested error callback gets a null reply, an empty body and status 0, not the outer
        // 201 and "outer body".
        QVERIFY(!nestedSawReply);
        QCOMPARE(nestedBody, QByteArray());
        QCOMPARE(nestedStatus, 0);
    }

    void tlsWithTrustedCertificate()
    {
        QTemporaryDir dir;
        const SelfSignedCertificate cert = SelfSignedCertificate::make(dir.path());
        QVERIFY2(cert.isValid(), qPrintable(cert.errorText()));
        LoopbackHttpServer server;
        QVERIFY(server.listenTls(cert.certificate(), cert.key()));
        server.always(QStringLiteral("app/version"),
            LoopbackHttpServer::Reply::json(200, QByteArray("{\"status\":\"supported\"}")));
        ClientUnderTest client(server.origin() + QStringLiteral("/index.php"));
        Outcome outcome;
        NetworkManager::RequestContext request = postTo(client.client.get(), QStringLiteral("app/version"), outcome);
        // The method is switched after postTo built the context, and the server must record it as
        // GET.
        request.method = QStringLiteral("GET");
        // This configuration trusts the freshly made certificate, so the client's handshake
        // succeeds.
        request.request.setSslConfiguration(cert.trustingConfiguration());
        client->send(request);
        QVERIFY(waitFor([&] { return outcome.successes + outcome.errors > 0; }));
        QCOMPARE(outcome.successes, 1);
        QCOMPARE(outcome.body, QByteArray("{\"status\":\"supported\"}"));
        QCOMPARE(server.requests().constFirst().method, QByteArray("GET"));
        // The client's version header reaches the server over TLS as well.
        QCOMPARE(server.requests().constFirst().header("X-Client-Version"), QByteArray("10.4.4"));
    }
};

PELLIX_TEST_MAIN(TestNetworkManager)
#include "TestNetworkManager.moc"
