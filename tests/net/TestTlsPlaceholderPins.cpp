#include "FakeProctoringService.h"
#include "LogCapture.h"
#include "LoopbackHttpServer.h"
#include "NetTestKit.h"
#include "ProctoringClient.h"
#include "TestCertificateChain.h"
#include "TestEnvironment.h"
#include "TlsRules.h"
#include "TlsSettings.h"

#include <QApplication>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

// The pin checks linked against build settings whose pins are all placeholders, as a release build
// carries them until real pins are configured: a pinned host passes with a warning, on both access
// managers, rather than being cut off.
class TestTlsPlaceholderPins : public QObject
{
    Q_OBJECT

private:
    // Holds the generated certificate files for the whole run.
    QTemporaryDir m_dir;
    TestCertificateChain m_chain;
    // The default SSL configuration from before the test, restored at the end.
    QSslConfiguration m_previous;

private slots:
    void initTestCase()
    {
        initQuietTestLogger();
        const QStringList pins = TlsSettings::certificatePins();
        // An empty pin list or a real pin would send the checks down another path, so the premise
        // is checked up front.
        QVERIFY(!pins.isEmpty());
        for (const QString& pin : pins)
            QVERIFY2(!TlsRules::isConfiguredPin(pin), qPrintable(pin));
        QVERIFY(TlsSettings::pinnedHosts().contains(QStringLiteral("127.0.0.3")));

        TestCertificateChain::Options options;
        options.ipAddresses = { QStringLiteral("127.0.0.3") };
        m_chain = TestCertificateChain::make(m_dir.path(), options);
        QVERIFY2(m_chain.isValid(), qPrintable(m_chain.errorText()));
        m_previous = QSslConfiguration::defaultConfiguration();
        QSslConfiguration::setDefaultConfiguration(m_chain.trustingConfiguration());
    }

    void cleanupTestCase() { QSslConfiguration::setDefaultConfiguration(m_previous); }

    void examServerPassesWithAWarning()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listenTls(m_chain.chain(), m_chain.leafKey(), QHostAddress(QStringLiteral("127.0.0.3"))));
        server.always(QStringLiteral("qcm/assigned"), LoopbackHttpServer::Reply::json(200, QByteArray("{}")));
        LogCapture log;
        ClientUnderTest client(server.origin() + QStringLiteral("/index.php"));
        // Stays -1 until a callback runs; it becomes 1 on success and 0 on error.
        int outcome = -1;
        NetworkManager::RequestContext request = client->newRequest(
            QStringLiteral("qcm/assigned"), QStringLiteral("GET"), client->sessionCorrelationId(), true, true);
        request.onSuccess = [&outcome](QNetworkReply*) { outcome = 1; };
        request.onError = [&outcome](QNetworkReply*) { outcome = 0; };
        client->send(request);
        QVERIFY(QTest::qWaitFor([&] { return outcome >= 0; }, 10000));
        QCOMPARE(outcome, 1);
        // Exactly one request reached the server, so the connection was not cut before the request
        // was sent.
        QCOMPARE(server.requests().size(), 1);
        const auto warning = log.last(QStringLiteral("certPinNotConfigured"));
        QCOMPARE(warning.level, JsonLogger::Warn);
        QCOMPARE(warning.component, QStringLiteral("net"));
        QCOMPARE(warning.data.value("host").toString(), QStringLiteral("127.0.0.3"));
        QCOMPARE(warning.data.value("action").toString(), QStringLiteral("pass_with_warning"));
        // Passing must not also log a pin mismatch.
        QVERIFY(!log.contains(QStringLiteral("cert_pin_mismatch")));
    }

    void proctoringServicePassesWithAWarning()
    {
        LoopbackHttpServer server;
        FakeProctoringService service;
        service.mount(server);
        QVERIFY(server.listenTls(m_chain.chain(), m_chain.leafKey(), QHostAddress(QStringLiteral("127.0.0.3"))));
        LogCapture log;
        ProctoringClient client;
        client.setBaseUrl(server.origin());
        QSignalSpy ingested(&client, &ProctoringClient::eventIngested);
        client.sendEvent(QStringLiteral("exam_start"), {}, QStringLiteral("c"));
        QVERIFY(QTest::qWaitFor([&] { return !ingested.isEmpty(); }, 10000));
        // The third argument of eventIngested is expected to be true, and the service must have
        // recorded exactly one event.
        QCOMPARE(ingested.first().at(2).toBool(), true);
        QCOMPARE(service.events().size(), 1);
        const auto warning = log.last(QStringLiteral("certPinNotConfigured"));
        // The warning carries the proctoring component's name, which tells this check apart from
        // the exam client's.
        QCOMPARE(warning.component, QStringLiteral("proctor"));
        QCOMPARE(warning.data.value("host").toString(), QStringLiteral("127.0.0.3"));
    }
};

PELLIX_TEST_MAIN(TestTlsPlaceholderPins)
#include "TestTlsPlaceholderPins.moc"
