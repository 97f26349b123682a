/*
 * Runs the demo server binary as a child process on port 0, reads the URL from its first output
 * line and points a ClientUnderTest at it. Each test drives the client through requests whose
 * replies are awaited with QSignalSpy. It then polls the server's output for lines of the form
 * "METHOD path -> status" to show that each request arrived. The banner must be read before the
 * client is built. The log is checked only after the last reply, gathering partial reads until the
 * last expected line appears. Each test ends by terminating the server and waiting for it to exit.
 */
#include "JsonLogger.h"
#include "NetTestKit.h"
#include "ProctoringClient.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

// The standalone demo server, run as a real process: a client signs in with the demo account and
// reads the account, and the server prints what it received.
class TestDemoServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initQuietTestLogger(); }

    void signedInClientTalksToIt()
    {
        QProcess server;
        // Standard output and standard error stay apart: the banner and the accepted-request lines
        // are read from standard output, and the proctoring lines below from standard error.
        server.setProcessChannelMode(QProcess::SeparateChannels);
        // Port 0 leaves the choice of port to the server, so the address is known only from the
        // banner line.
        server.start(QStringLiteral(PELLIX_DEMO_SERVER), { QStringLiteral("--port"), QStringLiteral("0") });
        QVERIFY(server.waitForStarted(5000));
        // canReadLine turns true only once a whole line with its newline is buffered, so a banner
        // written in pieces is never read half-way.
        QVERIFY(QTest::qWaitFor([&] { return server.canReadLine(); }, 5000));
        const QString banner = QString::fromUtf8(server.readLine()).trimmed();
        const QString url = banner.mid(banner.indexOf(QStringLiteral("http://")));
        QVERIFY2(url.startsWith(QStringLiteral("http://127.0.0.1:")) && url.endsWith(QStringLiteral("/index.php")),
            qPrintable(banner));

        ClientUnderTest client(url);
        // Each spy is made before its request goes out, so an emission during the call is still
        // counted.
        QSignalSpy success(client.client.get(), &NetworkManager::authSuccess);
        client->authenticate(QStringLiteral("candidat@pellix.example"), QStringLiteral("demo1234"));
        QVERIFY(success.wait(5000));
        // The proctoring key handed out at sign-in is kept in the client's config and is reused
        // below to sign events.
        QVERIFY(!client.config->proctoringKey().isEmpty());
        QSignalSpy tokens(client.client.get(), &NetworkManager::userDataReady);
        client->fetchUserData();
        QVERIFY(tokens.wait(5000));
        QCOMPARE(tokens.at(0).at(0).toInt(), 12);

        QByteArray printed;
        // Output arrives in pieces, so each poll appends what is available and searches the whole.
        // "GET auth/me" comes from the last request, which was sent only after the sign-in had
        // succeeded.
        QVERIFY(QTest::qWaitFor(
            [&] {
                printed += server.readAllStandardOutput();
                return printed.contains("GET auth/me -> 200");
            },
            5000));
        QVERIFY(printed.contains("POST auth/login -> 200"));

        // The proctoring service beside it takes an event signed with the key handed out at
        // sign-in, and refuses (and says so) one signed with another key.
        const QString origin = url.left(url.indexOf(QStringLiteral("/index.php")));
        ProctoringClient proctoring;
        proctoring.setBaseUrl(origin);
        QSignalSpy ingested(&proctoring, &ProctoringClient::eventIngested);
        proctoring.setSigningKey(client.config->proctoringKey());
        proctoring.sendEvent(QStringLiteral("exam_start"), { { QStringLiteral("qcmId"), 12 } }, QStringLiteral("c1"));
        QVERIFY(ingested.wait(5000));
        // The third argument of eventIngested is true for the event signed with the sign-in key.
        QCOMPARE(ingested.at(0).at(2).toBool(), true);
        proctoring.setSigningKey(QStringLiteral("wrong-key"));
        proctoring.sendEvent(QStringLiteral("exam_start"), { { QStringLiteral("qcmId"), 12 } }, QStringLiteral("c2"));
        // The spy already holds one emission; wait returns on the next new one, so at(1) is the
        // second event's outcome.
        QVERIFY(ingested.wait(5000));
        QCOMPARE(ingested.at(1).at(2).toBool(), false);
        QByteArray refusals;
        QVERIFY(QTest::qWaitFor(
            [&] {
                refusals += server.readAllStandardError();
                return refusals.contains("-> 401");
            },
            5000));
        // The accepted event is also reported on standard error, so both outcomes are looked for
        // there.
        QVERIFY(refusals.contains("proctoring/events -> 200"));
        // Waiting for the exit keeps the child from outliving the test.
        server.terminate();
        QVERIFY(server.waitForFinished(5000));
    }

    // A whole attempt's requests against the real process: every endpoint the client uses answers.
    void everyExamEndpointAnswers()
    {
        // The version status and download link given here are what checkAppVersion must report
        // back as its first and third signal arguments.
        QProcess server;
        server.start(QStringLiteral(PELLIX_DEMO_SERVER),
            { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--quiet"),
                QStringLiteral("--version-status"), QStringLiteral("deprecated"), QStringLiteral("--download-url"),
                QStringLiteral("https://dl.example/pellix.deb") });
        QVERIFY(server.waitForStarted(5000));
        QVERIFY(QTest::qWaitFor([&] { return server.canReadLine(); }, 5000));
        const QString banner = QString::fromUtf8(server.readLine()).trimmed();
        ClientUnderTest client(banner.mid(banner.indexOf(QStringLiteral("http://"))));
        NetworkManager& c = *client.client;

        QSignalSpy version(&c, &NetworkManager::appVersionChecked);
        c.checkAppVersion();
        QVERIFY(version.wait(5000));
        QCOMPARE(version.at(0).at(0).value<NetworkManager::VersionVerdict>(), NetworkManager::Deprecated);
        QCOMPARE(version.at(0).at(2).toString(), QStringLiteral("https://dl.example/pellix.deb"));

        QSignalSpy forbidden(&c, &NetworkManager::forbiddenProcessesReady);
        // No fetch is called for the forbidden-process list: it follows from signing in, so its
        // spy is made before signInForTest.
        QVERIFY(signInForTest(c, QStringLiteral("candidat@pellix.example"), QStringLiteral("demo1234")));
        QVERIFY(forbidden.wait(5000));

        QSignalSpy assigned(&c, &NetworkManager::assignedQcmsReady);
        c.fetchAssignedQcms();
        QVERIFY(assigned.wait(5000));
        QVERIFY(!assigned.at(0).at(0).toJsonArray().isEmpty());
        // The first assigned QCM's numeric id, as text, is used for the questions, the session and
        // the submission, and again in the expected log paths.
        const QString qcmId = QString::number(assigned.at(0).at(0).toJsonArray().at(0).toObject().value("id").toInt());

        QSignalSpy questions(&c, &NetworkManager::qcmQuestionsReady);
        c.fetchQcmQuestions(qcmId);
        QVERIFY(questions.wait(5000));
        QVERIFY(questions.at(0).at(0).toJsonArray().size() > 1);

        QSignalSpy market(&c, &NetworkManager::marketplaceReady);
        c.fetchMarketplaceQcms();
        QVERIFY(market.wait(5000));
        QVERIFY(!market.at(0).at(0).toJsonArray().isEmpty());

        QSignalSpy session(&c, &NetworkManager::examSessionStarted);
        c.startExamSession(qcmId);
        QVERIFY(session.wait(5000));
        const QString sessionToken = session.at(0).at(0).toString();
        // A server-issued token begins with "sess_"; this token is then passed to the heartbeat,
        // the submission and the abort.
        QVERIFY2(sessionToken.startsWith(QStringLiteral("sess_")), qPrintable(sessionToken));
        // No signal is awaited for the heartbeat; only its log line below proves it arrived.
        c.sendHeartbeat(sessionToken, qcmId, 120);

        QSignalSpy submitted(&c, &NetworkManager::qcmSubmitted);
        NetworkManager::SubmissionMeta meta;
        meta.sessionToken = sessionToken;
        c.submitQcmAnswers(qcmId, { 1, 1, 5, 0 }, QStringLiteral("hash"), 0, meta);
        QVERIFY(submitted.wait(5000));
        QCOMPARE(submitted.at(0).at(0).toBool(), true);
        QCOMPARE(submitted.at(0).at(1).toJsonObject().value("score").toInt(), 4);
        // The abort is sent last and not awaited; its log line is the poll's stop condition, after
        // which the other expected lines are searched for.
        c.abortExamSession(sessionToken);

        QByteArray printed;
        QVERIFY(QTest::qWaitFor(
            [&] {
                printed += server.readAllStandardOutput();
                return printed.contains("POST exam/abort -> 200");
            },
            5000));
        for (const QByteArray& line :
            { QByteArray("GET app/version -> 200"), QByteArray("GET app/forbiddenProcesses -> 200"),
                QByteArray("GET qcm/assigned -> 200"), "GET qcm/" + qcmId.toUtf8() + "/questions -> 200",
                QByteArray("GET qcm/marketplace -> 200"), QByteArray("POST exam/start -> 200"),
                QByteArray("POST exam/heartbeat -> 200"), "POST qcm/" + qcmId.toUtf8() + "/submit -> 200" })
            QVERIFY2(printed.contains(line), line.constData());
        server.terminate();
        QVERIFY(server.waitForFinished(5000));
    }
};

PELLIX_TEST_MAIN(TestDemoServer)
#include "TestDemoServer.moc"
