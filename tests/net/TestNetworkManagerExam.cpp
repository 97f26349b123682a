/*
 * Tests the network client's exam-session calls against the fake exam server. Each test runs on a
 * freshly signed-in client: init starts the shared fixture, cleanup resets it. Most tests replace
 * one route's reply with override, trigger a client call, and wait on a QSignalSpy or on the fake
 * server's recorded requests. They then check the emitted signals, the captured log records and
 * the request bodies. Anonymous clients built from the same base URL show that calls without a
 * token answer locally and send nothing.
 */
#include "FakeExamServer.h"
#include "LogCapture.h"
#include "NetTestKit.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

// Exam sessions against the fake exam server, and the supervisor calls that answer at once.
class TestNetworkManagerExam : public QObject
{
    Q_OBJECT

private:
    // Fixture holding the signed-in client and the fake server, reached through m_net.fake; shared
    // by every test and reset between them.
    SignedInClient m_net;

    NetworkManager& client() { return m_net.client(); }

    // Starts a session for QCM 12 and returns the token it ends with.
    QString startSession()
    {
        // The spy is created before the call so that an emission made during startExamSession is
        // still recorded.
        QSignalSpy started(&client(), &NetworkManager::examSessionStarted);
        client().startExamSession(QStringLiteral("12"));
        // On a time-out or a wrong id, a bracketed text is returned instead of a token. It fails
        // the callers' prefix checks and appears in their failure message.
        if (!QTest::qWaitFor([&] { return !started.isEmpty(); }, 10000))
            return QStringLiteral("(no answer)");
        // Argument 1 of examSessionStarted carries the QCM id and argument 0 the token.
        if (started.at(0).at(1).toString() != QLatin1String("12"))
            return QStringLiteral("(wrong qcm id)");
        return started.at(0).at(0).toString();
    }

private slots:
    // Keeps the client's logging quiet for the whole test case; LogCapture still records what each
    // test inspects.
    void initTestCase() { initQuietTestLogger(); }

    // A failed start fails the test before it runs, so no test body meets an unsigned client.
    void init() { QVERIFY(m_net.start()); }

    void cleanup() { m_net.reset(); }

    // The fake server issues tokens prefixed "sess_" and lists them as open sessions. A server
    // token must produce exactly one start record, no local fallback, and the client's session
    // correlation id.
    void sessionFromTheServer()
    {
        LogCapture log;
        const QString token = startSession();
        QVERIFY2(token.startsWith(QStringLiteral("sess_")), qPrintable(token));
        QVERIFY(m_net.fake->openSessions().contains(token));
        QCOMPARE(log.count(QStringLiteral("examSessionStarted")), 1);
        QVERIFY(!log.contains(QStringLiteral("examSessionLocalFallback")));
        // Ties the log record to this client's session through correlationId.
        QCOMPARE(log.last(QStringLiteral("examSessionStarted")).correlationId, client().sessionCorrelationId());

        const auto sent = m_net.fake->server().requests(QStringLiteral("exam/start"));
        QCOMPARE(sent.size(), 1);
        const QJsonObject body = sent.at(0).json().object();
        QCOMPARE(body.value("qcmId").toString(), QStringLiteral("12"));
        // clientTime must be a JSON string holding a positive integer, not a JSON number.
        QVERIFY(body.value("clientTime").isString());
        QVERIFY(body.value("clientTime").toString().toLongLong() > 0);
    }

    // Each row sets a status and body for exam/start and expects either a server token or a local
    // fallback. For a fallback it also names the record logged and its detail: the "reason" for a
    // local fallback, the "error" for a network fallback.
    void sessionReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("token"); // "local" for a local fallback
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("detail");
        QTest::newRow("sessionToken") << 200 << QByteArray(R"({"sessionToken":"srv-1"})") << "srv-1"
                                      << ""
                                      << "";
        QTest::newRow("session_token under data")
            << 200 << QByteArray(R"({"data":{"session_token":"srv-2"}})") << "srv-2"
            << ""
            << "";
        // An empty string under sessionToken ends the lookup, so the "token" key is not used and
        // the client falls back locally.
        QTest::newRow("empty sessionToken decides")
            << 200 << QByteArray(R"({"sessionToken":"","token":"srv-3"})") << "local"
            << "examSessionLocalFallback"
            << "no_token_in_response";
        // A non-string sessionToken is skipped and the lookup goes on to "token".
        QTest::newRow("numeric sessionToken passed over")
            << 200 << QByteArray(R"({"sessionToken":5,"token":"srv-4"})") << "srv-4"
            << ""
            << "";
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << "local"
                                  << "examSessionLocalFallback"
                                  << "no_token_in_response";
        QTest::newRow("empty body") << 200 << QByteArray() << "local"
                                    << "examSessionLocalFallback"
                                    << "no_token_in_response";
        QTest::newRow("array") << 200 << QByteArray(R"(["srv"])") << "local"
                               << "examSessionLocalFallback"
                               << "no_token_in_response";
        // An error status falls back even when the body holds a usable token.
        QTest::newRow("500") << 500 << QByteArray(R"({"sessionToken":"srv"})") << "local"
                             << "examSessionNetworkFallback"
                             << "Erreur serveur (500)";
        QTest::newRow("403") << 403 << QByteArray() << "local"
                             << "examSessionNetworkFallback"
                             << "Erreur serveur (403)";
    }

    // examSessionFailed is never expected here: every reply, good or bad, must still end in a
    // started session.
    void sessionReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, token);
        QFETCH(QString, record);
        QFETCH(QString, detail);
        m_net.fake->override(QStringLiteral("exam/start"), LoopbackHttpServer::Reply::json(status, body));
        LogCapture log;
        QSignalSpy failed(&client(), &NetworkManager::examSessionFailed);
        const QString got = startSession();
        QCOMPARE(failed.size(), 0);
        if (token == QLatin1String("local")) {
            // A local token is "local_" (6 characters) plus 36 more, for 42 in all, the length of
            // the sample local token in clientMadeTokensNeverLeave_data.
            QVERIFY2(got.startsWith(QStringLiteral("local_")) && got.size() == 42, qPrintable(got));
            QCOMPARE(log.count(record), 1);
            const QJsonObject data = log.last(record).data;
            QCOMPARE(data.value("qcmId").toString(), QStringLiteral("12"));
            // Selects the data key by record type: "reason" for examSessionLocalFallback, "error"
            // for examSessionNetworkFallback.
            QCOMPARE(data.value(record == QLatin1String("examSessionLocalFallback") ? "reason" : "error").toString(),
                detail);
        } else {
            QCOMPARE(got, token);
            QVERIFY(!log.contains(QStringLiteral("examSessionLocalFallback")));
        }
    }

    void sessionServerUnreachable()
    {
        // A closed connection must become a network fallback whose error starts with the
        // network-error prefix, and still start a local session.
        m_net.fake->override(QStringLiteral("exam/start"), LoopbackHttpServer::Reply::closing());
        LogCapture log;
        const QString got = startSession();
        QVERIFY2(got.startsWith(QStringLiteral("local_")), qPrintable(got));
        QVERIFY(log.last(QStringLiteral("examSessionNetworkFallback"))
                    .data.value("error")
                    .toString()
                    .startsWith(QStringLiteral("Erreur réseau : ")));
    }

    // A stalled server costs one 10 s try, under the client's default 30 s transfer time-out,
    // before the local session: three tries of 30 s would hold the candidate for a minute and a
    // half.
    void stalledServerFallsBackAfterOneShortTry()
    {
        // Pins the default transfer time-out at 30 s, so the window below can only pass if the
        // exam start uses its own shorter try.
        QCOMPARE(client().transferTimeout(), 30000);
        m_net.fake->override(QStringLiteral("exam/start"), LoopbackHttpServer::Reply::stalling());
        LogCapture log;
        QElapsedTimer clock;
        clock.start();
        QSignalSpy started(&client(), &NetworkManager::examSessionStarted);
        client().startExamSession(QStringLiteral("12"));
        // 25 s is under one default 30 s time-out, so waiting for a full default try would fail
        // here.
        QVERIFY(QTest::qWaitFor([&] { return !started.isEmpty(); }, 25000));
        const qint64 waited = clock.elapsed();
        // Accepts 9.5 s to 15 s: the single 10 s try plus scheduling slack, with no second try.
        QVERIFY2(waited >= 9500 && waited < 15000, qPrintable(QString::number(waited)));
        QVERIFY(started.at(0).at(0).toString().startsWith(QStringLiteral("local_")));
        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("exam/start")), 1);
        QVERIFY(!log.contains(QStringLiteral("retryScheduled")));
        QVERIFY(log.contains(QStringLiteral("examSessionNetworkFallback")));
    }

    void sessionWithoutToken()
    {
        // A client on the same server but never signed in.
        ClientUnderTest anonymous(m_net.fake->baseUrl());
        LogCapture log;
        QSignalSpy failed(anonymous.client.get(), &NetworkManager::examSessionFailed);
        QSignalSpy started(anonymous.client.get(), &NetworkManager::examSessionStarted);
        anonymous->startExamSession(QStringLiteral("12"));
        // Checked without waiting, so the refusal must be emitted during the call itself.
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Non authentifié"));
        QCOMPARE(log.count(QStringLiteral("examSessionAuthMissing")), 1);
        // Gives a late start or request time to appear before asserting that neither happened.
        QTest::qWait(50);
        QCOMPARE(started.size(), 0);
        QCOMPARE(m_net.fake->server().requests().size(), 0);
    }

    void heartbeatAndAbortWithAServerToken()
    {
        const QString token = startSession();
        QVERIFY(token.startsWith(QStringLiteral("sess_")));
        client().sendHeartbeat(token, QStringLiteral("12"), 290);
        QVERIFY(QTest::qWaitFor(
            [&] { return m_net.fake->server().requestCount(QStringLiteral("exam/heartbeat")) == 1; }, 10000));
        const QJsonObject heartbeat
            = m_net.fake->server().requests(QStringLiteral("exam/heartbeat")).at(0).json().object();
        QCOMPARE(heartbeat.value("sessionToken").toString(), token);
        QCOMPARE(heartbeat.value("qcmId").toString(), QStringLiteral("12"));
        // Qt stores JSON numbers as doubles, so isDouble means remainingSeconds went out as a
        // number, not as text.
        QVERIFY(heartbeat.value("remainingSeconds").isDouble());
        QCOMPARE(heartbeat.value("remainingSeconds").toInt(), 290);
        QVERIFY(heartbeat.value("clientTime").isString());

        client().abortExamSession(token);
        // The fake server drops a session from openSessions when it receives its abort.
        QVERIFY(QTest::qWaitFor([&] { return !m_net.fake->openSessions().contains(token); }, 10000));
        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("exam/abort")), 1);
    }

    // Tokens made by the client (local, demo) and the empty token, none of which the server
    // issued.
    void clientMadeTokensNeverLeave_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("local") << "local_0f8e2c1a-3b4d-4e5f-8a9b-0c1d2e3f4a5b";
        QTest::newRow("demo") << "demo_0f8e2c1a-3b4d-4e5f-8a9b-0c1d2e3f4a5b";
        QTest::newRow("empty") << "";
    }

    void clientMadeTokensNeverLeave()
    {
        QFETCH(QString, token);
        client().sendHeartbeat(token, QStringLiteral("12"), 100);
        client().abortExamSession(token);
        // A server token sent afterwards shows the connection works and flushes anything queued.
        client().sendHeartbeat(QStringLiteral("sess_marker"), QStringLiteral("12"), 1);
        QVERIFY(QTest::qWaitFor([&] { return m_net.fake->server().requests().size() >= 1; }, 10000));
        // Leaves 50 ms for a straggling request before counting.
        QTest::qWait(50);
        const auto all = m_net.fake->server().requests();
        // Exactly one request, the marker, means neither the heartbeat nor the abort for the
        // client-made token reached the server.
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.at(0).json().object().value("sessionToken").toString(), QStringLiteral("sess_marker"));
        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("exam/abort")), 0);
    }

    // Without sign-in, neither a heartbeat nor an abort may reach the server, even for a token of
    // server form.
    void heartbeatWithoutSignIn()
    {
        ClientUnderTest anonymous(m_net.fake->baseUrl());
        anonymous->sendHeartbeat(QStringLiteral("sess_x"), QStringLiteral("12"), 10);
        anonymous->abortExamSession(QStringLiteral("sess_x"));
        QTest::qWait(50);
        QCOMPARE(m_net.fake->server().requests().size(), 0);
    }

    // The supervisor calls are checked without waiting, so each must emit at once, with an empty
    // array or object or a false flag plus the id it was given, and send nothing.
    void supervisorCallsAnswerAtOnce()
    {
        QSignalSpy active(&client(), &NetworkManager::activeExamsReady);
        QSignalSpy details(&client(), &NetworkManager::examDetailsReady);
        QSignalSpy message(&client(), &NetworkManager::messageToStudentSent);
        QSignalSpy finished(&client(), &NetworkManager::examFinished);
        QSignalSpy saved(&client(), &NetworkManager::adminConfigSaved);
        QSignalSpy photo(&client(), &NetworkManager::surveillancePhotoUploaded);
        client().fetchActiveExams();
        client().fetchExamDetails(QStringLiteral("e1"));
        client().sendMessageToStudent(QStringLiteral("e2"), QStringLiteral("Bonjour"));
        client().finishExam(QStringLiteral("e3"));
        client().saveAdminConfig({ { "k", 1 } });
        client().uploadSurveillancePhoto(QStringLiteral("e4"), QByteArray("jpeg"));
        QCOMPARE(active.size(), 1);
        QCOMPARE(active.at(0).at(0).toJsonArray(), QJsonArray());
        QCOMPARE(details.at(0).at(0).toJsonObject(), QJsonObject());
        QCOMPARE(message.at(0), (QList<QVariant> { false, QStringLiteral("e2") }));
        QCOMPARE(finished.at(0), (QList<QVariant> { false, QStringLiteral("e3") }));
        QCOMPARE(saved.at(0), (QList<QVariant> { false }));
        QCOMPARE(photo.at(0), (QList<QVariant> { false, QStringLiteral("e4") }));
        // Gives a stray request 20 ms to arrive before confirming that the server saw none.
        QTest::qWait(20);
        QCOMPARE(m_net.fake->server().requests().size(), 0);
    }

    void forwardersKeepTheirOrder()
    {
        QStringList order;
        // Each notify call must emit its pair of signals in a fixed order: the specific signal
        // first, then the general one.
        connect(&client(), &NetworkManager::loginSuccess, this, [&] { order << "loginSuccess"; });
        connect(&client(), &NetworkManager::authSuccess, this, [&] { order << "authSuccess"; });
        connect(&client(), &NetworkManager::loginError, this, [&] { order << "loginError"; });
        connect(&client(), &NetworkManager::authFailed, this, [&] { order << "authFailed"; });
        connect(&client(), &NetworkManager::userTokensReady, this, [&] { order << "userTokensReady"; });
        connect(&client(), &NetworkManager::userDataReady, this, [&] { order << "userDataReady"; });
        connect(&client(), &NetworkManager::marketplaceQcmsReady, this, [&] { order << "marketplaceQcmsReady"; });
        connect(&client(), &NetworkManager::marketplaceReady, this, [&] { order << "marketplaceReady"; });
        client().notifyLoginSucceeded(QStringLiteral("t"));
        client().notifyLoginFailed(QStringLiteral("e"));
        client().notifyUserTokens(3);
        client().notifyMarketplaceQcms({});
        QCOMPARE(order,
            (QStringList { "loginSuccess", "authSuccess", "loginError", "authFailed", "userTokensReady",
                "userDataReady", "marketplaceQcmsReady", "marketplaceReady" }));
        // The refresh timer must exist and run by this point; stopTokenRefresh must stop it
        // without deleting it, since the next line dereferences it again.
        QVERIFY(client().refreshTimer() && client().refreshTimer()->isActive());
        client().stopTokenRefresh();
        QVERIFY(!client().refreshTimer()->isActive());
    }
};

PELLIX_TEST_MAIN(TestNetworkManagerExam)
#include "TestNetworkManagerExam.moc"
