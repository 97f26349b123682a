/*
 * Tests ConfigManager against an INI file in a temporary folder. URL normalisation and the
 * proctoring host allow-list are checked as pure functions. The other tests check what
 * construction and reload() read, which signals they emit, what they log through LogCapture and
 * what they push into JsonLogger's runtime config. init() removes the file and resets the logger
 * before each test, and writeIni() must come before construction or reload() for the manager to
 * see new text.
 */
#include "ConfigManager.h"
#include "JsonLogger.h"
#include "LogCapture.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestConfigManager : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Counts writeIni calls; each call's trailing comment is this many bytes long.
    int m_writes = 0;

    QString iniPath() const { return m_dir.filePath(QStringLiteral("config.ini")); }

    // QSettings caches by size and time: a comment of growing length makes every write differ.
    void writeIni(const QString& text)
    {
        QFile f(iniPath());
        // QVERIFY only returns from this helper, so a failed open is recorded but the calling test
        // goes on.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        f.write("\n; " + QByteArray(++m_writes, 'x') + "\n");
    }

private slots:
    void initTestCase() { initQuietTestLogger(); }

    // Each test starts without a config file and with the logger back on a default Config with
    // console echo off, so debug, limits and flags set by an earlier test or ConfigManager don't
    // leak in.
    void init()
    {
        QFile::remove(iniPath());
        JsonLogger::Config defaults;
        defaults.consoleEcho = false;
        JsonLogger::applyRuntimeConfig(defaults);
    }

    void serverUrlNormalisation_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("url without index.php") << "https://exam.test/api"
                                               << "https://exam.test/api/index.php";
        QTest::newRow("trailing slash") << "https://exam.test/api/"
                                        << "https://exam.test/api/index.php";
        QTest::newRow("already index.php, trimmed") << "  https://exam.test/index.php \t"
                                                    << "https://exam.test/index.php";
        QTest::newRow("case-sensitive suffix") << "https://exam.test/INDEX.PHP"
                                               << "https://exam.test/INDEX.PHP/index.php";
        QTest::newRow("empty gives built-in") << "   " << ConfigManager::builtInServerUrl();
    }

    void serverUrlNormalisation()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(ConfigManager::normalizeServerUrl(value), expected);
    }

    // Only the exact allowed host passes: a host that merely ends in it is rejected, as are other
    // hosts and unparsable text, and each rejection returns the built-in URL. An accepted URL
    // keeps its host's letter case and gains a trailing slash after its path, so .../v2 becomes
    // .../v2/.
    void proctoringAllowList_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("rejected");
        const QUrl builtIn(ConfigManager::builtInProctoringUrl());
        const QString host = ConfigManager::allowedProctoringHost();
        QString upper = builtIn.toString();
        upper.replace(host, host.toUpper());
        const QString withPath = builtIn.resolved(QUrl(QStringLiteral("/v2"))).toString();
        QTest::newRow("empty gives built-in") << "" << builtIn.toString() << false;
        QTest::newRow("allowed host, path gets slash") << withPath << withPath + "/" << false;
        QTest::newRow("host in capitals kept as written") << upper << upper << false;
        QTest::newRow("other host") << "https://evil.test/" << builtIn.toString() << true;
        QTest::newRow("allowed host as sub-domain suffix") << "https://x" + host + "/" << builtIn.toString() << true;
        QTest::newRow("not a url") << "::::" << builtIn.toString() << true;
    }

    void proctoringAllowList()
    {
        QFETCH(QString, configured);
        QFETCH(QString, expected);
        QFETCH(bool, rejected);
        // Starts as the opposite of the expected flag, so the row fails unless
        // resolveProctoringBaseUrl writes the flag.
        bool wasRejected = !rejected;
        QCOMPARE(ConfigManager::resolveProctoringBaseUrl(configured, &wasRejected), expected);
        QCOMPARE(wasRejected, rejected);
    }

    // With no file the manager uses the built-in URLs and thresholds 2 and 5, logs change events
    // for the server and proctoring URLs but none for logging settings, and leaves the logger at
    // debug on with a 1048576-byte limit.
    void noConfigFile()
    {
        LogCapture capture;
        ConfigManager config(nullptr, iniPath());
        QCOMPARE(config.serverUrl(), ConfigManager::builtInServerUrl());
        QCOMPARE(config.proctoringBaseUrl(), ConfigManager::builtInProctoringUrl());
        QCOMPARE(config.focusWarningThreshold(), 2);
        QCOMPARE(config.focusDangerThreshold(), 5);
        QVERIFY(capture.contains("serverUrlChanged"));
        QVERIFY(capture.contains("proctoringChanged"));
        QVERIFY(!capture.contains("loggingRuntimeChanged"));
        QVERIFY(!capture.contains("loggingDebugChanged"));
        QCOMPARE(JsonLogger::currentConfig().enableDebug, true);
        QCOMPARE(JsonLogger::currentConfig().maxBytes, qint64(1048576));
    }

    void relativePathIsBesideTheProgram()
    {
        // A relative path is resolved against the program's folder, not the working directory.
        ConfigManager config(nullptr, QStringLiteral("config.ini"));
        QCOMPARE(config.configPath(), QDir(QCoreApplication::applicationDirPath()).filePath("config.ini"));
    }

    void rejectedProctoringHostIsLogged()
    {
        // Written without a trailing slash; the logged "configured" value has one added.
        writeIni("[Proctoring]\nbaseUrl=https://evil.test\n");
        LogCapture capture;
        ConfigManager config(nullptr, iniPath());
        QCOMPARE(config.proctoringBaseUrl(), ConfigManager::builtInProctoringUrl());
        const auto rec = capture.last("proctoringUrlRejected");
        QCOMPARE(rec.level, JsonLogger::Warn);
        QCOMPARE(rec.data.value("configured").toString(), QStringLiteral("https://evil.test/"));
        QCOMPARE(rec.data.value("reason").toString(), QStringLiteral("hostNotWhitelisted"));
    }

    void removedKeys()
    {
        writeIni("[Server]\nurl=https://exam.test\n[focusAlert]\nwarningThreshold=7\ndangerThreshold=9\n");
        ConfigManager config(nullptr, iniPath());
        QCOMPARE(config.serverUrl(), QStringLiteral("https://exam.test/index.php"));
        QCOMPARE(config.focusWarningThreshold(), 7);
        // Spies are made after construction so they count only what reload emits.
        QSignalSpy urlSpy(&config, &ConfigManager::serverUrlChanged);
        QSignalSpy thresholdSpy(&config, &ConfigManager::focusThresholdsChanged);
        writeIni("[logging]\nflushImmediate=true\n");
        // The url key is gone, so the URL falls back to the built-in one with one change signal;
        // the removed thresholds keep their last values 7 and 9 and emit nothing.
        config.reload();
        QCOMPARE(config.serverUrl(), ConfigManager::builtInServerUrl());
        QCOMPARE(urlSpy.count(), 1);
        QCOMPARE(config.focusWarningThreshold(), 7);
        QCOMPARE(config.focusDangerThreshold(), 9);
        QCOMPARE(thresholdSpy.count(), 0);
    }

    void unchangedReloadEmitsOnlyReloaded()
    {
        writeIni("[Server]\nurl=https://exam.test/\n[logging]\nmaxFiles=4\n");
        ConfigManager config(nullptr, iniPath());
        QSignalSpy reloaded(&config, &ConfigManager::configReloaded);
        QSignalSpy url(&config, &ConfigManager::serverUrlChanged);
        QSignalSpy thresholds(&config, &ConfigManager::focusThresholdsChanged);
        QSignalSpy debug(&config, &ConfigManager::loggingDebugChanged);
        QSignalSpy runtime(&config, &ConfigManager::loggingRuntimeChanged);
        // Made after construction, the capture sees only the reload's log events.
        LogCapture capture;
        // The file text is the same, so reload emits configReloaded alone and logs only
        // serverUrlUnchanged.
        config.reload();
        QCOMPARE(reloaded.count(), 1);
        QCOMPARE(url.count() + thresholds.count() + debug.count() + runtime.count(), 0);
        QCOMPARE(capture.events(), QStringList { "serverUrlUnchanged" });
    }

    void reloadIntervalZeroStopsTimer()
    {
        writeIni("[configReload]\nintervalMs=30000\n");
        ConfigManager config(nullptr, iniPath());
        config.setAutoReloadInterval(30000);
        QVERIFY(config.autoReloadActive());
        LogCapture capture;
        writeIni("[configReload]\nintervalMs=0\n");
        // Interval 0 from the file stops the running timer and logs the interval change then the
        // stop, after the URL check.
        config.reload();
        QVERIFY(!config.autoReloadActive());
        QCOMPARE(capture.events(),
            (QStringList { "serverUrlUnchanged", "autoReloadIntervalChanged", "autoReloadDisabled" }));
        capture.clear();
        // Zero again with the timer already stopped logs nothing.
        config.setAutoReloadInterval(0);
        QVERIFY(capture.records().isEmpty());
    }

    void changedIntervalRestartsRunningTimerOnly()
    {
        ConfigManager config(nullptr, iniPath());
        writeIni("[configReload]\nintervalMs=5000\n");
        // A changed interval from the file does not start a stopped timer.
        config.reload();
        QVERIFY(!config.autoReloadActive());
        config.setAutoReloadInterval(30000);
        writeIni("[configReload]\nintervalMs=20\n");
        // While the timer runs, a new interval from the file restarts it at that value.
        config.reload();
        QVERIFY(config.autoReloadActive());
        QCOMPARE(config.reloadIntervalMs(), 20);
        LogCapture capture;
        // QTRY_VERIFY_WITH_TIMEOUT spins the event loop, so the 20 ms timer must tick within 2000
        // ms.
        QTRY_VERIFY_WITH_TIMEOUT(capture.contains("autoReloadTick"), 2000);
    }

    void debugFlag_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<bool>("debugAfter");
        QTest::addColumn<qint64>("maxBytesAfter");
        QTest::addColumn<int>("maxFilesAfter");
        // Defaults seen here are debug on, 1048576 bytes and 5 files; only the keys present in the
        // file change them.
        QTest::newRow("file turns debug off") << "[logging]\nenableDebug=false\n" << false << qint64(1048576) << 5;
        QTest::newRow("only maxFiles keeps debug on") << "[logging]\nmaxFiles=3\n" << true << qint64(1048576) << 3;
        // The value exceeds qint64's maximum, so the previous 1048576-byte limit stays.
        QTest::newRow("huge maxBytes keeps limit") << "[logging]\nmaxBytes=18446744073709551615\n"
                                                   << true << qint64(1048576) << 5;
        QTest::newRow("maxBytes taken") << "[logging]\nmaxBytes=2048\n" << true << qint64(2048) << 5;
    }

    void debugFlag()
    {
        QFETCH(QString, ini);
        QFETCH(bool, debugAfter);
        QFETCH(qint64, maxBytesAfter);
        QFETCH(int, maxFilesAfter);
        writeIni(ini);
        ConfigManager config(nullptr, iniPath());
        QCOMPARE(JsonLogger::currentConfig().enableDebug, debugAfter);
        QCOMPARE(JsonLogger::currentConfig().maxBytes, maxBytesAfter);
        QCOMPARE(JsonLogger::currentConfig().maxFiles, maxFilesAfter);
    }

    void debugKeptAfterKeyRemoved()
    {
        // The logger starts with debug off so the file must be what turns it on.
        JsonLogger::setDebugEnabled(false);
        writeIni("[logging]\nenableDebug=true\n");
        ConfigManager config(nullptr, iniPath());
        QCOMPARE(JsonLogger::currentConfig().enableDebug, true);
        writeIni("[logging]\nflushImmediate=true\n");
        // Dropping enableDebug from the file keeps debug on instead of returning to a default.
        config.reload();
        QCOMPARE(config.debugLogging(), true);
        QCOMPARE(JsonLogger::currentConfig().enableDebug, true);
    }

    void malformedFileStillStarts()
    {
        // Control bytes, broken section headers and a key without a value must not stop
        // construction.
        writeIni(QString::fromLatin1("\x01\x02[[[Server\nurl\n=\n[focusAlert]\nwarningThreshold=abc\n"));
        ConfigManager config(nullptr, iniPath());
        QCOMPARE(config.serverUrl(), ConfigManager::builtInServerUrl());
        // A threshold that is not a number reads as 0 here, not as the default 2.
        QCOMPARE(config.focusWarningThreshold(), 0);
    }
};

PELLIX_TEST_MAIN(TestConfigManager)
#include "TestConfigManager.moc"
