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
    void initTestCase()
    {
        JsonLogger::Config quiet;
        quiet.consoleEcho = false;
        JsonLogger::init(quiet);
    }

    void signedInClientTalksToIt()
    {
        QProcess server;
        server.setProcessChannelMode(QProcess::SeparateChannels);
        server.start(QStringLiteral(PELLIX_DEMO_SERVER), { QStringLiteral("--port"), QStringLiteral("0") });
        QVERIFY(server.waitForStarted(5000));
        QVERIFY(QTest::qWaitFor([&] { return server.canReadLine(); }, 5000));
        const QString banner = QString::fromUtf8(server.readLine()).trimmed();
        const QString url = banner.mid(banner.indexOf(QStringLiteral("http://")));
        QVERIFY2(url.startsWith(QStringLiteral("http://127.0.0.1:")) && url.endsWith(QStringLiteral("/index.php")),
            qPrintable(banner));

        ClientUnderTest client(url);
        QSignalSpy success(client.client.get(), &NetworkManager::authSuccess);
        client->authenticate(QStringLiteral("candidat@pellix.example"), QStringLiteral("demo1234"));
        QVERIFY(success.wait(5000));
        QVERIFY(!client.config->proctoringKey().isEmpty());
        QSignalSpy tokens(client.client.get(), &NetworkManager::userDataReady);
        client->fetchUserData();
        QVERIFY(tokens.wait(5000));
        QCOMPARE(tokens.at(0).at(0).toInt(), 12);

        QByteArray printed;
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
        QCOMPARE(ingested.at(0).at(2).toBool(), true);
        proctoring.setSigningKey(QStringLiteral("wrong-key"));
        proctoring.sendEvent(QStringLiteral("exam_start"), { { QStringLiteral("qcmId"), 12 } }, QStringLiteral("c2"));
        QVERIFY(ingested.wait(5000));
        QCOMPARE(ingested.at(1).at(2).toBool(), false);
        QByteArray refusals;
        QVERIFY(QTest::qWaitFor(
            [&] {
                refusals += server.readAllStandardError();
                return refusals.contains("-> 401");
            },
            5000));
        QVERIFY(refusals.contains("proctoring/events -> 200"));
        server.terminate();
        QVERIFY(server.waitForFinished(5000));
    }
};

PELLIX_TEST_MAIN(TestDemoServer)
#include "TestDemoServer.moc"
