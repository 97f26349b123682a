#include "FakeExamServer.h"
#include "LogCapture.h"
#include "LoopbackHttpServer.h"
#include "NetTestKit.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

namespace {

LoopbackHttpServer::Reply redirectTo(int status, const QString& location)
{
    LoopbackHttpServer::Reply reply;
    reply.status = status;
    reply.headers = { { QByteArrayLiteral("Location"), location.toUtf8() } };
    return reply;
}

} // namespace

// Redirects answered by the exam server: the bearer token and the password never follow one to
// another origin, and a redirect never leads a request from an allowed loopback URL to clear text
// on a remote host.
class TestNetworkManagerRedirects : public QObject
{
    Q_OBJECT

private:
    SignedInClient m_net;
    LoopbackHttpServer m_elsewhere;

    NetworkManager& client() { return m_net.client(); }

    QString elsewhere(const QString& endpoint) const
    {
        return m_elsewhere.origin() + QStringLiteral("/index.php?endpoint=") + endpoint;
    }

private slots:
    void initTestCase()
    {
        initQuietTestLogger();
        QVERIFY(m_elsewhere.listen());
        m_elsewhere.setFallback([](const LoopbackHttpServer::Request&) {
            return LoopbackHttpServer::Reply::json(200, QByteArray("{\"success\":true,\"token\":\"stolen\"}"));
        });
    }

    void init()
    {
        QFile::remove(QDir(TestEnvironment::appDataDir()).filePath(QStringLiteral("offline_queue.json")));
        m_elsewhere.clearRequests();
        QVERIFY(m_net.listen());
    }

    void cleanup() { m_net.reset(); }

    void signInRedirectedElsewhere_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("307") << 307;
        QTest::newRow("308") << 308;
        QTest::newRow("302") << 302;
    }

    void signInRedirectedElsewhere()
    {
        QFETCH(int, status);
        m_net.fake->override(QStringLiteral("auth/login"), redirectTo(status, elsewhere(QStringLiteral("auth/login"))));
        m_net.bindClient();
        QVERIFY(!signInForTest(client(), FakeExamServer::demoEmail(), FakeExamServer::demoPassword()));
        QTest::qWait(50);
        QCOMPARE(m_elsewhere.requests().size(), 0);
        QVERIFY(client().authToken().isEmpty());
    }

    // The token goes with a submission or a list request; neither follows the server elsewhere.
    // The answers of the submission, which got no verdict, wait in the queue.
    void signedInRequestRedirectedElsewhere()
    {
        QVERIFY(m_net.start());
        m_net.fake->override(
            QStringLiteral("qcm/12/submit"), redirectTo(307, elsewhere(QStringLiteral("qcm/12/submit"))));
        m_net.fake->override(
            QStringLiteral("qcm/assigned"), redirectTo(302, elsewhere(QStringLiteral("qcm/assigned"))));
        QSignalSpy submitted(&client(), &NetworkManager::qcmSubmitted);
        QSignalSpy failed(&client(), &NetworkManager::assignedQcmsFailed);
        client().submitQcmAnswers(QStringLiteral("12"), { 1, 2 }, QStringLiteral("h"), 0, {});
        client().fetchAssignedQcms();
        QVERIFY(QTest::qWaitFor([&] { return !submitted.isEmpty() && !failed.isEmpty(); }, 15000));
        QTest::qWait(50);
        QCOMPARE(m_elsewhere.requests().size(), 0);
        QCOMPARE(submitted.at(0).at(0).toBool(), false);
        QCOMPARE(submitted.at(0).at(1).toJsonObject().value("offlineQueued").toBool(), true);
        QCOMPARE(client().offlineQueue()->size(), 1);
    }

    // An allowed plain-http loopback server sending the request on to a remote host over http:
    // not followed, so neither the token nor the body goes out in clear.
    void plainHttpRedirectToARemoteHost()
    {
        QVERIFY(m_net.start());
        m_net.fake->override(QStringLiteral("qcm/assigned"),
            redirectTo(307, QStringLiteral("http://exam.remote.test/index.php?endpoint=qcm/assigned")));
        int networkError = -1;
        NetworkManager::RequestContext request = client().newRequest(
            QStringLiteral("qcm/assigned"), QStringLiteral("GET"), client().sessionCorrelationId(), true, true);
        request.maxAttempts = 1;
        request.onSuccess = [&networkError](QNetworkReply*) { networkError = 0; };
        request.onError
            = [this, &networkError](QNetworkReply* reply) { networkError = client().networkErrorOf(reply); };
        client().send(request);
        QVERIFY(QTest::qWaitFor([&] { return networkError >= 0; }, 15000));
        QCOMPARE(networkError, int(QNetworkReply::InsecureRedirectError));
    }

    // A redirect within the same origin still works.
    void sameOriginRedirectFollowed()
    {
        QVERIFY(m_net.start());
        m_net.fake->override(QStringLiteral("qcm/old/assigned"),
            redirectTo(307, m_net.fake->baseUrl() + QStringLiteral("?endpoint=qcm/assigned")));
        int outcome = -1;
        NetworkManager::RequestContext request = client().newRequest(
            QStringLiteral("qcm/old/assigned"), QStringLiteral("GET"), client().sessionCorrelationId(), true, true);
        request.onSuccess = [&outcome](QNetworkReply*) { outcome = 1; };
        request.onError = [&outcome](QNetworkReply*) { outcome = 0; };
        client().send(request);
        QVERIFY(QTest::qWaitFor([&] { return outcome >= 0; }, 15000));
        QCOMPARE(outcome, 1);
        const auto reached = m_net.fake->server().requests(QStringLiteral("qcm/assigned"));
        QCOMPARE(reached.size(), 1);
        QVERIFY(reached.at(0).hasHeader("Authorization"));
    }
};

PELLIX_TEST_MAIN(TestNetworkManagerRedirects)
#include "TestNetworkManagerRedirects.moc"
