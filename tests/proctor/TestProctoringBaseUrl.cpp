/*
 * Checks ProctoringBaseUrl, which turns configured text into the base URL that proctoring requests
 * are built on. resolve trims the text and refuses plain-http remote hosts and text without a
 * scheme. It appends index.php, except for the own host passed in, which gets a trailing slash
 * instead. It also reports the trimmed candidate it was given. pickCandidate chooses which of
 * three sources to resolve, and endpointUrl joins an endpoint path onto the result. The table
 * passes a fixed test host as the own host, while builtInUrlOfThisBuildIsAccepted runs the build's
 * real URL and host through the same rules.
 */
#include "ConfigManager.h"
#include "ProctoringBaseUrl.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QtTest>

class TestProctoringBaseUrl : public QObject
{
    Q_OBJECT

private slots:
    void resolution_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("rejected");

        // The own host passed to resolve in every row.
        const QString own = QStringLiteral("proctoring.own.test");
        // Loopback hosts may use plain http. index.php is appended after the path, and a trailing
        // slash is not doubled.
        QTest::newRow("localhost over http gets index.php") << "http://localhost:8080"
                                                            << "http://localhost:8080/index.php" << false;
        QTest::newRow("127.0.0.1 with trailing slash") << "http://127.0.0.1:8765/"
                                                       << "http://127.0.0.1:8765/index.php" << false;
        // The surrounding space and newline are trimmed, and a path already ending in index.php is
        // left as it is.
        QTest::newRow("loopback already on index.php") << " http://127.0.0.1/api/index.php\n"
                                                       << "http://127.0.0.1/api/index.php" << false;
        // Loopback detection ignores the case of the host, but the host and path are kept as
        // written.
        QTest::newRow("upper-case host is loopback") << "http://LOCALHOST/x"
                                                     << "http://LOCALHOST/x/index.php" << false;
        QTest::newRow("https remote host gets index.php") << "https://exam.remote.test/api/"
                                                          << "https://exam.remote.test/api/index.php" << false;
        // The index.php check is case-sensitive, so INDEX.PHP still gets index.php appended.
        QTest::newRow("index.php suffix is case-sensitive") << "https://exam.remote.test/INDEX.PHP"
                                                            << "https://exam.remote.test/INDEX.PHP/index.php" << false;
        // The own host over https gets a trailing slash instead of index.php.
        QTest::newRow("own host over https: slash, no index.php")
            << "https://" + own << "https://" + own + "/" << false;
        // The own host keeps its own path, and the upper-case scheme is not rewritten.
        QTest::newRow("own host keeps its path") << "HTTPS://" + own + "/v2/"
                                                 << "HTTPS://" + own + "/v2/" << false;
        // Plain http is refused for every host that is not loopback, the own host included.
        QTest::newRow("own host over plain http is refused") << "http://" + own + "/" << QString() << true;
        QTest::newRow("plain http remote host is refused") << "http://exam.remote.test/" << QString() << true;
        QTest::newRow("no scheme is refused") << "exam.remote.test/api" << QString() << true;
        QTest::newRow("loopback look-alike is refused") << "http://127.0.0.1.remote.test/" << QString() << true;
        // Blank text gives an empty url that is not marked rejected, so "nothing configured"
        // differs from "refused".
        QTest::newRow("empty stays empty") << "   " << QString() << false;
        // Text that does not parse as a URL comes back exactly as given, with rejected false.
        QTest::newRow("unparsable text passes unchanged") << "http://[::1"
                                                          << "http://[::1" << false;
    }

    void resolution()
    {
        QFETCH(QString, candidate);
        QFETCH(QString, expected);
        QFETCH(bool, rejected);
        const auto result = ProctoringBaseUrl::resolve(candidate, QStringLiteral("proctoring.own.test"));
        QCOMPARE(result.url, expected);
        QCOMPARE(result.rejected, rejected);
        // candidate echoes the trimmed input in every row, refused or not.
        QCOMPARE(result.candidate, candidate.trimmed());
    }

    void builtInUrlOfThisBuildIsAccepted()
    {
        // This uses the build's own URL and host, so a build whose built-in URL breaks these rules
        // fails here.
        const QString builtIn = ConfigManager::builtInProctoringUrl();
        const auto result = ProctoringBaseUrl::resolve(builtIn, ConfigManager::allowedProctoringHost());
        QVERIFY2(!result.rejected, qPrintable(builtIn));
        QVERIFY(!result.url.isEmpty());
    }

    void candidateOrder_data()
    {
        QTest::addColumn<QString>("explicitBase");
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("expected");
        // The priority is the explicit base, then the configured proctoring URL, then the exam
        // server; the first one that is not empty wins.
        QTest::newRow("explicit wins") << "https://a/"
                                       << "https://b/"
                                       << "https://c/"
                                       << "https://a/";
        QTest::newRow("configured proctoring next") << ""
                                                    << "https://b/"
                                                    << "https://c/"
                                                    << "https://b/";
        QTest::newRow("exam server last") << ""
                                          << ""
                                          << "https://c/"
                                          << "https://c/";
        // When every source is empty, the result is empty.
        QTest::newRow("nothing at all") << ""
                                        << ""
                                        << ""
                                        << "";
    }

    void candidateOrder()
    {
        QFETCH(QString, explicitBase);
        QFETCH(QString, configured);
        QFETCH(QString, server);
        QFETCH(QString, expected);
        QCOMPARE(ProctoringBaseUrl::pickCandidate(explicitBase, configured, server), expected);
    }

    void endpointUrl_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("expected");
        // The endpoint is appended to the base's path, separated by a single slash.
        QTest::newRow("after index.php") << "http://localhost:8080/index.php"
                                         << "proctoring/events"
                                         << "http://localhost:8080/index.php/proctoring/events";
        // A leading slash on the endpoint is dropped, so the join has one slash, not two.
        QTest::newRow("leading slash dropped once") << "https://p.test/"
                                                    << "/proctoring/upload"
                                                    << "https://p.test/proctoring/upload";
        // The base's query is not part of its path, so it stays at the end after the endpoint is
        // appended.
        QTest::newRow("query of the base stays") << "https://p.test/index.php?tenant=7"
                                                 << "proctoring/events"
                                                 << "https://p.test/index.php/proctoring/events?tenant=7";
        QTest::newRow("base path with slash") << "https://p.test/v2/"
                                              << "proctoring/events"
                                              << "https://p.test/v2/proctoring/events";
    }

    void endpointUrl()
    {
        QFETCH(QString, base);
        QFETCH(QString, endpoint);
        QFETCH(QString, expected);
        QCOMPARE(ProctoringBaseUrl::endpointUrl(base, endpoint).toString(), expected);
    }
};

PELLIX_TEST_MAIN(TestProctoringBaseUrl)
#include "TestProctoringBaseUrl.moc"
