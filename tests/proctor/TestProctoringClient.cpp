/*
 * Drives ProctoringClient end to end against a LoopbackHttpServer on this machine. A
 * FakeProctoringService mounted on that server checks each request's signature, form and headers.
 * Outcomes are watched in three places: the eventIngested and mediaUploaded signals, whose last
 * argument is success; the JSON log records gathered by LogCapture; and the files left in the
 * spool folder under the app data directory. init removes that folder before each test, so file
 * counts start at zero. The tests cover choosing and refusing the base URL, limits on stalled or
 * slow transfers, redirects, certificate pinning, spooling after failure, the signed message of
 * events and uploads, and purging.
 */
#include "ConfigManager.h"
#include "FakeProctoringService.h"
#include "JsonLogger.h"
#include "LogCapture.h"
#include "LoopbackHttpServer.h"
#include "ProctoringBaseUrl.h"
#include "ProctoringClient.h"
#include "TestCertificateChain.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

class TestProctoringClient : public QObject
{
    Q_OBJECT

private:
    // The slow line's rate the deadline tests scale to, for transfers of seconds rather than minutes.
    static constexpr int kScaledSlowLine = 16 * 1024;

    // A loopback server with the fake proctoring service mounted, and a client pointed at it.
    struct Fixture
    {
        LoopbackHttpServer server;
        FakeProctoringService service;
        ProctoringClient client;

        // Both sides get the same key, so requests verify unless a test changes one of them. The
        // accented default checks that the client signs with the same UTF-8 bytes that the service
        // holds.
        explicit Fixture(const QByteArray& key = QByteArrayLiteral("clé-secrète"))
        {
            service.mount(server);
            service.setSigningKey(key);
            client.setSigningKey(QString::fromUtf8(key));
            // If listen fails, the base stays unset and every request ends as unconfigured.
            // eventVerifiedByTheService asserts isListening to catch that case.
            if (server.listen())
                client.setBaseUrl(server.origin());
        }
    };

    // Returns the first emission, waiting up to 10 s if there has been none yet. An empty list
    // means the signal never fired, and the caller's compare then fails.
    static QList<QVariant> waitForSignal(QSignalSpy& spy)
    {
        if (spy.isEmpty() && !spy.wait(10000))
            return {};
        return spy.takeFirst();
    }

    static QByteArray errorPage()
    {
        // Long enough to be cut, with a two-byte character straddling the cut.
        QByteArray page = "<!DOCTYPE html><html><head><title>503 Service indisponible</title></head><body>";
        // The filler brings the page to 199 bytes, so the two-byte é takes bytes 199 and 200. A
        // 200-byte excerpt therefore cuts it in half.
        page.append(QByteArray(199 - page.size(), 'x'));
        page.append(QStringLiteral("é and more text after the cut</body></html>").toUtf8());
        return page;
    }

    // Writes files named old_N.jpg straight into the spool folder without going through the
    // client. This sets up the cap and purge cases.
    static void fillSpool(int files)
    {
        const QDir dir(ProctoringClient::spoolDirectory());
        for (int i = 0; i < files; ++i) {
            QFile f(dir.filePath(QStringLiteral("old_%1.jpg").arg(i)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
    }

    // Counts the non-hidden plain files in the spool folder, which are the files the spool itself
    // counts.
    static int spoolCount() { return QDir(ProctoringClient::spoolDirectory()).entryList(QDir::Files).size(); }

private slots:
    void initTestCase() { initQuietTestLogger(); }

    // Each test starts with no spool folder. spoolDirectory creates the folder again when it is
    // asked for it, as the next test shows.
    void init() { QDir(ProctoringClient::spoolDirectory()).removeRecursively(); }

    void spoolDirectoryIsUnderAppData()
    {
        // The whole app data folder is removed first, to show that spoolDirectory creates the path
        // itself.
        QDir(TestEnvironment::appDataDir()).removeRecursively();
        const QString dir = ProctoringClient::spoolDirectory();
        QCOMPARE(dir, TestEnvironment::appDataDir() + QStringLiteral("/pending_media"));
        QVERIFY(QDir(dir).exists());
    }

    void fallsBackToTheConfigurationStore()
    {
        QTemporaryDir dir;
        ConfigManager config(nullptr, dir.filePath(QStringLiteral("config.ini")));
        ProctoringClient client;
        // With no base and no config source, nothing resolves.
        QCOMPARE(client.resolvedBaseUrl(), QString());

        client.setConfigSource(&config);
        const QString expected = QUrl(ConfigManager::builtInProctoringUrl()).host() == QLatin1String("127.0.0.1")
            ? QStringLiteral("http://127.0.0.1:8765/index.php")
            : ConfigManager::builtInProctoringUrl();
        QCOMPARE(client.resolvedBaseUrl(), expected);

        // An explicit base takes priority over the config source, and as a remote https base it
        // gets index.php.
        client.setBaseUrl(QStringLiteral("https://explicit.test/"));
        QCOMPARE(client.resolvedBaseUrl(), QStringLiteral("https://explicit.test/index.php"));
    }

    void dynamicPropertyOverridesTheBase()
    {
        QObject source;
        // Any QObject can serve as the source: its dynamic property proctoringBaseUrl is read, and
        // being a remote https base it gets index.php.
        source.setProperty("proctoringBaseUrl", QStringLiteral("https://from-property.test"));
        ProctoringClient client;
        client.setConfigSource(&source);
        QCOMPARE(client.resolvedBaseUrl(), QStringLiteral("https://from-property.test/index.php"));
    }

    void configSourceMayDieFirst()
    {
        // The config store is destroyed while the client still refers to it. Resolving afterwards
        // must give an empty result and must not use the dead object.
        ProctoringClient client;
        {
            QTemporaryDir dir;
            ConfigManager config(nullptr, dir.filePath(QStringLiteral("config.ini")));
            client.setConfigSource(&config);
        }
        QCOMPARE(client.resolvedBaseUrl(), QString());
    }

    void insecureBaseSendsNothing_data()
    {
        QTest::addColumn<QString>("base");
        QTest::newRow("plain http remote") << "http://proctor.remote.test/";
        QTest::newRow("no scheme") << "proctor.remote.test";
    }

    void insecureBaseSendsNothing()
    {
        QFETCH(QString, base);
        LogCapture log;
        ProctoringClient client;
        client.setBaseUrl(base);
        QSignalSpy events(&client, &ProctoringClient::eventIngested);
        QSignalSpy media(&client, &ProctoringClient::mediaUploaded);

        // Two events and one upload each log one insecure_url_rejected warning, three in all, and
        // no request is sent.
        client.sendEvent(QStringLiteral("exam_start"), {}, QStringLiteral("c1"));
        client.sendEvent(QStringLiteral("focus_lost"), {}, QStringLiteral("c1"));
        client.uploadMedia(
            "jpeg", QStringLiteral("w.jpg"), QStringLiteral("image/jpeg"), QStringLiteral("c1"), {}, false);
        QCoreApplication::processEvents();

        QCOMPARE(log.count(QStringLiteral("insecure_url_rejected")), 3);
        const auto record = log.last(QStringLiteral("insecure_url_rejected"));
        QCOMPARE(record.component, QStringLiteral("proctor"));
        QCOMPARE(record.level, JsonLogger::Warn);
        QCOMPARE(record.data.value(QStringLiteral("url")).toString(), base.trimmed());
        // The record carries no correlation id, even though the calls passed c1.
        QVERIFY(record.correlationId.isEmpty());
        // Refused events emit no eventIngested. The refused upload still reports mediaUploaded
        // with success false, and since its spool flag is false, nothing is spooled.
        QCOMPARE(events.size(), 0);
        QCOMPARE(media.size(), 1);
        QCOMPARE(media.first().at(3).toBool(), false);
        QCOMPARE(spoolCount(), 0);
    }

    // The proctoring service's own host is trusted for its path, not for clear text: plain http to
    // it is refused like any other remote host, and over https it keeps its own path. The own host
    // is set here, so that the rule is exercised whatever host the build names.
    void ownHostOverPlainHttpSendsNothing()
    {
        const QString ownHost = QStringLiteral("proctoring.pellix.example");
        const QString base = "http://" + ownHost + "/";
        LogCapture log;
        ProctoringClient client;
        // By default the own host is the build's allowed host; setOwnHost replaces it for this
        // test.
        QCOMPARE(client.ownHost(), ConfigManager::allowedProctoringHost());
        client.setOwnHost(ownHost);
        client.setSigningKey(QStringLiteral("k"));
        client.setBaseUrl(base);
        QSignalSpy events(&client, &ProctoringClient::eventIngested);
        QSignalSpy media(&client, &ProctoringClient::mediaUploaded);
        client.sendEvent(QStringLiteral("exam_start"), {}, QStringLiteral("c1"));
        client.uploadMedia(
            "jpeg", QStringLiteral("w.jpg"), QStringLiteral("image/jpeg"), QStringLiteral("c1"), {}, true);
        // Refused events emit no signal, so the test waits for a fixed time instead.
        QTest::qWait(200);
        // One event and one upload make two refusals, and each is logged with the base exactly as
        // given.
        QCOMPARE(log.count(QStringLiteral("insecure_url_rejected")), 2);
        QCOMPARE(log.last(QStringLiteral("insecure_url_rejected")).data.value(QStringLiteral("url")).toString(), base);
        QCOMPARE(events.size(), 0);
        QCOMPARE(media.size(), 1);
        QCOMPARE(media.first().at(3).toBool(), false);
        // The refusal comes before any request, so no rejection based on a reply is logged.
        QVERIFY(!log.contains(QStringLiteral("eventRejected")));
        QVERIFY(!log.contains(QStringLiteral("mediaRejected")));

        // Over https the own host keeps its slash and gets no index.php.
        client.setBaseUrl("https://" + ownHost + "/");
        QCOMPARE(client.resolvedBaseUrl(), "https://" + ownHost + "/");
    }

    // A service that accepts a request and never answers, answers a byte at a time or answers
    // without end, ends each request in time: the capture goes to the spool, as for an unreachable
    // service. Only the silent service needs a short time-out and only the dripping one a short
    // deadline; the others keep the usual ones, so that on a busy machine nothing but the limit
    // under test can end the request before the wait does.
    void stalledServiceEndsInTheSpool_data()
    {
        QTest::addColumn<LoopbackHttpServer::Reply>("reply");
        // timeoutMs is the silence time-out and deadlineFloorMs is the shortest total time a
        // transfer is allowed. error is the text expected in both rejection records.
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<int>("deadlineFloorMs");
        QTest::addColumn<QString>("error");
        QTest::newRow("never answers") << LoopbackHttpServer::Reply::stalling() << 300
                                       << TransferWatch::kDeadlineFloorMs << "délai de transfert dépassé";
        // Forty seconds of reply at this pace, never silent for long.
        QTest::newRow("drips its answer")
            << LoopbackHttpServer::Reply::dripping("{\"pad\":\"" + QByteArray(4000, 'x') + "\"}", 10) << 20000 << 300
            << "durée maximale de transfert dépassée";
        // The reply starts as an empty JSON reply and then gets a body 1024 bytes past the
        // client's reply cap, so the size cap ends it rather than a clock.
        LoopbackHttpServer::Reply huge = LoopbackHttpServer::Reply::json(200, QByteArray());
        huge.body = QByteArray(ProctoringClient::kMaxReplyBytes + 1024, 'x');
        QTest::newRow("answers beyond the size cap")
            << huge << 30000 << TransferWatch::kDeadlineFloorMs << "réponse trop volumineuse";
    }

    void stalledServiceEndsInTheSpool()
    {
        QFETCH(LoopbackHttpServer::Reply, reply);
        QFETCH(int, timeoutMs);
        QFETCH(int, deadlineFloorMs);
        QFETCH(QString, error);
        // The defaults are checked first, because the rows that keep them depend on these values:
        // 30 s of silence and the standard floor.
        QCOMPARE(ProctoringClient().transferTimeout(), 30000);
        QCOMPARE(ProctoringClient().transferDeadlineFloor(), TransferWatch::kDeadlineFloorMs);
        LogCapture log;
        Fixture f;
        f.client.setTransferTimeout(timeoutMs);
        f.client.setTransferDeadlineFloor(deadlineFloorMs);
        f.server.always(QStringLiteral("index.php/proctoring/events"), reply);
        f.server.always(QStringLiteral("index.php/proctoring/upload"), reply);
        QSignalSpy ingested(&f.client, &ProctoringClient::eventIngested);
        QSignalSpy uploaded(&f.client, &ProctoringClient::mediaUploaded);
        f.client.sendEvent(QStringLiteral("focus_lost"), {}, QStringLiteral("corr-s"));
        f.client.uploadMedia(
            "jpeg", QStringLiteral("webcam_9.jpg"), QStringLiteral("image/jpeg"), QStringLiteral("corr-s"), {}, true);
        // The event and the upload must both end within 20 s, long before the dripping reply would
        // finish.
        QVERIFY(QTest::qWaitFor([&] { return !ingested.isEmpty() && !uploaded.isEmpty(); }, 20000));
        // An event's success is argument 2; an upload's success is argument 3.
        QCOMPARE(ingested.first().at(2).toBool(), false);
        QCOMPARE(uploaded.first().at(3).toBool(), false);
        QCOMPARE(log.last(QStringLiteral("eventRejected")).data.value(QStringLiteral("error")).toString(), error);
        QCOMPARE(log.last(QStringLiteral("mediaRejected")).data.value(QStringLiteral("error")).toString(), error);
        // The upload asked to be spooled on failure, so its bytes must be in the folder under its
        // own name.
        QFile spooled(ProctoringClient::spoolDirectory() + QStringLiteral("/webcam_9.jpg"));
        QVERIFY(spooled.open(QIODevice::ReadOnly));
        QCOMPARE(spooled.readAll(), QByteArray("jpeg"));
    }

    // The request's body earns its time on the slow line: an exchange that lasts past the floor
    // but well within what its body adds succeeds, for a capture's form as for an event. Scaled
    // down: a floor of 500 ms, a slow line of 16 KiB/s and 128 KiB sent allow 8.5 s; the service
    // answers 2 s after it has read the request, four times the floor.
    void largeBodyEarnsItsTime_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::newRow("a capture") << true;
        QTest::newRow("an event") << false;
    }

    void largeBodyEarnsItsTime()
    {
        QFETCH(bool, upload);
        LogCapture log;
        Fixture f;
        f.client.setTransferDeadlineFloor(500);
        f.client.setTransferDeadlineRate(kScaledSlowLine);
        LoopbackHttpServer::Reply late = LoopbackHttpServer::Reply::json(200, QByteArray("{\"success\":true}"));
        // The service answers 2 s after it has read the request, four times the 500 ms floor. A
        // deadline of the floor alone would end the request first.
        late.delayMs = 2000;
        const QString route
            = upload ? QStringLiteral("index.php/proctoring/upload") : QStringLiteral("index.php/proctoring/events");
        f.server.always(route, late);
        QSignalSpy ingested(&f.client, &ProctoringClient::eventIngested);
        QSignalSpy uploaded(&f.client, &ProctoringClient::mediaUploaded);
        const QByteArray large(128 * 1024, 'x');
        if (upload) {
            f.client.uploadMedia(
                large, QStringLiteral("webcam_1.jpg"), QStringLiteral("image/jpeg"), QStringLiteral("c"), {}, true);
        } else {
            // The event carries the 128 KiB as a string in its payload, so its JSON body is at
            // least as large as the capture's form.
            f.client.sendEvent(QStringLiteral("focus_lost"), { { QStringLiteral("pad"), QString::fromLatin1(large) } },
                QStringLiteral("c"));
        }
        QSignalSpy& done = upload ? uploaded : ingested;
        QVERIFY(QTest::qWaitFor([&] { return !done.isEmpty(); }, 30000));
        // If the request failed, the message shows the error from the last rejection record.
        QVERIFY2(done.first().at(upload ? 3 : 2).toBool(),
            qPrintable(log.last(upload ? QStringLiteral("mediaRejected") : QStringLiteral("eventRejected"))
                           .data.value(QStringLiteral("error"))
                           .toString()));
        // Exactly one request reached the route: no retry is hiding a first failure.
        QCOMPARE(f.server.requestCount(route), 1);
        // The form or JSON wrapping makes the body on the wire larger than the 128 KiB of content.
        QVERIFY(f.server.requests(route).at(0).body.size() > large.size());
        QCOMPARE(spoolCount(), 0);
    }

    // Qt sends six requests at a time to one host and keeps the others waiting for a connection:
    // neither their silence watchdog nor their deadline counts that wait. Here the first six
    // captures get a long reply that keeps moving (about 2.5 s at four times the scaled slow
    // line, past the floor); the last two wait as long, then are answered at once.
    void capturesWaitingForAConnectionAreSent()
    {
        LogCapture log;
        Fixture f;
        f.client.setTransferTimeout(1000);
        f.client.setTransferDeadlineFloor(1000);
        f.client.setTransferDeadlineRate(kScaledSlowLine);
        const QString route = QStringLiteral("index.php/proctoring/upload");
        // The body is about 160 KiB, sent at four times the scaled line (64 KiB/s), so each long
        // reply takes about 2.5 s. It keeps moving the whole time, so the 1 s silence time-out
        // never fires, yet it runs past the 1 s floor.
        const LoopbackHttpServer::Reply longReply = LoopbackHttpServer::Reply::paced(
            "{\"success\":true,\"pad\":\"" + QByteArray(160 * 1024, 'x') + "\"}", 4 * kScaledSlowLine);
        // As requests arrive, the first six counted get the long reply and the seventh and eighth
        // get a short one. Those last two first wait about 2.5 s for a free connection, which is
        // longer than their 1 s limits.
        f.server.route(route, [&f, route, longReply](const LoopbackHttpServer::Request&) {
            return f.server.requestCount(route) <= 6 ? longReply
                                                     : LoopbackHttpServer::Reply::json(200, "{\"success\":true}");
        });
        QSignalSpy uploaded(&f.client, &ProctoringClient::mediaUploaded);
        for (int i = 0; i < 8; ++i) {
            f.client.uploadMedia("jpeg", QStringLiteral("webcam_%1.jpg").arg(i), QStringLiteral("image/jpeg"),
                QStringLiteral("c"), {}, true);
        }
        // 60 s leaves room for the six long replies and the two captures queued behind them.
        QVERIFY(QTest::qWaitFor([&] { return uploaded.size() == 8; }, 60000));
        for (const QList<QVariant>& outcome : std::as_const(uploaded)) {
            // A failure names the file and shows the error from the last rejection.
            QVERIFY2(outcome.at(3).toBool(),
                qPrintable(outcome.at(0).toString() + QStringLiteral(": ")
                    + log.last(QStringLiteral("mediaRejected")).data.value(QStringLiteral("error")).toString()));
        }
        // Each capture was sent exactly once.
        QCOMPARE(f.server.requestCount(route), 8);
        QCOMPARE(spoolCount(), 0);
    }

    // A wait that nothing ends still ends: a service that takes connections and never completes a
    // TLS handshake leaves every request waiting, and every one times out.
    void capturesBehindAConnectionThatNeverOpensTimeOut()
    {
        LogCapture log;
        // A bare TCP server that accepts connections but never speaks, so the TLS handshake for
        // the https base never completes.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QList<QTcpSocket*> held;
        // Each accepted connection is held open, so the client gets no close and is left waiting.
        connect(&silent, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket* socket = silent.nextPendingConnection())
                held.append(socket);
        });
        ProctoringClient client;
        client.setBaseUrl(QStringLiteral("https://127.0.0.1:%1").arg(silent.serverPort()));
        // Only the silence time-out is shortened. The captures stuck in the handshake and those
        // queued behind them must all end through it.
        client.setTransferTimeout(500);
        QSignalSpy uploaded(&client, &ProctoringClient::mediaUploaded);
        for (int i = 0; i < 8; ++i) {
            client.uploadMedia("jpeg", QStringLiteral("webcam_%1.jpg").arg(i), QStringLiteral("image/jpeg"),
                QStringLiteral("c"), {}, true);
        }
        QVERIFY(QTest::qWaitFor([&] { return uploaded.size() == 8; }, 30000));
        for (const QList<QVariant>& outcome : std::as_const(uploaded))
            QCOMPARE(outcome.at(3).toBool(), false);
        // Each of the eight captures logs its own rejection with the time-out message.
        QCOMPARE(log.count(QStringLiteral("mediaRejected")), 8);
        QCOMPARE(log.last(QStringLiteral("mediaRejected")).data.value(QStringLiteral("error")).toString(),
            QStringLiteral("délai de transfert dépassé"));
        // All eight asked to be spooled, so all eight files are in the folder.
        QCOMPARE(spoolCount(), 8);
    }

    // Signed captures and events never follow the service to another origin.
    void redirectElsewhereIsNotFollowed()
    {
        LoopbackHttpServer elsewhere;
        QVERIFY(elsewhere.listen());
        // A second server that would accept anything; it must never receive a request.
        elsewhere.setFallback(
            [](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Reply::json(200, QByteArray("{}")); });
        Fixture f;
        for (const QString& endpoint : { QStringLiteral("events"), QStringLiteral("upload") }) {
            LoopbackHttpServer::Reply redirect;
            // A 307 keeps the method and body, so following it would send the same signed request
            // to the other origin.
            redirect.status = 307;
            redirect.headers = { { QByteArrayLiteral("Location"),
                (elsewhere.origin() + "/index.php/proctoring/" + endpoint).toUtf8() } };
            f.server.always(QStringLiteral("index.php/proctoring/") + endpoint, redirect);
        }
        QSignalSpy ingested(&f.client, &ProctoringClient::eventIngested);
        QSignalSpy uploaded(&f.client, &ProctoringClient::mediaUploaded);
        f.client.sendEvent(QStringLiteral("exam_start"), {}, QStringLiteral("c"));
        f.client.uploadMedia(
            "jpeg", QStringLiteral("w.jpg"), QStringLiteral("image/jpeg"), QStringLiteral("c"), {}, true);
        QVERIFY(QTest::qWaitFor([&] { return !ingested.isEmpty() && !uploaded.isEmpty(); }, 10000));
        QCOMPARE(ingested.first().at(2).toBool(), false);
        QCOMPARE(uploaded.first().at(3).toBool(), false);
        // The short wait lets any forwarded request arrive before the count is taken.
        QTest::qWait(50);
        QCOMPARE(elsewhere.requests().size(), 0);
        // The refused upload asked to be spooled, so its file is in the folder.
        QVERIFY(QFile::exists(ProctoringClient::spoolDirectory() + QStringLiteral("/w.jpg")));
    }

    // The proctoring host's pin is checked by the client's own access manager: the pinned host
    // 127.0.0.3 serves a chain the client trusts, and only the pin decides.
    void pinnedHost_data()
    {
        QTest::addColumn<QString>("leafKey");
        QTest::addColumn<bool>("passes");
        // With no key path, the leaf key is left to the chain builder and is not the pinned key.
        // The second row uses the key file whose pin the client holds.
        QTest::newRow("wrong pin") << QString() << false;
        QTest::newRow("leaf carries a pin") << QStringLiteral(PELLIX_TEST_PIN_KEY_DIR "/leaf.key") << true;
    }

    void pinnedHost()
    {
        QFETCH(QString, leafKey);
        QFETCH(bool, passes);
        QTemporaryDir dir;
        TestCertificateChain::Options options;
        options.ipAddresses = { QStringLiteral("127.0.0.3") };
        options.leafKeyPath = leafKey;
        const TestCertificateChain chain = TestCertificateChain::make(dir.path(), options);
        QVERIFY2(chain.isValid(), qPrintable(chain.errorText()));
        LoopbackHttpServer server;
        FakeProctoringService service;
        service.mount(server);
        QVERIFY(server.listenTls(chain.chain(), chain.leafKey(), QHostAddress(QStringLiteral("127.0.0.3"))));
        // The trusting configuration becomes the process default so the chain passes the ordinary
        // checks. The scope guard puts the previous default back however the test ends, so later
        // tests are not affected.
        const QSslConfiguration previous = QSslConfiguration::defaultConfiguration();
        QSslConfiguration::setDefaultConfiguration(chain.trustingConfiguration());
        const auto restore = qScopeGuard([&previous] { QSslConfiguration::setDefaultConfiguration(previous); });

        LogCapture log;
        ProctoringClient client;
        client.setBaseUrl(server.origin());
        QSignalSpy ingested(&client, &ProctoringClient::eventIngested);
        client.sendEvent(QStringLiteral("exam_start"), {}, QStringLiteral("c"));
        QVERIFY(QTest::qWaitFor([&] { return !ingested.isEmpty(); }, 10000));
        // No ssl_errors_production record is logged, because the chain itself is trusted; only the
        // pin decides.
        QVERIFY(!log.contains(QStringLiteral("ssl_errors_production")));
        QCOMPARE(ingested.first().at(2).toBool(), passes);
        if (passes) {
            QCOMPARE(log.last(QStringLiteral("certPinOk")).component, QStringLiteral("proctor"));
            QCOMPARE(service.events().size(), 1);
            return;
        }
        QCOMPARE(
            log.last(QStringLiteral("cert_pin_mismatch")).data.value("host").toString(), QStringLiteral("127.0.0.3"));
        // On a pin mismatch no HTTP request ever reaches the server.
        QCOMPARE(server.requests().size(), 0);
    }

    void emptyCaptureIsReportedOnly()
    {
        LogCapture log;
        ProctoringClient client;
        QSignalSpy media(&client, &ProctoringClient::mediaUploaded);
        client.uploadMedia(
            QByteArray(), QStringLiteral("w.jpg"), QStringLiteral("image/jpeg"), QStringLiteral("c"), {}, true);
        // An empty capture is reported as failed at once, before any event loop runs. There is no
        // log record and nothing is spooled, even though spooling was asked for.
        QCOMPARE(media.size(), 1);
        QCOMPARE(media.first(),
            (QVariantList { QStringLiteral("w.jpg"), QStringLiteral("image/jpeg"), QStringLiteral("c"), false }));
        QVERIFY(log.records().isEmpty());
        QCOMPARE(spoolCount(), 0);
    }

    void unconfiguredUploadIsSpooled()
    {
        LogCapture log;
        ProctoringClient client;
        QSignalSpy media(&client, &ProctoringClient::mediaUploaded);
        // No base is set, so the capture cannot be sent. It is spooled at once and reported as
        // failed.
        client.uploadMedia(
            "jpeg-bytes", QStringLiteral("webcam_1.jpg"), QStringLiteral("image/jpeg"), QStringLiteral("c"), {}, true);
        QCOMPARE(media.size(), 1);
        QCOMPARE(media.first().at(3).toBool(), false);
        QFile spooled(ProctoringClient::spoolDirectory() + QStringLiteral("/webcam_1.jpg"));
        QVERIFY(spooled.open(QIODevice::ReadOnly));
        QCOMPARE(spooled.readAll(), QByteArray("jpeg-bytes"));
        const auto record = log.last(QStringLiteral("mediaSpooled"));
        QCOMPARE(record.level, JsonLogger::Warn);
        // bytes is the size of the capture: "jpeg-bytes" is 10 bytes.
        QCOMPARE(record.data,
            (QJsonObject {
                { QStringLiteral("file"), QStringLiteral("webcam_1.jpg") }, { QStringLiteral("bytes"), 10 } }));
    }

    void fullSpoolDropsTheCapture()
    {
        // One hundred files fill the spool to the cap, which the spoolFull record reports as max
        // 100.
        fillSpool(100);
        LogCapture log;
        ProctoringClient client;
        client.uploadMedia(
            "new", QStringLiteral("webcam_new.jpg"), QStringLiteral("image/jpeg"), QStringLiteral("c"), {}, true);
        QCOMPARE(spoolCount(), 100);
        QVERIFY(!QFile::exists(ProctoringClient::spoolDirectory() + QStringLiteral("/webcam_new.jpg")));
        const auto record = log.last(QStringLiteral("spoolFull"));
        QCOMPARE(record.level, JsonLogger::Warn);
        QCOMPARE(record.data,
            (QJsonObject {
                { QStringLiteral("max"), 100 }, { QStringLiteral("dropped"), QStringLiteral("webcam_new.jpg") } }));
        // A dropped capture is not also logged as spooled.
        QVERIFY(!log.contains(QStringLiteral("mediaSpooled")));
    }

    void spoolRefusesNamesOutsideIt()
    {
        LogCapture log;
        ProctoringClient client;
        // spoolMedia is called directly with a name one level up, which would land in the app data
        // folder next to pending_media.
        client.spoolMedia("x", QStringLiteral("../escaped.jpg"));
        QVERIFY(!QFile::exists(TestEnvironment::appDataDir() + QStringLiteral("/escaped.jpg")));
        // The failure record names the file exactly as given.
        QCOMPARE(log.last(QStringLiteral("spoolWriteFailed")).data,
            (QJsonObject { { QStringLiteral("file"), QStringLiteral("../escaped.jpg") } }));
    }

    void eventVerifiedByTheService_data()
    {
        QTest::addColumn<QString>("clientAttempt");
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("signedAttempt"); // empty: the body alone is signed

        const QJsonObject plain { { QStringLiteral("question"), 3 } };
        // The client's attempt id is added to the payload and is the first field of the signed
        // message.
        QTest::newRow("client attempt id added and bound")
            << "att-client" << plain << QByteArray("clé-secrète") << "att-client";
        // An attemptId already in the payload is kept and signed instead of the client's.
        QTest::newRow("payload keeps its own attempt id")
            << "att-client" << QJsonObject { { QStringLiteral("attemptId"), QStringLiteral("att-payload") } }
            << QByteArray("clé-secrète") << "att-payload";
        // Without an attempt id, the body itself is signed and no timestamp or nonce is sent.
        QTest::newRow("no attempt id: body signed") << "" << plain << QByteArray("clé-secrète") << "";
        // An attemptId that is not a string counts as none, so the body is signed. The expected
        // payload keeps 42 because a payload that already holds attemptId is not changed.
        QTest::newRow("non-text attempt id: body signed")
            << "att-client" << QJsonObject { { QStringLiteral("attemptId"), 42 } } << QByteArray("clé-secrète") << "";
        // A 100-byte key is longer than the 64-byte HMAC block, so it is hashed before use.
        QTest::newRow("key longer than a block") << "att-client" << plain << QByteArray(100, 'k') << "att-client";
        // Without a key no X-Signature is sent, but the timestamp and nonce still are, and the
        // service still counts the request as valid.
        QTest::newRow("no key: unsigned but stamped") << "att-client" << plain << QByteArray() << "att-client";
        QTest::newRow("no key, no attempt id") << "" << plain << QByteArray() << "";
    }

    void eventVerifiedByTheService()
    {
        QFETCH(QString, clientAttempt);
        QFETCH(QJsonObject, payload);
        QFETCH(QByteArray, key);
        QFETCH(QString, signedAttempt);

        LogCapture log;
        Fixture f(key);
        // Fails early if the fixture could not listen, instead of failing later on a result that
        // only looks like a failed send.
        QVERIFY(f.server.isListening());
        f.client.setAttemptId(clientAttempt);
        QSignalSpy ingested(&f.client, &ProctoringClient::eventIngested);
        f.client.sendEvent(QStringLiteral("focus_lost"), payload, QStringLiteral("corr-7"));
        QCOMPARE(
            waitForSignal(ingested), (QVariantList { QStringLiteral("focus_lost"), QStringLiteral("corr-7"), true }));

        QCOMPARE(f.service.events().size(), 1);
        const auto received = f.service.events().constFirst();
        QVERIFY2(received.refusal.isEmpty(), qPrintable(received.refusal));
        QVERIFY(received.signatureValid);
        QCOMPARE(received.path, QStringLiteral("/index.php/proctoring/events"));
        QCOMPARE(received.headers.value("x-correlation-id"), QByteArray("corr-7"));
        QCOMPARE(received.headers.value("content-type"), QByteArray("application/json"));
        // No Authorization header is sent.
        QVERIFY(!received.headers.contains("authorization"));
        QCOMPARE(received.headers.contains("x-signature"), !key.isEmpty());
        QCOMPARE(received.headers.contains("x-timestamp"), !signedAttempt.isEmpty());
        QCOMPARE(received.headers.contains("x-nonce"), !signedAttempt.isEmpty());
        if (!signedAttempt.isEmpty()) {
            QVERIFY(received.signedMessage.startsWith(signedAttempt.toUtf8() + '|'));
            QCOMPARE(received.headers.value("x-nonce").size(), 16);
        } else {
            // Without an attempt id, the service verifies the raw body bytes.
            QCOMPARE(received.signedMessage, received.body);
        }

        QJsonObject expectedPayload = payload;
        if (!payload.contains(QStringLiteral("attemptId")) && !clientAttempt.isEmpty())
            expectedPayload.insert(QStringLiteral("attemptId"), clientAttempt);
        const QJsonObject envelope { { QStringLiteral("correlation_id"), QStringLiteral("corr-7") },
            { QStringLiteral("event_type"), QStringLiteral("focus_lost") },
            { QStringLiteral("payload"), expectedPayload } };
        // QJsonObject keeps its keys sorted, so this byte comparison also fixes the order
        // correlation_id, event_type, payload, and rules out any extra field.
        QCOMPARE(received.body, QJsonDocument(envelope).toJson(QJsonDocument::Compact));
        QVERIFY(!log.contains(QStringLiteral("eventRejected")));
    }

    void wrongKeyIsRefused()
    {
        LogCapture log;
        Fixture f;
        // Only the service's key changes, after the fixture gave both sides the same key.
        f.service.setSigningKey("another key");
        f.client.setAttemptId(QStringLiteral("att-1"));
        QSignalSpy ingested(&f.client, &ProctoringClient::eventIngested);
        f.client.sendEvent(QStringLiteral("exam_start"), {}, QStringLiteral("corr-1"));
        QCOMPARE(waitForSignal(ingested).value(2).toBool(), false);

        // The service answered 401. The client logs the status, an excerpt of the reply and a
        // non-empty error under the event's correlation id.
        QCOMPARE(f.service.received().constFirst().status, 401);
        QCOMPARE(log.count(QStringLiteral("eventRejected")), 1);
        const auto record = log.last(QStringLiteral("eventRejected"));
        QCOMPARE(record.component, QStringLiteral("proctor"));
        QCOMPARE(record.correlationId, QStringLiteral("corr-1"));
        QCOMPARE(record.data.value(QStringLiteral("event")).toString(), QStringLiteral("exam_start"));
        QCOMPARE(record.data.value(QStringLiteral("http")).toInt(), 401);
        QVERIFY(record.data.value(QStringLiteral("reply")).toString().contains(QStringLiteral("signature refusée")));
        QVERIFY(!record.data.value(QStringLiteral("error")).toString().isEmpty());
    }

    void noncesAreFreshPerRequest()
    {
        Fixture f;
        f.client.setAttemptId(QStringLiteral("att-1"));
        QSignalSpy ingested(&f.client, &ProctoringClient::eventIngested);
        for (int i = 0; i < 3; ++i)
            f.client.sendEvent(QStringLiteral("key_press"), {}, QStringLiteral("c"));
        // The three events are sent back to back, and the test waits until all three are reported.
        QTRY_COMPARE_WITH_TIMEOUT(ingested.size(), 3, 10000);
        QSet<QByteArray> nonces;
        for (const auto& r : f.service.events()) {
            QCOMPARE(r.status, 200);
            nonces.insert(r.headers.value("x-nonce"));
        }
        // Three distinct nonces, even with the same attempt and event type; a repeated nonce would
        // be refused by the service as a replay.
        QCOMPARE(nonces.size(), 3);
    }

    void localhostBaseGetsIndexPhp()
    {
        Fixture f;
        // Plain http to localhost is allowed, and index.php is added, so the request reaches the
        // mounted routes.
        f.client.setBaseUrl(QStringLiteral("http://localhost:%1").arg(f.server.port()));
        QSignalSpy ingested(&f.client, &ProctoringClient::eventIngested);
        f.client.sendEvent(QStringLiteral("exam_start"), {}, QStringLiteral("c"));
        QCOMPARE(waitForSignal(ingested).value(2).toBool(), true);
        QCOMPARE(f.service.events().constFirst().path, QStringLiteral("/index.php/proctoring/events"));
    }

    void errorReplies_data()
    {
        QTest::addColumn<LoopbackHttpServer::Reply>("reply");
        QTest::addColumn<int>("http");

        LoopbackHttpServer::Reply page;
        page.status = 503;
        page.headers = { { QByteArrayLiteral("Content-Type"), QByteArrayLiteral("text/html; charset=utf-8") } };
        page.body = errorPage();
        QTest::newRow("html error page") << page << 503;
        // With an empty body, the logged reply excerpt is empty.
        QTest::newRow("server error without body") << LoopbackHttpServer::Reply::json(500, QByteArray()) << 500;
        // The server closes without answering, so the logged http status is 0.
        QTest::newRow("connection closed without reply") << LoopbackHttpServer::Reply::closing() << 0;
    }

    void errorReplies()
    {
        QFETCH(LoopbackHttpServer::Reply, reply);
        QFETCH(int, http);
        LogCapture log;
        Fixture f;
        f.server.always(QStringLiteral("index.php/proctoring/events"), reply);
        f.server.always(QStringLiteral("index.php/proctoring/upload"), reply);
        QSignalSpy ingested(&f.client, &ProctoringClient::eventIngested);
        QSignalSpy uploaded(&f.client, &ProctoringClient::mediaUploaded);

        f.client.sendEvent(QStringLiteral("exam_finish"), {}, QStringLiteral("corr-e"));
        // The event is sent and finished before the upload starts, so each rejection record
        // belongs to one request.
        QCOMPARE(waitForSignal(ingested).value(2).toBool(), false);
        f.client.uploadMedia(
            "jpeg", QStringLiteral("screen_1.jpg"), QStringLiteral("image/jpeg"), QStringLiteral("corr-e"), {}, true);
        QCOMPARE(waitForSignal(uploaded).value(3).toBool(), false);
        // waitForSignal removed the first emission of each, so a size of 0 here means neither
        // signal fired a second time.
        QTest::qWait(50);
        QCOMPARE(ingested.size(), 0);
        QCOMPARE(uploaded.size(), 0);

        // The expected excerpt is the first 200 bytes decoded as UTF-8. For the HTML page this
        // cuts é in half, and the client must log exactly the same text.
        const QString excerpt = QString::fromUtf8(reply.body.left(200));
        QCOMPARE(log.count(QStringLiteral("eventRejected")), 1);
        const auto eventRecord = log.last(QStringLiteral("eventRejected"));
        QCOMPARE(eventRecord.data.value(QStringLiteral("http")).toInt(), http);
        QCOMPARE(eventRecord.data.value(QStringLiteral("reply")).toString(), excerpt);
        QCOMPARE(log.count(QStringLiteral("mediaRejected")), 1);
        const auto mediaRecord = log.last(QStringLiteral("mediaRejected"));
        QCOMPARE(mediaRecord.level, JsonLogger::Warn);
        QCOMPARE(mediaRecord.correlationId, QStringLiteral("corr-e"));
        QCOMPARE(mediaRecord.data.value(QStringLiteral("file")).toString(), QStringLiteral("screen_1.jpg"));
        QCOMPARE(mediaRecord.data.value(QStringLiteral("http")).toInt(), http);
        QCOMPARE(mediaRecord.data.value(QStringLiteral("reply")).toString(), excerpt);
        QVERIFY(!mediaRecord.data.value(QStringLiteral("error")).toString().isEmpty());
        // The upload asked to be spooled, so after the failure screen_1.jpg is in the folder.
        QVERIFY(QFile::exists(ProctoringClient::spoolDirectory() + QStringLiteral("/screen_1.jpg")));
    }

    void uploadVerifiedByTheService_data()
    {
        QTest::addColumn<QJsonObject>("meta");
        QTest::addColumn<QString>("mediaType");
        QTest::addColumn<QByteArray>("key");

        const QJsonObject meta { { QStringLiteral("kind"), QStringLiteral("webcam") },
            { QStringLiteral("mode"), QStringLiteral("periodic") }, { QStringLiteral("monotonicCaptureId"), 4 } };
        QTest::newRow("photo with meta") << meta << "image/jpeg" << QByteArray("clé-secrète");
        // With empty meta no meta part is sent, leaving only media and correlation_id.
        QTest::newRow("empty meta: two parts") << QJsonObject() << "image/jpeg" << QByteArray("clé-secrète");
        // Without a media type the media part has no Content-Type header.
        QTest::newRow("no media type") << meta << "" << QByteArray("clé-secrète");
        QTest::newRow("no key: unsigned but stamped") << meta << "image/jpeg" << QByteArray();
    }

    void uploadVerifiedByTheService()
    {
        QFETCH(QJsonObject, meta);
        QFETCH(QString, mediaType);
        QFETCH(QByteArray, key);

        LogCapture log;
        Fixture f(key);
        // Bytes that a text path would mangle: NUL, CR LF and a fake boundary line.
        const QByteArray jpeg = QByteArray("\xff\xd8\xff\xe0\0\r\n--boundary\r\n", 18) + QByteArray(5000, '\x7f');
        QSignalSpy uploaded(&f.client, &ProctoringClient::mediaUploaded);
        f.client.uploadMedia(
            jpeg, QStringLiteral("webcam_1700000000.jpg"), mediaType, QStringLiteral("corr-u"), meta, true);
        QCOMPARE(waitForSignal(uploaded),
            (QVariantList { QStringLiteral("webcam_1700000000.jpg"), mediaType, QStringLiteral("corr-u"), true }));

        QCOMPARE(f.service.uploads().size(), 1);
        const auto received = f.service.uploads().constFirst();
        QVERIFY2(received.refusal.isEmpty(), qPrintable(received.refusal));
        QVERIFY(received.signatureValid);
        QCOMPARE(received.path, QStringLiteral("/index.php/proctoring/upload"));
        QCOMPARE(received.headers.value("x-correlation-id"), QByteArray("corr-u"));
        QCOMPARE(received.headers.contains("x-signature"), !key.isEmpty());
        QCOMPARE(received.headers.value("x-nonce").size(), 16);

        QCOMPARE(received.parts.size(), meta.isEmpty() ? 2 : 3);
        const auto* media = received.part("media");
        QVERIFY(media);
        QCOMPARE(media->fileName, QByteArray("webcam_1700000000.jpg"));
        QCOMPARE(media->body, jpeg);
        QCOMPARE(media->headers.contains("content-type"), !mediaType.isEmpty());
        QCOMPARE(received.part("correlation_id")->body, QByteArray("corr-u"));
        // The meta part holds compact JSON, and its hex SHA-256 is the third field of the signed
        // message. With no meta that field is empty.
        const QByteArray metaJson = QJsonDocument(meta).toJson(QJsonDocument::Compact);
        const QByteArray metaHash
            = meta.isEmpty() ? QByteArray() : QCryptographicHash::hash(metaJson, QCryptographicHash::Sha256).toHex();
        if (!meta.isEmpty()) {
            QCOMPARE(received.part("meta")->body, metaJson);
            QCOMPARE(received.part("meta")->headers.value("content-type"), QByteArray("application/json"));
        }
        // The signed message starts with the file name, the capture's size in bytes and the meta
        // hash. The capture here is 18 + 5000 = 5018 bytes.
        QVERIFY(received.signedMessage.startsWith(
            "webcam_1700000000.jpg|" + QByteArray::number(jpeg.size()) + '|' + metaHash + '|'));
        // A successful upload logs nothing and spools nothing.
        QVERIFY(log.records().isEmpty());
        QCOMPARE(spoolCount(), 0);
    }

    // A capture's name may come back from the spool folder, where any name can be made: quotes,
    // backslashes and line breaks must neither end the quoted name nor start new fields or headers.
    void awkwardFileNamesKeepTheFormIntact_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("receivedName");
        QTest::addColumn<bool>("signatureValid");

        // The quote, the semicolon and the text that looks like a name parameter must all read
        // back as part of the file name.
        QTest::newRow("quote and semicolon")
            << QStringLiteral("clip \"a\"; name=meta.jpg") << QByteArray("clip \"a\"; name=meta.jpg") << true;
        // The trailing backslash must be escaped, or it would take the closing quote.
        QTest::newRow("backslash before the closing quote")
            << QStringLiteral("dossier\\") << QByteArray("dossier\\") << true;
        // The backslash and the quote are both escaped, so the name reads back with its backslash.
        QTest::newRow("escaped-looking quote") << QStringLiteral("a\\\"b.jpg") << QByteArray("a\\\"b.jpg") << true;
        // The service reads the encoded name, which is not the one signed: refused, then spooled.
        QTest::newRow("line break with a header after it") << QStringLiteral("x.jpg\r\nContent-Type: text/html")
                                                           << QByteArray("x.jpg%0D%0AContent-Type: text/html") << false;
    }

    void awkwardFileNamesKeepTheFormIntact()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, receivedName);
        QFETCH(bool, signatureValid);

        LogCapture log;
        Fixture f(QByteArray("clé-secrète"));
        const QJsonObject meta { { QStringLiteral("kind"), QStringLiteral("webcam") } };
        QSignalSpy uploaded(&f.client, &ProctoringClient::mediaUploaded);
        f.client.uploadMedia(
            "jpeg bytes", fileName, QStringLiteral("image/jpeg"), QStringLiteral("corr-n"), meta, false);
        // Success follows the service's signature check: true for the first three rows, false for
        // the line-break row.
        QCOMPARE(waitForSignal(uploaded).value(3).toBool(), signatureValid);

        QCOMPARE(f.service.uploads().size(), 1);
        const auto received = f.service.uploads().constFirst();
        QCOMPARE(received.signatureValid, signatureValid);
        QCOMPARE(received.parts.size(), 3);
        const auto* media = received.part("media");
        QVERIFY(media);
        QCOMPARE(media->fileName, receivedName);
        QCOMPARE(media->body, QByteArray("jpeg bytes"));
        QCOMPARE(media->headers.value("content-type"), QByteArray("image/jpeg"));
        // The media part has exactly two headers, so nothing in the file name started a header of
        // its own.
        QCOMPARE(media->headers.size(), 2);
        QCOMPARE(received.part("correlation_id")->body, QByteArray("corr-n"));
        QCOMPARE(received.part("meta")->body, QJsonDocument(meta).toJson(QJsonDocument::Compact));
    }

    void failedUploadReplacesTheSpooledFile()
    {
        Fixture f;
        f.server.always(QStringLiteral("index.php/proctoring/upload"), LoopbackHttpServer::Reply::json(502, "{}"));
        QSignalSpy uploaded(&f.client, &ProctoringClient::mediaUploaded);
        f.client.uploadMedia(
            "first", QStringLiteral("webcam_2.jpg"), QStringLiteral("image/jpeg"), QStringLiteral("c"), {}, true);
        QVERIFY(!waitForSignal(uploaded).isEmpty());
        // A second failure for the same name overwrites the spooled file rather than adding
        // another.
        f.client.uploadMedia(
            "second!", QStringLiteral("webcam_2.jpg"), QStringLiteral("image/jpeg"), QStringLiteral("c"), {}, true);
        QVERIFY(!waitForSignal(uploaded).isEmpty());
        QFile spooled(ProctoringClient::spoolDirectory() + QStringLiteral("/webcam_2.jpg"));
        QVERIFY(spooled.open(QIODevice::ReadOnly));
        QCOMPARE(spooled.readAll(), QByteArray("second!"));
        QCOMPARE(spoolCount(), 1);
    }

    void failedUploadWithoutSpooling()
    {
        LogCapture log;
        Fixture f;
        f.server.always(QStringLiteral("index.php/proctoring/upload"), LoopbackHttpServer::Reply::json(500, "{}"));
        QSignalSpy uploaded(&f.client, &ProctoringClient::mediaUploaded);
        f.client.uploadMedia(
            "jpeg", QStringLiteral("webcam_3.jpg"), QStringLiteral("image/jpeg"), QStringLiteral("c"), {}, false);
        // The failure is logged as mediaRejected but, with spooling off, the capture is never
        // written to the folder.
        QCOMPARE(waitForSignal(uploaded).value(3).toBool(), false);
        QCOMPARE(log.count(QStringLiteral("mediaRejected")), 1);
        QVERIFY(!log.contains(QStringLiteral("mediaSpooled")));
        QCOMPARE(spoolCount(), 0);
    }

    void clientDestroyedWithRepliesInFlight()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.always(QStringLiteral("index.php/proctoring/events"), LoopbackHttpServer::Reply::stalling());
        server.always(QStringLiteral("index.php/proctoring/upload"), LoopbackHttpServer::Reply::stalling());
        LogCapture log;
        // The trailing underscore is needed because Qt defines signals as a macro.
        int signals_ = 0;
        {
            ProctoringClient client;
            client.setBaseUrl(server.origin());
            connect(&client, &ProctoringClient::eventIngested, this, [&signals_]() { ++signals_; });
            connect(&client, &ProctoringClient::mediaUploaded, this, [&signals_]() { ++signals_; });
            client.sendEvent(QStringLiteral("exam_start"), {}, QStringLiteral("c"));
            client.uploadMedia(
                "jpeg", QStringLiteral("w.jpg"), QStringLiteral("image/jpeg"), QStringLiteral("c"), {}, true);
            // Both requests have reached the server and are stalled there when the client is
            // destroyed at the end of this block.
            QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 2, 10000);
        }
        QTest::qWait(50);
        // Destroying the client drops both requests without a trace: no signal, no rejection
        // record and nothing spooled, although the upload asked to be spooled.
        QCOMPARE(signals_, 0);
        QVERIFY(!log.contains(QStringLiteral("eventRejected")));
        QVERIFY(!log.contains(QStringLiteral("mediaRejected")));
        QCOMPARE(spoolCount(), 0);
    }

    void purge_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<bool>("missingDirectory");
        QTest::newRow("missing spool") << 0 << true;
        QTest::newRow("empty spool") << 0 << false;
        QTest::newRow("three captures") << 3 << false;
    }

    void purge()
    {
        QFETCH(int, files);
        QFETCH(bool, missingDirectory);
        if (missingDirectory)
            QDir(ProctoringClient::spoolDirectory()).removeRecursively();
        else
            fillSpool(files);
        LogCapture log;
        ProctoringClient::purgePendingMedia();
        // Purging empties the folder but leaves it in place, and it does not create the folder
        // when it is missing.
        QCOMPARE(QDir(TestEnvironment::appDataDir() + QStringLiteral("/pending_media")).exists(), !missingDirectory);
        // When no file was removed, nothing is logged.
        if (files == 0) {
            QVERIFY(log.records().isEmpty());
            return;
        }
        QCOMPARE(spoolCount(), 0);
        const auto record = log.last(QStringLiteral("spoolPurged"));
        QCOMPARE(record.level, JsonLogger::Info);
        // The spoolPurged record reports how many files were removed.
        QCOMPARE(record.data, (QJsonObject { { QStringLiteral("files"), files } }));
    }
};

PELLIX_TEST_MAIN(TestProctoringClient)
#include "TestProctoringClient.moc"
