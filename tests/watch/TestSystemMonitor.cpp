/*
 * Exercises SystemMonitor's forbidden-process registry, its name matching and its scan of running
 * processes. setForbiddenProcesses validates and normalises a JSON list and replaces the shared
 * registry as a whole, tagged with a version. detectForbidden then walks the stored entries in
 * order and pairs each with the first running name that processMatches accepts. The registry is
 * shared by every test, so neverLoadedFindsNothing must keep its place ahead of any test that
 * stores. One test scans the real system for a child with a single-argument command line. Another
 * stores from a second thread while the main thread reads, and counts any read that sees a partial
 * list.
 */
#include "DisguisedProcess.h"
#include "JsonLogger.h"
#include "LogCapture.h"
#include "RunUniqueName.h"
#include "SystemMonitor.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

// The registry is process-wide: the first test sees it before anything was stored, the others
// store their own list first.
class TestSystemMonitor : public QObject
{
    Q_OBJECT

private:
    // Copies under the registry's own mutex, so the copy cannot interleave with a store from
    // another thread.
    static QList<ForbiddenProcessEntry> storedEntries()
    {
        ForbiddenProcessRegistry& registry = SystemMonitor::forbiddenProcessRegistry();
        QMutexLocker lock(&registry.mutex);
        return registry.entries;
    }

    // Blank label and category are sent as empty strings, not left out, so the tests see how
    // blanks are treated.
    static QJsonObject item(const QString& name, const QString& label = {}, const QString& category = {})
    {
        return QJsonObject { { "name", name }, { "label", label }, { "category", category } };
    }

private slots:
    void initTestCase() { initQuietTestLogger(); }

    // An untouched registry reports not loaded, no entries, an empty version, and no match for any
    // name.
    void neverLoadedFindsNothing()
    {
        QVERIFY(!SystemMonitor::isForbiddenProcessListLoaded());
        QCOMPARE(SystemMonitor::forbiddenProcessCount(), 0);
        QVERIFY(SystemMonitor::forbiddenProcessListVersion().isEmpty());
        QVERIFY(SystemMonitor::detectForbidden({ "firefox", "obs" }).isEmpty());
    }

    void normalizeProcessName_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("normalized");
        // Trimming comes before the suffix check, and only one case-insensitive ".exe" is removed.
        QTest::newRow("padded with exe in capitals") << " OBS64.EXE "
                                                     << "OBS64";
        QTest::newRow("mixed-case suffix") << "tool.Exe"
                                           << "tool";
        QTest::newRow("suffix after trailing space") << "x.exe\n"
                                                     << "x";
        QTest::newRow("only the suffix") << ".exe"
                                         << "";
        QTest::newRow("one suffix removed") << "app.exe.exe"
                                            << "app.exe";
        // The suffix needs its dot; a name merely ending in those letters is left alone.
        QTest::newRow("exe without dot") << "notepadexe"
                                         << "notepadexe";
        QTest::newRow("plain") << "discord"
                               << "discord";
    }

    void normalizeProcessName()
    {
        QFETCH(QString, input);
        QFETCH(QString, normalized);
        QCOMPARE(SystemMonitor::normalizeProcessName(input), normalized);
    }

    void processMatches_data()
    {
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("entryName");
        QTest::addColumn<bool>("matches");
        // Per these rows, a running name matches on its base name or on one white-space separated
        // word, case-insensitively, after one ".exe" is dropped from either side; entry names are
        // never split into words.
        QTest::newRow("same name other case") << "obs64"
                                              << "OBS64" << true;
        QTest::newRow("full path") << "/usr/bin/OBS64"
                                   << "OBS64" << true;
        QTest::newRow("exe on the running side") << "OBS64.exe"
                                                 << "obs64" << true;
        QTest::newRow("exe on the entry side") << "/opt/x/Discord"
                                               << "discord.EXE" << true;
        QTest::newRow("word of a spaced name") << "Web Content"
                                               << "content" << true;
        QTest::newRow("words split at any white space") << "Isolated \t Web"
                                                        << "web" << true;
        // Only white space splits a running name, so the hyphenated name matches only as a whole.
        QTest::newRow("hyphenated name is one word") << "obs-studio"
                                                     << "obs" << false;
        QTest::newRow("substring is no match") << "anydesk"
                                               << "desk" << false;
        QTest::newRow("spaced entry never splits") << "teamviewer"
                                                   << "team viewer" << false;
        QTest::newRow("empty entry") << "firefox"
                                     << "" << false;
        QTest::newRow("blank entry") << "  "
                                     << " .exe" << false;
        // A path ending in a slash has an empty base name, and a directory along the path does not
        // count as a match.
        QTest::newRow("running path without base") << "/usr/bin/"
                                                   << "bin" << false;
        // What the registry stores for "app.exe.exe", against the program itself.
        QTest::newRow("stored entry keeping a second exe") << "/opt/app.exe.exe"
                                                           << "app.exe" << true;
        // What it stores for ".exe.exe": a name that normalises to nothing is still a name.
        QTest::newRow("stored entry that normalises to nothing") << "/opt/.exe.exe"
                                                                 << ".exe" << true;
        // What it stores for "two\nwords\n.exe": trimmed before the suffix goes, not after.
        QTest::newRow("stored entry ending in white space") << "/opt/two\nwords\n.exe"
                                                            << "two\nwords\n"
                                                            << true;
        // An entry ".exe" matches a running base name of ".exe" but not "a.exe", so a name that
        // normalises to nothing does not match everything.
        QTest::newRow("stored entry that normalises to nothing, same program") << "/opt/.exe"
                                                                               << ".exe" << true;
        QTest::newRow("stored entry that normalises to nothing, other program") << "/opt/a.exe"
                                                                                << ".exe" << false;
    }

    void processMatches()
    {
        QFETCH(QString, running);
        QFETCH(QString, entryName);
        QFETCH(bool, matches);
        // Name and label are the same string because these rows test matching alone.
        QCOMPARE(SystemMonitor::processMatches(running, ForbiddenProcessEntry { entryName, entryName, {} }), matches);
    }

    void storedWithLimits()
    {
        const QString name100(100, QLatin1Char('n'));
        // Nine items, four stored. The 101-character name is dropped, while the 100-character one
        // is kept. The non-object items, the numeric name and the missing name are dropped. The
        // 150-character label is cut to 100, the label "  Discord  " is trimmed, but the category
        // " Capture " is kept as given. The empty label falls back to the normalised name "OBS64".
        // The 80-character version is cut to 64.
        const QJsonArray items { item(" OBS64.EXE "), item(QString(101, QLatin1Char('n')), "too long"),
            item("x", QString(150, QLatin1Char('L')), " Capture "), QStringLiteral("not an object"), 42,
            QJsonObject { { "name", 5 }, { "label", "number name" } }, QJsonObject { { "label", "no name" } },
            QJsonObject { { "name", "discord" }, { "label", "  Discord  " }, { "category", "chat" } }, item(name100) };
        LogCapture capture;
        SystemMonitor::setForbiddenProcesses(items, QString(80, QLatin1Char('v')));
        QVERIFY(SystemMonitor::isForbiddenProcessListLoaded());
        QCOMPARE(SystemMonitor::forbiddenProcessListVersion(), QString(64, QLatin1Char('v')));
        QCOMPARE(SystemMonitor::forbiddenProcessCount(), 4);
        const QList<ForbiddenProcessEntry> entries = storedEntries();
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries[0].name, QStringLiteral("OBS64"));
        QCOMPARE(entries[0].label, QStringLiteral("OBS64"));
        QCOMPARE(entries[1].name, QStringLiteral("x"));
        QCOMPARE(entries[1].label, QString(100, QLatin1Char('L')));
        QCOMPARE(entries[1].category, QStringLiteral(" Capture "));
        QCOMPARE(entries[2].label, QStringLiteral("Discord"));
        QCOMPARE(entries[2].category, QStringLiteral("chat"));
        QCOMPARE(entries[3].name, name100);
        // Part of the list survived: the dropped items are nothing to warn about.
        QVERIFY(!capture.contains(QStringLiteral("forbiddenProcessListUnusable")));
    }

    void emptyListReplacesAndStaysLoaded()
    {
        SystemMonitor::setForbiddenProcesses({ item("obs") }, "r1");
        QCOMPARE(SystemMonitor::forbiddenProcessCount(), 1);
        LogCapture capture;
        // An empty list is a valid replacement: the old entry goes, the version changes, and the
        // registry stays loaded without a warning.
        SystemMonitor::setForbiddenProcesses({}, "r2");
        QCOMPARE(SystemMonitor::forbiddenProcessCount(), 0);
        QVERIFY(SystemMonitor::isForbiddenProcessListLoaded());
        QCOMPARE(SystemMonitor::forbiddenProcessListVersion(), QStringLiteral("r2"));
        QVERIFY(SystemMonitor::detectForbidden({ "obs" }).isEmpty());
        QVERIFY(!capture.contains(QStringLiteral("forbiddenProcessListUnusable")));
    }

    void listWithNoValidItemIsReported()
    {
        LogCapture capture;
        // None of the three items is valid (a bare string, an empty name, a 101-character name),
        // so one warning reports 3 dropped along with the version.
        SystemMonitor::setForbiddenProcesses(
            { QStringLiteral("obs"), item(""), item(QString(101, QLatin1Char('n'))) }, "r3");
        QCOMPARE(SystemMonitor::forbiddenProcessCount(), 0);
        QVERIFY(SystemMonitor::isForbiddenProcessListLoaded());
        QCOMPARE(capture.count(QStringLiteral("forbiddenProcessListUnusable")), 1);
        const LogCapture::Record record = capture.last(QStringLiteral("forbiddenProcessListUnusable"));
        QCOMPARE(record.level, JsonLogger::Warn);
        QCOMPARE(record.component, QStringLiteral("exam"));
        QCOMPARE(record.data, (QJsonObject { { "dropped", 3 }, { "version", "r3" } }));
    }

    void detection_data()
    {
        QTest::addColumn<QJsonArray>("items");
        QTest::addColumn<QStringList>("running");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("processes");
        // Each stored entry yields its own match, so one running name can be reported twice when
        // two entries accept it.
        QTest::newRow("two entries match one firefox")
            << QJsonArray { item("firefox", "Firefox"), item("Firefox.exe", "Mozilla") }
            << QStringList { "bash", "firefox" } << QStringList { "Firefox", "Mozilla" }
            << QStringList { "firefox", "firefox" };
        // Only the first accepting running name in the given list is reported; the hyphenated name
        // before it does not match.
        QTest::newRow("first running name in the given order")
            << QJsonArray { item("obs", "OBS") } << QStringList { "obs-studio", "/usr/bin/obs", "obs" }
            << QStringList { "OBS" } << QStringList { "/usr/bin/obs" };
        QTest::newRow("registry order, not running order")
            << QJsonArray { item("discord", "Discord"), item("obs", "OBS") } << QStringList { "obs", "discord" }
            << QStringList { "Discord", "OBS" } << QStringList { "discord", "obs" };
        QTest::newRow("spaced running name")
            << QJsonArray { item("content", "Navigateur") } << QStringList { "Web Content" }
            << QStringList { "Navigateur" } << QStringList { "Web Content" };
        // A module name in the running list is matched like any process name.
        QTest::newRow("virtual camera module")
            << QJsonArray { item("v4l2loopback", "Caméra virtuelle") } << QStringList { "sleep", "v4l2loopback" }
            << QStringList { "Caméra virtuelle" } << QStringList { "v4l2loopback" };
        QTest::newRow("nothing running that is forbidden")
            << QJsonArray { item("obs") } << QStringList { "obs-studio", "bash" } << QStringList {} << QStringList {};
    }

    void detection()
    {
        QFETCH(QJsonArray, items);
        QFETCH(QStringList, running);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, processes);
        SystemMonitor::setForbiddenProcesses(items, "t");
        const QList<ForbiddenProcessMatch> matches = SystemMonitor::detectForbidden(running);
        QStringList gotLabels;
        QStringList gotProcesses;
        for (const ForbiddenProcessMatch& match : matches) {
            gotLabels << match.label;
            gotProcesses << match.process;
        }
        QCOMPARE(gotLabels, labels);
        QCOMPARE(gotProcesses, processes);
        // The plain name list must hold the same processes, in the same order, as the matches.
        QCOMPARE(SystemMonitor::detectForbiddenProcessNames(running), processes);
    }

    void matchCarriesEntryFields()
    {
        // With the label left empty, the match carries the normalised name as its label. Its
        // process field keeps the running name as given, full path included.
        SystemMonitor::setForbiddenProcesses({ item(" OBS64.EXE ", "", "capture") }, "t");
        const QList<ForbiddenProcessMatch> matches = SystemMonitor::detectForbidden({ "/usr/bin/OBS64" });
        QCOMPARE(matches.size(), 1);
        QCOMPARE(matches[0].name, QStringLiteral("OBS64"));
        QCOMPARE(matches[0].label, QStringLiteral("OBS64"));
        QCOMPARE(matches[0].category, QStringLiteral("capture"));
        QCOMPARE(matches[0].process, QStringLiteral("/usr/bin/OBS64"));
    }

    void realScanFindsDisguisedChild()
    {
        // Characters that would matter in markup, JSON or a shell, to show the name stays plain data.
        const QString unique = runUniqueName(QStringLiteral("pellix-probe")) + QStringLiteral("-<b>\"&'");
        QProcess child;
        // The whole command line is one argument, as a program that rewrites its argv leaves it.
        QVERIFY(startDisguisedProcess(child, QStringLiteral("/opt/tool/bin/%1 --flag").arg(unique)));
        // The child may not be visible at once, so the scan is polled until the unique name
        // appears.
        QTRY_VERIFY(SystemMonitor::runningProcessNames().contains(unique));
        const QStringList names = SystemMonitor::runningProcessNames();
        QVERIFY(names.contains(QStringLiteral("sleep")));
        QVERIFY(names.contains(QStringLiteral("TestSystemMonit"))); // this test's command name, cut by the kernel
        // For this test's own process, both the kernel-cut comm and the full name from the command
        // line are reported.
        QVERIFY(names.contains(QStringLiteral("TestSystemMonitor")));
        // The unique name appears exactly once, although the scan reads more than one source per
        // process.
        QCOMPARE(names.count(unique), 1);
        // The upper-cased name still matches, so isProcessRunning ignores case.
        QVERIFY(SystemMonitor::isProcessRunning(unique.toUpper()));

        SystemMonitor::setForbiddenProcesses({ item(unique, "Sonde <i>") }, "t");
        QCOMPARE(SystemMonitor::detectRunningForbiddenProcesses(), QStringList { unique });
        LogCapture capture;
        SystemMonitor::logForbiddenProcesses();
        QCOMPARE(capture.count(QStringLiteral("forbidden_process_detected")), 1);
        const LogCapture::Record record = capture.last(QStringLiteral("forbidden_process_detected"));
        QCOMPARE(record.level, JsonLogger::Security);
        QCOMPARE(record.data, (QJsonObject { { "process", unique } }));
        QVERIFY(record.correlationId.isEmpty());
        // In the file the name is a JSON string like any other: the line parses back to it.
        QFile log(TestEnvironment::logFilePath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        // Trimming drops the final newline, so the last element after the split is the newest
        // record, not an empty line.
        const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
        const QJsonObject last = QJsonDocument::fromJson(lines.last()).object();
        QCOMPARE(last.value("evt").toString(), QStringLiteral("forbidden_process_detected"));
        QCOMPARE(last.value("data").toObject().value("process").toString(), unique);

        stopDisguisedProcess(child);
        // Once the child stops, its name must drop out of later scans.
        QTRY_VERIFY(!SystemMonitor::runningProcessNames().contains(unique));
        QVERIFY(!SystemMonitor::isProcessRunning(unique));
    }

    void registryReadsWhileAnotherThreadStores()
    {
        // Two list sizes let a reader tell a whole list from a torn one: any count or match total
        // other than 1 or 3 means a read saw a half-replaced registry.
        const QJsonArray small { item("obs") };
        const QJsonArray large { item("obs"), item("discord"), item("anydesk") };
        SystemMonitor::setForbiddenProcesses(small, "start");
        std::atomic<bool> done { false };
        // The writer alternates 2000 times; i = 1999 is odd, so the last store is the large list,
        // hence the final count of 3.
        std::unique_ptr<QThread> writer(QThread::create([&] {
            for (int i = 0; i < 2000; ++i)
                SystemMonitor::setForbiddenProcesses(i % 2 ? large : small, QString::number(i));
            done = true;
        }));
        writer->start();
        int torn = 0;
        // Reads spin on the main thread until the writer sets done, so they overlap with the
        // stores.
        while (!done) {
            const int count = SystemMonitor::forbiddenProcessCount();
            const auto found = SystemMonitor::detectForbidden({ "obs", "discord", "anydesk" }).size();
            if ((count != 1 && count != 3) || (found != 1 && found != 3))
                ++torn;
        }
        QVERIFY(writer->wait());
        QCOMPARE(torn, 0);
        QCOMPARE(SystemMonitor::forbiddenProcessCount(), 3);
    }
};

PELLIX_TEST_MAIN(TestSystemMonitor)
#include "TestSystemMonitor.moc"
