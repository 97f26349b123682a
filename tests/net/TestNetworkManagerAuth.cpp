/*
 * Qt Test suite that drives a NetworkManager client through sign-in, token refresh and user-data
 * fetches against a loopback fake exam server, then checks the emitted signals, the stored token
 * and proctoring key, the requests the server saw, and the log. Before each test or data row, init
 * makes the shared server listen, and cleanup resets it afterwards. Each test builds its own
 * ClientUnderTest bound to the server's base URL, installs canned replies with override or
 * enqueue, and waits on signal spies or log records. The secrets placed in replies, and the
 * password sent, must never appear in the log file.
 */
#include "FakeExamServer.h"
#include "LogCapture.h"
#include "NetTestKit.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Request interceptor that hands back the same stored response on every call, so the client gets a
// reply without the loopback server seeing any request, as the check that the request list is
// empty confirms.
class AnswerOnce : public NetworkManager::RequestInterceptor
{
public:
    explicit AnswerOnce(NetworkManager::InterceptedResponse r)
        : m_response(std::move(r))
    {
    }
    // Ignores the request context, endpoint and int argument, copies the stored response into out
    // and returns true; the tests rely on true meaning the reply was supplied here in place of a
    // network call.
    bool intercept(
        const NetworkManager::RequestContext&, const QString&, int, NetworkManager::InterceptedResponse& out) override
    {
        out = m_response;
        return true;
    }

private:
    NetworkManager::InterceptedResponse m_response;
};

// Reads the whole log file. If the file can't be opened, the result is empty: the checks that no
// secret appears then pass trivially, but the check that "authRawResponse" appears fails for any
// 200 row.
QByteArray logFileText()
{
    QFile f(TestEnvironment::logFilePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestNetworkManagerAuth : public QObject
{
    Q_OBJECT

private:
    SignedInClient m_net; // the server only: each test binds its own clients

    // Builds a canned loopback reply with a single Content-Type header, JSON unless the caller
    // says otherwise; the body is sent exactly as given.
    static LoopbackHttpServer::Reply reply(
        int status, const QByteArray& body, const QByteArray& type = "application/json")
    {
        LoopbackHttpServer::Reply r;
        r.status = status;
        r.body = body;
        r.headers.append(qMakePair(QByteArray("Content-Type"), type));
        return r;
    }

private slots:
    void initTestCase() { initQuietTestLogger(); }

    // Runs before every test function and every data row, so a server that can't listen fails that
    // row at once instead of leaving the client to time out.
    void init() { QVERIFY(m_net.listen()); }

    // Runs after every row; the per-row request counts compared in the tests, such as exactly 1
    // for auth/login, assume each row starts from the state that reset leaves.
    void cleanup() { m_net.reset(); }

    // The secrets are "SECRET-TOKEN" and "SECRET-KEY"; neither may ever reach the log file.
    void signInReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("keySet");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("serverRequests");
        // Message the client is expected to report whenever a 200 reply yields no usable string
        // token.
        const QString invalid = QStringLiteral("Réponse serveur invalide");
        QTest::newRow("clean JSON") << 200
                                    << QByteArray("{\"token\":\"SECRET-TOKEN\",\"proctoring_key\":\"SECRET-KEY\"}")
                                    << QByteArray("application/json") << "SECRET-TOKEN" << true << "" << 1;
        // The next three rows cover the fallbacks: token and key nested under "data", JSON after
        // an HTML warning prefix, and a token found only by scanning the raw text.
        QTest::newRow("token and key under data")
            << 200 << QByteArray("{\"data\":{\"token\":\"SECRET-TOKEN\",\"proctoring_key\":\"SECRET-KEY\"}}")
            << QByteArray("application/json") << "SECRET-TOKEN" << true << "" << 1;
        QTest::newRow("access_token, no key") << 200 << QByteArray("{\"access_token\":\"SECRET-TOKEN\"}")
                                              << QByteArray("application/json") << "SECRET-TOKEN" << false << "" << 1;
        QTest::newRow("JSON inside an HTML warning")
            << 200
            << QByteArray(
                   "<br><b>Warning</b>: x in y.php<br>\n{\"token\":\"SECRET-TOKEN\",\"proctoring_key\":\"SECRET-KEY\"}")
            << QByteArray("text/html") << "SECRET-TOKEN" << true << "" << 1;
        // SECRET-KEY is in this body, yet keySet is false: only the token is expected to be
        // recovered by the raw scan.
        QTest::newRow("token only found by the raw scan")
            << 200 << QByteArray("token=\"token\": \"SECRET-TOKEN\" proctoring_key=SECRET-KEY")
            << QByteArray("text/plain") << "SECRET-TOKEN" << false << "" << 1;
        QTest::newRow("no token") << 200 << QByteArray("{\"success\":true,\"proctoring_key\":\"SECRET-KEY\"}")
                                  << QByteArray("application/json") << "" << false << invalid << 1;
        // A number under "token" is not accepted, and "refreshToken" is not taken in its place, so
        // the row fails as invalid.
        QTest::newRow("numeric token") << 200 << QByteArray("{\"token\":424242,\"refreshToken\":\"SECRET-TOKEN\"}")
                                       << QByteArray("application/json") << "" << false << invalid << 1;
        QTest::newRow("empty body") << 200 << QByteArray() << QByteArray("application/json") << "" << false << invalid
                                    << 1;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>Maintenance SECRET-KEY</html>") << QByteArray("text/html")
                                  << "" << false << invalid << 1;
        QTest::newRow("array") << 200 << QByteArray("[\"SECRET-TOKEN\"]") << QByteArray("application/json") << ""
                               << false << invalid << 1;
        QTest::newRow("data of the wrong type") << 200 << QByteArray("{\"data\":[\"SECRET-TOKEN\"]}")
                                                << QByteArray("application/json") << "" << false << invalid << 1;
        // The body stops inside the token string; the log check for "SECRET-TOK" ensures that even
        // this partial secret is not written to the log.
        QTest::newRow("JSON cut short") << 200 << QByteArray("{\"token\":\"SECRET-TOK")
                                        << QByteArray("application/json") << "" << false << invalid << 1;
        // Non-200 statuses fail with "Erreur serveur (code)" whatever the body says, and they are
        // not expected to log authTokenMissing.
        QTest::newRow("401") << 401 << QByteArray("{\"message\":\"Identifiants invalides\"}")
                             << QByteArray("application/json") << "" << false << "Erreur serveur (401)" << 1;
        // A request count of 1 means a 500 on sign-in is reported as-is and never sent again.
        QTest::newRow("500 is not retried from the network")
            << 500 << QByteArray("{}") << QByteArray("application/json") << "" << false << "Erreur serveur (500)" << 1;
    }

    void signInReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, token);
        QFETCH(bool, keySet);
        QFETCH(QString, failure);
        QFETCH(int, serverRequests);
        // Every auth/login request in this row gets the row's reply; other endpoints keep the fake
        // server's default behaviour.
        m_net.fake->override(QStringLiteral("auth/login"), reply(status, body, contentType));
        ClientUnderTest client(m_net.fake->baseUrl());
        LogCapture log;
        QSignalSpy success(client.client.get(), &NetworkManager::authSuccess);
        QSignalSpy login(client.client.get(), &NetworkManager::loginSuccess);
        QSignalSpy failed(client.client.get(), &NetworkManager::authFailed);
        QSignalSpy loginError(client.client.get(), &NetworkManager::loginError);
        client->authenticate(FakeExamServer::demoEmail(), QStringLiteral("SECRET-PASSWORD"));
        // Waits up to 10 s for either final signal, then waits another 20 ms so that a late
        // duplicate signal would still be counted by the exact size checks below.
        QVERIFY(QTest::qWaitFor([&] { return success.size() + failed.size() > 0; }, 10000));
        QTest::qWait(20);

        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("auth/login")), serverRequests);
        // The sign-in is the first request the server saw in this row; it must carry the password
        // as JSON, with no Authorization header.
        const auto sent = m_net.fake->server().requests().constFirst();
        QCOMPARE(sent.json().object().value(QStringLiteral("password")).toString(), QStringLiteral("SECRET-PASSWORD"));
        QVERIFY(!sent.hasHeader("Authorization"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
        // An empty expected token marks a failure row: authFailed and loginError must carry the
        // same message, and no refresh timer may exist.
        if (token.isEmpty()) {
            QCOMPARE(success.size(), 0);
            QCOMPARE(failed.size(), 1);
            QCOMPARE(failed.at(0).at(0).toString(), failure);
            QCOMPARE(loginError.at(0).at(0).toString(), failure);
            QVERIFY(client->authToken().isEmpty());
            QVERIFY(!client->refreshTimer());
        } else {
            QCOMPARE(failed.size(), 0);
            QCOMPARE(success.size(), 1);
            QCOMPARE(login.size(), 1);
            QCOMPARE(success.at(0).at(0).toString(), token);
            QCOMPARE(client->authToken(), token);
            QVERIFY(client->refreshTimer() && client->refreshTimer()->isActive());
        }
        // The key is stored only when the reply held a readable proctoring_key; the "no token" row
        // has a key but still expects none stored, because the sign-in failed.
        QCOMPARE(client.config->proctoringKey(), keySet ? QStringLiteral("SECRET-KEY") : QString());
        // For example, the "empty body" row (200, failure set) must log authTokenMissing exactly
        // once, while the "401" row skips this check.
        if (!failure.isEmpty() && status == 200)
            QCOMPARE(log.count(QStringLiteral("authTokenMissing")), 1);

        const QByteArray text = logFileText();
        // For 200 replies the raw response must be logged, and the lines that follow require that
        // none of the secrets appear anywhere in that log text.
        QVERIFY(text.contains("authRawResponse") || status != 200);
        QVERIFY(!text.contains("SECRET-TOKEN"));
        QVERIFY(!text.contains("SECRET-KEY"));
        QVERIFY(!text.contains("SECRET-TOK"));
        QVERIFY(!text.contains("SECRET-PASSWORD"));
    }

    void badTransfers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("failurePrefix");
        QTest::addColumn<int>("attempts");
        // The "cut" and "stall" rows are expected to be sent 3 times before giving up. The "huge"
        // reply is sent only once: exceeding the size limit is not retried.
        QTest::newRow("reply cut short by the server") << "cut"
                                                       << "Erreur réseau : " << 3;
        QTest::newRow("enormous reply") << "huge"
                                        << "Erreur réseau : réponse trop volumineuse" << 1;
        QTest::newRow("server that stalls") << "stall"
                                            << "Erreur réseau : délai de transfert dépassé" << 3;
    }

    void badTransfers()
    {
        QFETCH(QString, kind);
        QFETCH(QString, failurePrefix);
        QFETCH(int, attempts);
        LoopbackHttpServer::Reply r;
        if (kind == QLatin1String("cut")) {
            r = reply(200, "{\"token\":\"SECRET-TOKEN\"");
            // The declared length of 4000 is larger than the bytes actually sent, so the client
            // sees the connection end before the reply is complete.
            r.declaredLength = 4000;
        } else if (kind == QLatin1String("huge")) {
            r = reply(200,
                "{\"token\":\"SECRET-TOKEN\",\"pad\":\"" + QByteArray(NetworkManager::kMaxReplyBytes + 1024, 'x')
                    + "\"}");
        } else {
            r = LoopbackHttpServer::Reply::stalling();
        }
        m_net.fake->override(QStringLiteral("auth/login"), r);
        ClientUnderTest client(m_net.fake->baseUrl());
        // Short only where the server stalls: the fake server writes the enormous reply on this
        // thread, which under load can take longer than a short time-out, and a time-out is retried.
        if (kind == QLatin1String("stall"))
            client->setTransferTimeout(300);
        LogCapture log;
        QSignalSpy success(client.client.get(), &NetworkManager::authSuccess);
        QSignalSpy failed(client.client.get(), &NetworkManager::authFailed);
        client->authenticate(FakeExamServer::demoEmail(), FakeExamServer::demoPassword());
        QVERIFY(QTest::qWaitFor([&] { return success.size() + failed.size() > 0; }, 20000));
        QTest::qWait(20);
        QCOMPARE(success.size(), 0);
        QCOMPARE(failed.size(), 1);
        // The message is checked only by prefix, because the "cut" error text ends with the
        // network layer's own wording; on a mismatch, the full message is printed.
        QVERIFY2(failed.at(0).at(0).toString().startsWith(failurePrefix), qPrintable(failed.at(0).at(0).toString()));
        // One requestSent record per attempt, and exactly one retryGiveUp record whether the row
        // was retried or not.
        QCOMPARE(log.count(QStringLiteral("requestSent")), attempts);
        QCOMPARE(log.count(QStringLiteral("retryGiveUp")), 1);
        QVERIFY(client->authToken().isEmpty());
    }

    // An interceptor answers sign-in synchronously: both the success and failure signals are
    // counted right after authenticate returns, without waiting.
    void interceptedSignInReadsTheInterceptedBody()
    {
        ClientUnderTest client(m_net.fake->baseUrl());
        NetworkManager::InterceptedResponse r;
        // The token sits under "data" as access_token, one of the nested forms the network sign-in
        // also accepts.
        r.body = "{\"data\":{\"access_token\":\"from-interceptor\",\"proctoring_key\":\"k\"}}";
        client->setRequestInterceptor(std::make_shared<AnswerOnce>(r));
        QSignalSpy success(client.client.get(), &NetworkManager::authSuccess);
        client->authenticate(QStringLiteral("a@b.c"), QStringLiteral("pw"));
        QCOMPARE(success.size(), 1);
        QCOMPARE(client->authToken(), QStringLiteral("from-interceptor"));
        QCOMPARE(client.config->proctoringKey(), QStringLiteral("k"));
        QCOMPARE(m_net.fake->server().requests().size(), 0);

        NetworkManager::InterceptedResponse refused;
        // The status is set with no body, and it is enough on its own to produce the server-error
        // message for 403.
        refused.httpStatus = 403;
        client->setRequestInterceptor(std::make_shared<AnswerOnce>(refused));
        QSignalSpy failed(client.client.get(), &NetworkManager::authFailed);
        client->authenticate(QStringLiteral("a@b.c"), QStringLiteral("pw"));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Erreur serveur (403)"));
    }

    void tokenRefresh()
    {
        ClientUnderTest client(m_net.fake->baseUrl());
        LogCapture log;
        // Without a token: nothing armed, nothing sent.
        client->armTokenRefresh();
        QVERIFY(!client->refreshTimer());
        client->refreshAuthToken();
        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("auth/refresh")), 0);

        QSignalSpy success(client.client.get(), &NetworkManager::authSuccess);
        client->authenticate(FakeExamServer::demoEmail(), FakeExamServer::demoPassword());
        QVERIFY(success.wait(5000));
        QTimer* timer = client->refreshTimer();
        QVERIFY(timer && timer->isActive());
        // 2700000 ms is 45 minutes; the timer repeats and is very coarse, and the same interval is
        // written to the tokenRefreshArmed log record.
        QCOMPARE(timer->interval(), 2700000);
        QCOMPARE(timer->timerType(), Qt::VeryCoarseTimer);
        QVERIFY(!timer->isSingleShot());
        QCOMPARE(
            log.last(QStringLiteral("tokenRefreshArmed")).data.value(QStringLiteral("intervalMs")).toInt(), 2700000);
        const QString first = client->authToken();

        // One refresh at a time: the second tick while the first is in flight sends nothing.
        LoopbackHttpServer::Reply slow;
        // The 150 ms delay keeps the first refresh in flight, so the second refreshAuthToken call
        // finds it busy; only one auth/refresh request arrives.
        slow.delayMs = 150;
        slow.status = 200;
        slow.body = "{\"token\":\"tok-refreshed\"}";
        m_net.fake->server().enqueue(QStringLiteral("auth/refresh"), slow);
        client->refreshAuthToken();
        QVERIFY(client->isRefreshInFlight());
        client->refreshAuthToken();
        QVERIFY(QTest::qWaitFor([&] { return !client->isRefreshInFlight(); }, 5000));
        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("auth/refresh")), 1);
        QCOMPARE(client->authToken(), QStringLiteral("tok-refreshed"));
        const auto refresh = m_net.fake->server().requests(QStringLiteral("auth/refresh")).constFirst();
        // The refresh posts an empty JSON object and authorises with the token from sign-in, not
        // the refreshed one.
        QCOMPARE(refresh.body, QByteArray("{}"));
        QCOMPARE(refresh.header("Authorization"), "Bearer " + first.toUtf8());

        // A refused or empty refresh keeps the token.
        m_net.fake->server().enqueue(QStringLiteral("auth/refresh"), reply(401, "{}"));
        client->refreshAuthToken();
        QVERIFY(QTest::qWaitFor([&] { return !client->isRefreshInFlight(); }, 5000));
        // The refused refresh is logged with its HTTP code; the next reply's numeric token is
        // logged as empty.
        QCOMPARE(log.last(QStringLiteral("tokenRefreshFailed")).data.value(QStringLiteral("httpCode")).toInt(), 401);
        m_net.fake->server().enqueue(QStringLiteral("auth/refresh"), reply(200, "{\"token\":42}"));
        client->refreshAuthToken();
        QVERIFY(QTest::qWaitFor([&] { return !client->isRefreshInFlight(); }, 5000));
        QVERIFY(log.contains(QStringLiteral("tokenRefreshEmpty")));
        // Neither failure replaces the token, and the repeating timer stays active for the next
        // tick.
        QCOMPARE(client->authToken(), QStringLiteral("tok-refreshed"));
        QVERIFY(timer->isActive());
    }

    void userData_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("tokens"); // -1: no signal at all
        QTest::addColumn<bool>("userObject");
        QTest::newRow("whole number") << QByteArray("{\"data\":{\"user\":{\"tokens\":12,\"name\":\"A\"}}}") << 12
                                      << true;
        // Rows with a tokens value that is not a whole number within int range expect 0 tokens,
        // while the user object itself is still delivered.
        QTest::newRow("fraction") << QByteArray("{\"data\":{\"user\":{\"tokens\":12.5}}}") << 0 << true;
        QTest::newRow("text") << QByteArray("{\"data\":{\"user\":{\"tokens\":\"12\"}}}") << 0 << true;
        QTest::newRow("out of int range") << QByteArray("{\"data\":{\"user\":{\"tokens\":5000000000}}}") << 0 << true;
        // Boundary pair: 2147483647 is passed through, but 2147483648, one above int max, gives 0.
        QTest::newRow("int max") << QByteArray("{\"data\":{\"user\":{\"tokens\":2147483647}}}") << 2147483647 << true;
        QTest::newRow("just above int max") << QByteArray("{\"data\":{\"user\":{\"tokens\":2147483648}}}") << 0 << true;
        // Far beyond any integer type: no conversion may be tried before the range test.
        QTest::newRow("1e300") << QByteArray("{\"data\":{\"user\":{\"tokens\":1e300}}}") << 0 << true;
        QTest::newRow("-1e300") << QByteArray("{\"data\":{\"user\":{\"tokens\":-1e300}}}") << 0 << true;
        // -0 parses as a double equal to zero and must come out as 0.
        QTest::newRow("negative zero") << QByteArray("{\"data\":{\"user\":{\"tokens\":-0}}}") << 0 << true;
        // The JSON parser refuses what would be an infinity or a NaN: the reply is unreadable.
        QTest::newRow("beyond double range") << QByteArray("{\"data\":{\"user\":{\"tokens\":1e400}}}") << 0 << false;
        QTest::newRow("NaN literal") << QByteArray("{\"data\":{\"user\":{\"tokens\":NaN}}}") << 0 << false;
        QTest::newRow("not JSON") << QByteArray("oops") << 0 << false;
        // With a tokens count of -1, neither userDataReady nor userInfoReady may fire, because no
        // user object can be found.
        QTest::newRow("user is an array") << QByteArray("{\"data\":{\"user\":[]}}") << -1 << false;
        QTest::newRow("data is text") << QByteArray("{\"data\":\"user\"}") << -1 << false;
    }

    void userData()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, tokens);
        QFETCH(bool, userObject);
        ClientUnderTest client(m_net.fake->baseUrl());
        QSignalSpy data(client.client.get(), &NetworkManager::userDataReady);
        QSignalSpy counted(client.client.get(), &NetworkManager::userTokensReady);
        QSignalSpy info(client.client.get(), &NetworkManager::userInfoReady);
        // Without a token, the fetch emits userDataReady and userTokensReady once each straight
        // away, sends no auth/me request and emits no userInfoReady.
        client->fetchUserData();
        QCOMPARE(data.size(), 1);
        QCOMPARE(counted.size(), 1);
        QCOMPARE(info.size(), 0);
        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("auth/me")), 0);
        // Clearing the spies leaves only signals caused by the server reply to be counted below.
        data.clear();
        counted.clear();

        QSignalSpy success(client.client.get(), &NetworkManager::authSuccess);
        client->authenticate(FakeExamServer::demoEmail(), FakeExamServer::demoPassword());
        QVERIFY(success.wait(5000));
        m_net.fake->override(QStringLiteral("auth/me"), reply(200, body));
        LogCapture log;
        client->fetchUserData();
        // The reply's record is written just before its callback runs: once it is there, every
        // signal the reply brings has been emitted, however slow the machine.
        const auto answered = [&log] {
            for (const auto& r : log.records()) {
                if (r.event == QLatin1String("responseReceived")
                    && r.data.value(QStringLiteral("endpoint")).toString() == QLatin1String("auth/me"))
                    return true;
            }
            return false;
        };
        QVERIFY(QTest::qWaitFor(answered, 5000));
        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("auth/me")), 1);
        // In these rows userTokensReady is not checked; only the absence of the data and info
        // signals is.
        if (tokens < 0) {
            QCOMPARE(data.size(), 0);
            QCOMPARE(info.size(), 0);
            return;
        }
        QCOMPARE(data.size(), 1);
        QCOMPARE(data.at(0).at(0).toInt(), tokens);
        QCOMPARE(counted.at(0).at(0).toInt(), tokens);
        QCOMPARE(info.size(), 1);
        // An unreadable reply, such as "not JSON", still emits userInfoReady, but with an empty
        // object and 0 tokens.
        QCOMPARE(info.at(0).at(0).toJsonObject().isEmpty(), !userObject);
    }

    // End to end with the fake server's own replies: the issued token must be one the fake
    // accepts, the stored key must match the fake's key, the user must have 12 tokens, and the
    // auth/me request must carry the token as a Bearer header.
    void userDataFromTheFakeServer()
    {
        ClientUnderTest client(m_net.fake->baseUrl());
        QSignalSpy success(client.client.get(), &NetworkManager::authSuccess);
        client->authenticate(FakeExamServer::demoEmail(), FakeExamServer::demoPassword());
        QVERIFY(success.wait(5000));
        QVERIFY(m_net.fake->isTokenValid(client->authToken()));
        QCOMPARE(client.config->proctoringKey(), m_net.fake->proctoringKey());
        QSignalSpy info(client.client.get(), &NetworkManager::userInfoReady);
        client->fetchUserData();
        QVERIFY(info.wait(5000));
        QCOMPARE(info.at(0).at(0).toJsonObject().value(QStringLiteral("tokens")).toInt(), 12);
        QCOMPARE(m_net.fake->server().requests(QStringLiteral("auth/me")).constFirst().header("Authorization"),
            "Bearer " + client->authToken().toUtf8());
    }
};

PELLIX_TEST_MAIN(TestNetworkManagerAuth)
#include "TestNetworkManagerAuth.moc"
