/*
 * Sends NetworkManager requests over TLS to a LoopbackHttpServer and checks how the client treats
 * certificate problems. One case is a self-signed certificate on two loopback addresses. The other
 * is a trusted chain served to a pinned host, with and without a pinned key. Each test builds a
 * fresh ClientUnderTest through run, sends one submission-shaped request whose callbacks fill an
 * Outcome, and reads the client's security log records. When the handshake or the pin check fails,
 * expectKeptOnDisk submits answers the normal way and reopens the offline queue from disk to show
 * they were kept.
 */
#include "LogCapture.h"
#include "LoopbackHttpServer.h"
#include "NetTestKit.h"
#include "PellixBuildSettings.h"
#include "SelfSignedCertificate.h"
#include "TestCertificateChain.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Filled by the request callbacks: run polls successes plus errors to know the request has ended,
// and networkError stays -1 unless onError ran.
struct Outcome
{
    int successes = 0;
    int errors = 0;
    int networkError = -1;
};

// A submission-shaped request, so that the offline hand-off would take it if it were allowed to.
NetworkManager::RequestContext submitTo(NetworkManager& client, Outcome& outcome)
{
    NetworkManager::RequestContext request;
    request.endpoint = QStringLiteral("qcm/12/submit");
    request.method = QStringLiteral("POST");
    request.body = "{\"answers\":{\"0\":1}}";
    request.request = client.buildRequest(request.endpoint, request.method, QString(), true, true);
    // Both callbacks hold outcome and client by reference, so both must outlive the request; run
    // hands the client back to its caller for that reason.
    request.onSuccess = [&outcome](QNetworkReply*) { ++outcome.successes; };
    request.onError = [&outcome, &client](QNetworkReply* reply) {
        ++outcome.errors;
        outcome.networkError = client.networkErrorOf(reply);
    };
    return request;
}

// Directory of the key files pinned in the build, given at compile time by
// PELLIX_TEST_PIN_KEY_DIR.
QString keyDir()
{
    return QStringLiteral(PELLIX_TEST_PIN_KEY_DIR);
}

// Submits answers the way the exam screen does and returns the reported result.
QJsonObject submitAnswers(NetworkManager& client)
{
    QSignalSpy submitted(&client, &NetworkManager::qcmSubmitted);
    client.submitQcmAnswers(QStringLiteral("12"), { 1, 3 }, QStringLiteral("h"), 0, {});
    // An empty object comes back both on timeout and when the submission was accepted, so callers
    // only ever see the result of a failed submission.
    if (!QTest::qWaitFor([&] { return !submitted.isEmpty(); }, 15000) || submitted.first().at(0).toBool())
        return {};
    return submitted.first().at(1).toJsonObject();
}

// A failed handshake gives no verdict on the answers: the candidate is told they wait on this
// computer, and a restart finds them.
void expectKeptOnDisk(NetworkManager& client)
{
    const QJsonObject result = submitAnswers(client);
    QCOMPARE(result.value("offlineQueued").toBool(), true);
    QVERIFY(!result.contains("offlineSaveFailed"));
    // A separate OfflineQueue over the same directory reads the stored file, showing the entry
    // reached disk rather than only living in memory.
    OfflineQueue reopened(TestEnvironment::appDataDir());
    QCOMPARE(reopened.size(), 1);
    QCOMPARE(reopened.entries().constFirst().payload.value("answers").toObject(), QJsonObject({ { "0", 1 }, { "1", 3 } }));
    QVERIFY(!QFile::exists(client.offlineQueue()->rejectedFilePath()));
}

} // namespace

// TLS against a real QSslServer: which certificate errors are tolerated, and pinning.
class TestNetworkManagerTls : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Deletes the stored queue first so that expectKeptOnDisk's count of one covers this row's
    // entry alone. The client is returned through the reference so it outlives the callbacks, and
    // an optional trust configuration replaces the request's TLS configuration. Returns false if
    // neither callback ran within 15 s.
    bool run(const QString& origin, Outcome& outcome, std::unique_ptr<ClientUnderTest>& client,
        const QSslConfiguration* trust = nullptr)
    {
        QFile::remove(QDir(TestEnvironment::appDataDir()).filePath(QStringLiteral("offline_queue.json")));
        client = std::make_unique<ClientUnderTest>(origin + QStringLiteral("/index.php"));
        NetworkManager::RequestContext request = submitTo(*client->client, outcome);
        if (trust)
            request.request.setSslConfiguration(*trust);
        client->client->send(request);
        return QTest::qWaitFor([&] { return outcome.successes + outcome.errors > 0; }, 15000);
    }

private slots:
    void initTestCase() { initQuietTestLogger(); }

    // A self-signed certificate: tolerated on a development host only when the build has the
    // switch; 127.0.0.2 is loopback but no development host, so its handshake always fails.
    void selfSignedCertificate_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("tolerated");
        // The expectation follows the build's developmentTlsHosts switch, so this row passes
        // either way but checks a different path per build.
        QTest::newRow("127.0.0.1") << "127.0.0.1" << PellixBuildSettings::developmentTlsHosts;
        QTest::newRow("127.0.0.2") << "127.0.0.2" << false;
    }

    void selfSignedCertificate()
    {
        QFETCH(QString, address);
        QFETCH(bool, tolerated);
        QTemporaryDir dir;
        const SelfSignedCertificate cert = SelfSignedCertificate::make(dir.path());
        QVERIFY2(cert.isValid(), qPrintable(cert.errorText()));
        LoopbackHttpServer server;
        QVERIFY(server.listenTls({ cert.certificate() }, cert.key(), QHostAddress(address)));
        server.always(QStringLiteral("qcm/12/submit"), LoopbackHttpServer::Reply::json(200, QByteArray("{}")));

        LogCapture log;
        Outcome outcome;
        std::unique_ptr<ClientUnderTest> client;
        QVERIFY(run(server.origin(), outcome, client));
        if (tolerated) {
            QCOMPARE(outcome.successes, 1);
            QCOMPARE(log.last(QStringLiteral("sslErrorsDev")).data.value("host").toString(), address);
            QVERIFY(!log.contains(QStringLiteral("ssl_errors_production")));
            return;
        }
        QCOMPARE(outcome.errors, 1);
        // A refused handshake ends as SslHandshakeFailedError with a Security-level record listing
        // the errors, no retry, and no request reaching the server.
        QCOMPARE(outcome.networkError, int(QNetworkReply::SslHandshakeFailedError));
        const auto production = log.last(QStringLiteral("ssl_errors_production"));
        QCOMPARE(production.level, JsonLogger::Security);
        QCOMPARE(production.data.value("host").toString(), address);
        QVERIFY(!production.data.value("errors").toArray().isEmpty());
        QVERIFY(!log.contains(QStringLiteral("sslErrorsDev")));
        QVERIFY2(!log.contains(QStringLiteral("retryScheduled")), "a handshake failure is not retried");
        QCOMPARE(server.requests().size(), 0);
        // The same client submits again; that attempt also fails at the handshake and must leave
        // its answers queued on disk.
        expectKeptOnDisk(*client->client);
    }

    // The pinned host 127.0.0.3 serves a chain that the client trusts; only the pin decides.
    void pinning_data()
    {
        QTest::addColumn<QString>("leafKey");
        QTest::addColumn<QString>("intermediateKey");
        QTest::addColumn<bool>("passes");
        // With both key paths empty the chain is built without a pinned key, and the row expects
        // the pin check to fail.
        QTest::newRow("wrong pin") << QString() << QString() << false;
        QTest::newRow("leaf carries a pin") << keyDir() + "/leaf.key" << QString() << true;
        QTest::newRow("intermediate carries a pin") << QString() << keyDir() + "/intermediate.key" << true;
    }

    void pinning()
    {
        QFETCH(QString, leafKey);
        QFETCH(QString, intermediateKey);
        QFETCH(bool, passes);
        QVERIFY(NetworkManager::pinnedHosts().contains(QStringLiteral("127.0.0.3")));
        QTemporaryDir dir;
        TestCertificateChain::Options options;
        options.ipAddresses = { QStringLiteral("127.0.0.3") };
        options.leafKeyPath = leafKey;
        options.intermediateKeyPath = intermediateKey;
        const TestCertificateChain chain = TestCertificateChain::make(dir.path(), options);
        QVERIFY2(chain.isValid(), qPrintable(chain.errorText()));
        LoopbackHttpServer server;
        QVERIFY(server.listenTls(chain.chain(), chain.leafKey(), QHostAddress(QStringLiteral("127.0.0.3"))));
        server.always(QStringLiteral("qcm/12/submit"), LoopbackHttpServer::Reply::json(200, QByteArray("{}")));

        LogCapture log;
        Outcome outcome;
        std::unique_ptr<ClientUnderTest> client;
        // The chain is trusted through this configuration, so no ssl_errors_production record
        // appears and only the pin decides the outcome.
        const QSslConfiguration trust = chain.trustingConfiguration();
        QVERIFY(run(server.origin(), outcome, client, &trust));
        QVERIFY(!log.contains(QStringLiteral("ssl_errors_production")));
        if (passes) {
            QCOMPARE(outcome.successes, 1);
            QCOMPARE(log.last(QStringLiteral("certPinOk")).data.value("host").toString(), QStringLiteral("127.0.0.3"));
            QVERIFY(!log.contains(QStringLiteral("cert_pin_mismatch")));
            return;
        }
        QCOMPARE(outcome.errors, 1);
        // A pin mismatch cancels the reply, giving OperationCanceledError rather than a handshake
        // failure; the record reports both certificates of the two-link chain and no unparsed
        // ones.
        QCOMPARE(outcome.networkError, int(QNetworkReply::OperationCanceledError));
        const auto mismatch = log.last(QStringLiteral("cert_pin_mismatch"));
        QCOMPARE(mismatch.level, JsonLogger::Security);
        QCOMPARE(mismatch.data.value("chainLength").toInt(), 2);
        QCOMPARE(mismatch.data.value("unparsed").toInt(), 0);
        QCOMPARE(mismatch.data.value("got").toArray().size(), 2);
        QCOMPARE(server.requests().size(), 0);
        // Aborted for a pin, the answers still wait on disk: the server may be mended, or the
        // network that stood in its way may go.
        const QSslConfiguration previous = QSslConfiguration::defaultConfiguration();
        // submitQcmAnswers builds its own request without the trust configuration, so the chain is
        // made trusted as the process default for that call, and the previous default is put back
        // right after.
        QSslConfiguration::setDefaultConfiguration(trust);
        expectKeptOnDisk(*client->client);
        QSslConfiguration::setDefaultConfiguration(previous);
        QCOMPARE(log.last(QStringLiteral("cert_pin_mismatch")).level, JsonLogger::Security);
        QCOMPARE(server.requests().size(), 0);
    }
};

PELLIX_TEST_MAIN(TestNetworkManagerTls)
#include "TestNetworkManagerTls.moc"
