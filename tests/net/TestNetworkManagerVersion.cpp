/*
 * Checks two NetworkManager fetches against the fake exam server. The first is the app-version
 * check, which maps the server's status and download link to a verdict emitted through
 * appVersionChecked. The second is the forbidden-process list, fetched on sign-in and stored in
 * SystemMonitor's registry. That registry lives for the whole process, so test functions, run in
 * declaration order, see what earlier ones loaded; listWithoutTokenSendsNothing needs to run
 * before any list is stored. The fixture only starts the server; each test builds its own
 * ClientUnderTest, signs it in when needed, and reads log records through LogCapture.
 */
#include "FakeExamServer.h"
#include "LogCapture.h"
#include "NetTestKit.h"
#include "SystemMonitor.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

// The version gate and the forbidden-process list against the fake exam server. The registry is
// process-wide, so this executable owns it.
class TestNetworkManagerVersion : public QObject
{
    Q_OBJECT

private:
    SignedInClient m_net; // the server only: each test binds its own clients

    static LoopbackHttpServer::Reply reply(int status, const QByteArray& body)
    {
        return LoopbackHttpServer::Reply::json(status, body);
    }

    // Waits for one verdict; fails the test on a second one.
    static QList<QVariant> versionOf(NetworkManager& client)
    {
        QSignalSpy checked(&client, &NetworkManager::appVersionChecked);
        client.checkAppVersion();
        if (!QTest::qWaitFor([&] { return !checked.isEmpty(); }, 10000))
            return {};
        // Leaves room for a duplicate verdict, which makes the helper return an empty list.
        QTest::qWait(20);
        return checked.size() == 1 ? checked.at(0) : QList<QVariant>();
    }

    // Fetches the list once and returns the failure text, or "" once it is ready.
    static QString fetchList(NetworkManager& client)
    {
        QSignalSpy ready(&client, &NetworkManager::forbiddenProcessesReady);
        QSignalSpy failed(&client, &NetworkManager::forbiddenProcessesFailed);
        client.fetchForbiddenProcesses();
        if (!QTest::qWaitFor([&] { return ready.size() + failed.size() > 0; }, 10000))
            return QStringLiteral("(no answer)");
        return failed.isEmpty() ? QString() : failed.at(0).at(0).toString();
    }

private slots:
    void initTestCase() { initQuietTestLogger(); }

    void init() { QVERIFY(m_net.listen()); }

    void cleanup() { m_net.reset(); }

    void versionReplies_data()
    {
        // Columns: status and link served, expected verdict, the link the signal must carry (empty
        // when dropped), and the scheme appVersionUrlRejected must name (empty when nothing is
        // rejected).
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("downloadUrl");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("keptUrl");
        QTest::addColumn<QString>("rejectedScheme");
        const QString https = QStringLiteral("https://dl.example/pellix.deb");
        QTest::newRow("supported") << "supported"
                                   << "" << int(NetworkManager::Supported) << ""
                                   << "";
        QTest::newRow("deprecated with https link")
            << "deprecated" << https << int(NetworkManager::Deprecated) << https << "";
        // Only an https link is kept; http and ftp links are dropped and logged with their scheme,
        // while the verdict still follows the status.
        QTest::newRow("obsolete with http link refused") << "obsolete"
                                                         << "http://dl.example/x" << int(NetworkManager::Obsolete) << ""
                                                         << "http";
        // Status matching is case-sensitive: "Obsolete" and "SUPPORTED" both give Unknown.
        QTest::newRow("capitalised status") << "Obsolete"
                                            << "" << int(NetworkManager::Unknown) << ""
                                            << "";
        QTest::newRow("status in capitals") << "SUPPORTED"
                                            << "" << int(NetworkManager::Unknown) << ""
                                            << "";
        QTest::newRow("ftp link refused") << "obsolete"
                                          << "ftp://dl.example/x" << int(NetworkManager::Obsolete) << ""
                                          << "ftp";
        // The scheme check ignores case, so an upper-case HTTPS link is kept exactly as written.
        QTest::newRow("link scheme in capitals kept")
            << "deprecated"
            << "HTTPS://dl.example/x" << int(NetworkManager::Deprecated) << "HTTPS://dl.example/x"
            << "";
    }

    void versionReplies()
    {
        QFETCH(QString, status);
        QFETCH(QString, downloadUrl);
        QFETCH(int, verdict);
        QFETCH(QString, keptUrl);
        QFETCH(QString, rejectedScheme);
        m_net.fake->setVersionStatus(status, QStringLiteral("Une nouvelle version est disponible"), downloadUrl);
        ClientUnderTest client(m_net.fake->baseUrl());
        LogCapture log;
        const QList<QVariant> args = versionOf(*client.client);
        QCOMPARE(args.size(), 3);
        QCOMPARE(args.at(0).value<NetworkManager::VersionVerdict>(), NetworkManager::VersionVerdict(verdict));
        QCOMPARE(args.at(1).toString(), QStringLiteral("Une nouvelle version est disponible"));
        QCOMPARE(args.at(2).toString(), keptUrl);

        const auto info = log.last(QStringLiteral("appVersionChecked"));
        QCOMPARE(info.data.value("status").toString(), status);
        // hasUrl reports whether a link survived the scheme check, not whether the server sent
        // one.
        QCOMPARE(info.data.value("hasUrl").toBool(), !keptUrl.isEmpty());
        QCOMPARE(log.count(QStringLiteral("appVersionUrlRejected")), rejectedScheme.isEmpty() ? 0 : 1);
        if (!rejectedScheme.isEmpty())
            QCOMPARE(log.last(QStringLiteral("appVersionUrlRejected")).data.value("scheme").toString(), rejectedScheme);

        const auto sent = m_net.fake->server().requests(QStringLiteral("app/version"));
        QCOMPARE(sent.size(), 1);
        // The version check is an unauthenticated GET carrying the platform header.
        QCOMPARE(sent.at(0).method, QByteArray("GET"));
        QCOMPARE(sent.at(0).header("X-Client-Platform"), QByteArray("linux"));
        QVERIFY(!sent.at(0).hasHeader("Authorization"));
    }

    void versionFailures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("record");
        // A body that is not a JSON object is unparsable; any non-200 status or a closed
        // connection is a check failure, even when the body holds a valid status.
        QTest::newRow("JSON array") << "reply" << QByteArray(R"(["supported"])") << 200 << "appVersionUnparsable";
        QTest::newRow("not JSON") << "reply" << QByteArray("<html>supported</html>") << 200 << "appVersionUnparsable";
        QTest::newRow("empty body") << "reply" << QByteArray() << 200 << "appVersionUnparsable";
        QTest::newRow("426 with a status in its body")
            << "reply" << QByteArray(R"({"status":"supported"})") << 426 << "appVersionCheckFailed";
        QTest::newRow("500") << "reply" << QByteArray(R"({"status":"supported"})") << 500 << "appVersionCheckFailed";
        QTest::newRow("connection closed") << "close" << QByteArray() << 0 << "appVersionCheckFailed";
    }

    void versionFailures()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, record);
        m_net.fake->override(QStringLiteral("app/version"),
            kind == QLatin1String("close") ? LoopbackHttpServer::Reply::closing() : reply(status, body));
        ClientUnderTest client(m_net.fake->baseUrl());
        LogCapture log;
        const QList<QVariant> args = versionOf(*client.client);
        QCOMPARE(args.size(), 3);
        // Every failure yields Unknown with an empty message and link, and never logs
        // appVersionChecked.
        QCOMPARE(args.at(0).value<NetworkManager::VersionVerdict>(), NetworkManager::Unknown);
        QCOMPARE(args.at(1).toString(), QString());
        QCOMPARE(args.at(2).toString(), QString());
        QCOMPARE(log.count(record), 1);
        QVERIFY(!log.contains(QStringLiteral("appVersionChecked")));
    }

    void versionServerUnreachable()
    {
        // Port 1 on loopback is expected to refuse the connection, and the failure record must
        // carry a non-empty error text.
        ClientUnderTest client(QStringLiteral("http://127.0.0.1:1/index.php"));
        LogCapture log;
        const QList<QVariant> args = versionOf(*client.client);
        QCOMPARE(args.size(), 3);
        QCOMPARE(args.at(0).value<NetworkManager::VersionVerdict>(), NetworkManager::Unknown);
        QVERIFY(!log.last(QStringLiteral("appVersionCheckFailed")).data.value("error").toString().isEmpty());
    }

    // Runs first among the list tests: the registry has never been loaded yet.
    void listWithoutTokenSendsNothing()
    {
        ClientUnderTest client(m_net.fake->baseUrl());
        LogCapture log;
        QSignalSpy failed(client.client.get(), &NetworkManager::forbiddenProcessesFailed);
        // Without a token the failure is emitted during the call itself: no request goes out,
        // nothing is logged, and the fetch is not left marked in flight.
        client->fetchForbiddenProcesses();
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Non authentifié"));
        QVERIFY(!client->isForbiddenFetchInFlight());
        QTest::qWait(50);
        QCOMPARE(m_net.fake->server().requests().size(), 0);
        QVERIFY(log.records().isEmpty());
        QVERIFY(!SystemMonitor::isForbiddenProcessListLoaded());
    }

    void signInFetchesTheList()
    {
        ClientUnderTest client(m_net.fake->baseUrl());
        QSignalSpy ready(client.client.get(), &NetworkManager::forbiddenProcessesReady);
        // Sign-in triggers the list fetch by itself; no explicit fetch call is made here.
        QVERIFY(signInForTest(*client.client, FakeExamServer::demoEmail(), FakeExamServer::demoPassword()));
        QVERIFY(QTest::qWaitFor([&] { return ready.size() == 1; }, 10000));
        const auto sent = m_net.fake->server().requests(QStringLiteral("app/forbiddenProcesses"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).header("Authorization"), "Bearer " + client->authToken().toUtf8());
        QCOMPARE(sent.at(0).header("X-Client-Platform"), QByteArray("linux"));
        // The three items and the version string are the fake server's default list.
        QCOMPARE(SystemMonitor::forbiddenProcessCount(), 3);
        QCOMPARE(SystemMonitor::forbiddenProcessListVersion(), QStringLiteral("2024.3"));
    }

    void itemsStoredWithTheirLimits()
    {
        // Five entries: a padded upper-case name with an empty label, a 101-character name, a
        // 150-character label, a numeric name and a bare string; only the first and third are
        // expected to be stored.
        m_net.fake->forbiddenProcesses() = QJsonArray {
            QJsonObject { { "name", " OBS64.EXE " }, { "label", "" }, { "category", " recording " } },
            QJsonObject { { "name", QString(101, QLatin1Char('n')) }, { "label", "trop long" } },
            QJsonObject { { "name", "discord" }, { "label", QString(150, QLatin1Char('l')) } },
            QJsonObject { { "name", 42 } },
            QStringLiteral("zoom"),
        };
        // An 80-character version, expected to be stored cut to 64 characters.
        m_net.fake->setForbiddenListVersion(QString(80, QLatin1Char('v')));
        ClientUnderTest client(m_net.fake->baseUrl());
        QVERIFY(signInForTest(*client.client, FakeExamServer::demoEmail(), FakeExamServer::demoPassword()));
        // Waits for the sign-in fetch to end before capturing logs, so the records come from the
        // explicit fetch alone.
        QVERIFY(QTest::qWaitFor([&] { return !client->isForbiddenFetchInFlight(); }, 10000));
        LogCapture log;
        QCOMPARE(fetchList(*client.client), QString());

        QCOMPARE(SystemMonitor::forbiddenProcessCount(), 2);
        QCOMPARE(SystemMonitor::forbiddenProcessListVersion(), QString(64, QLatin1Char('v')));
        // "/usr/bin/obs64" is expected to match the trimmed OBS64.EXE entry, reported with label
        // "OBS64" because its own label was empty, and "Discord" to match "discord", whose label
        // is cut to 100 characters; the category keeps its spaces.
        const QList<ForbiddenProcessMatch> found = SystemMonitor::detectForbidden({ "/usr/bin/obs64", "Discord" });
        QCOMPARE(found.size(), 2);
        QCOMPARE(found.at(0).label, QStringLiteral("OBS64"));
        QCOMPARE(found.at(0).category, QStringLiteral(" recording "));
        QCOMPARE(found.at(1).label.size(), 100);
        const auto loaded = log.last(QStringLiteral("forbiddenProcessesLoaded"));
        QCOMPARE(loaded.data.value("count").toInt(), 2);
        QCOMPARE(loaded.data.value("version").toString().size(), 64);
    }

    void twoFetchesInARowSendOne()
    {
        ClientUnderTest client(m_net.fake->baseUrl());
        QVERIFY(signInForTest(*client.client, FakeExamServer::demoEmail(), FakeExamServer::demoPassword()));
        QVERIFY(QTest::qWaitFor([&] { return !client->isForbiddenFetchInFlight(); }, 10000));
        // Clears the sign-in fetch so only the two calls below are counted.
        m_net.fake->server().clearRequests();
        QSignalSpy ready(client.client.get(), &NetworkManager::forbiddenProcessesReady);
        QSignalSpy failed(client.client.get(), &NetworkManager::forbiddenProcessesFailed);
        client->fetchForbiddenProcesses();
        // The second call finds a fetch in flight and sends nothing, so one request and one ready
        // signal follow.
        client->fetchForbiddenProcesses();
        QVERIFY(client->isForbiddenFetchInFlight());
        QVERIFY(QTest::qWaitFor([&] { return ready.size() == 1; }, 10000));
        QTest::qWait(50);
        QCOMPARE(ready.size(), 1);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(m_net.fake->server().requestCount(QStringLiteral("app/forbiddenProcesses")), 1);
        QVERIFY(!client->isForbiddenFetchInFlight());
    }

    void badReplyKeepsThePreviousList_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("record");
        // Bodies without an items array (an object or missing items, a top-level array, non-JSON,
        // empty) fail with the unreadable text; a 404 or a closed connection fails with transport
        // text, so those rows use "*" to accept any non-empty text other than the timeout marker.
        const QString unreadable = QStringLiteral("Réponse illisible");
        QTest::newRow("items is an object") << "reply" << QByteArray(R"({"items":{"name":"obs"}})") << 200 << unreadable
                                            << "forbiddenProcessesUnparsable";
        QTest::newRow("items missing") << "reply" << QByteArray(R"({"version":"9"})") << 200 << unreadable
                                       << "forbiddenProcessesUnparsable";
        QTest::newRow("array") << "reply" << QByteArray(R"([{"name":"obs"}])") << 200 << unreadable
                               << "forbiddenProcessesUnparsable";
        QTest::newRow("not JSON") << "reply" << QByteArray("<html>") << 200 << unreadable
                                  << "forbiddenProcessesUnparsable";
        QTest::newRow("empty body") << "reply" << QByteArray() << 200 << unreadable << "forbiddenProcessesUnparsable";
        QTest::newRow("server error") << "reply" << QByteArray(R"({"items":[]})") << 404 << "*"
                                      << "forbiddenProcessesFetchFailed";
        QTest::newRow("connection closed") << "close" << QByteArray() << 0 << "*"
                                           << "forbiddenProcessesFetchFailed";
    }

    void badReplyKeepsThePreviousList()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, failure);
        QFETCH(QString, record);
        ClientUnderTest client(m_net.fake->baseUrl());
        QVERIFY(signInForTest(*client.client, FakeExamServer::demoEmail(), FakeExamServer::demoPassword()));
        QVERIFY(QTest::qWaitFor([&] { return !client->isForbiddenFetchInFlight(); }, 10000));
        // Sign-in already loaded a list; each failure below must leave its count and version
        // unchanged.
        const int before = SystemMonitor::forbiddenProcessCount();
        const QString version = SystemMonitor::forbiddenProcessListVersion();
        QVERIFY(before > 0);

        m_net.fake->override(QStringLiteral("app/forbiddenProcesses"),
            kind == QLatin1String("close") ? LoopbackHttpServer::Reply::closing() : reply(status, body));
        LogCapture log;
        const QString got = fetchList(*client.client);
        if (failure == QLatin1String("*"))
            QVERIFY2(!got.isEmpty() && got != QLatin1String("(no answer)"), qPrintable(got));
        else
            QCOMPARE(got, failure);
        QCOMPARE(log.count(record), 1);
        if (record == QLatin1String("forbiddenProcessesFetchFailed")) {
            // A transport failure records that the previous list was kept and logs the same text
            // the signal emitted.
            QCOMPARE(log.last(record).data.value("keptPrevious").toBool(), true);
            QCOMPARE(log.last(record).data.value("error").toString(), got);
        }
        QCOMPARE(SystemMonitor::forbiddenProcessCount(), before);
        QCOMPARE(SystemMonitor::forbiddenProcessListVersion(), version);
        QVERIFY(!client->isForbiddenFetchInFlight());
    }

    void listOfInvalidItemsIsReported()
    {
        // Empty, blank and missing names are all dropped; a list with none left is logged once as
        // unusable at Warn level, yet still counts as loaded with zero entries.
        m_net.fake->forbiddenProcesses() = QJsonArray { QJsonObject { { "name", "" } },
            QJsonObject { { "name", "  " } }, QJsonObject { { "label", "Sans nom" } } };
        ClientUnderTest client(m_net.fake->baseUrl());
        LogCapture log;
        QVERIFY(signInForTest(*client.client, FakeExamServer::demoEmail(), FakeExamServer::demoPassword()));
        QVERIFY(QTest::qWaitFor([&] { return log.contains(QStringLiteral("forbiddenProcessesLoaded")); }, 10000));
        QCOMPARE(log.count(QStringLiteral("forbiddenProcessListUnusable")), 1);
        QCOMPARE(log.last(QStringLiteral("forbiddenProcessListUnusable")).data.value("dropped").toInt(), 3);
        QCOMPARE(log.last(QStringLiteral("forbiddenProcessListUnusable")).level, JsonLogger::Warn);
        QCOMPARE(SystemMonitor::forbiddenProcessCount(), 0);
        QVERIFY(SystemMonitor::isForbiddenProcessListLoaded());
    }

    void emptyListReplacesTheOldOne()
    {
        // An empty array is a valid list: it replaces whatever earlier tests loaded and is not
        // reported as unusable.
        m_net.fake->forbiddenProcesses() = QJsonArray();
        ClientUnderTest client(m_net.fake->baseUrl());
        QVERIFY(signInForTest(*client.client, FakeExamServer::demoEmail(), FakeExamServer::demoPassword()));
        LogCapture log;
        QVERIFY(QTest::qWaitFor([&] { return !client->isForbiddenFetchInFlight(); }, 10000));
        QCOMPARE(fetchList(*client.client), QString());
        QCOMPARE(SystemMonitor::forbiddenProcessCount(), 0);
        QCOMPARE(log.last(QStringLiteral("forbiddenProcessesLoaded")).data.value("count").toInt(-1), 0);
        QVERIFY(!log.contains(QStringLiteral("forbiddenProcessListUnusable")));
    }
};

PELLIX_TEST_MAIN(TestNetworkManagerVersion)
#include "TestNetworkManagerVersion.moc"
