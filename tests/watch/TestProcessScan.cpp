/*
 * Checks ProcessScan's parsers and its directory scan against a temporary tree laid out like the
 * kernel's process and module directories. The data-driven tests pin how a name is taken from a
 * command line, how a comm line is trimmed, and which directory entries count as process ids. The
 * tree test writes processes with awkward contents. It then checks that runningProcessNames
 * returns each distinct name once, takes names from both comm and command line, skips non-pid
 * entries, and adds a module name once its directory exists.
 */
#include "ProcessScan.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestProcessScan : public QObject
{
    Q_OBJECT

private:
    // A stand-in for "/proc" and "/sys/module" under a temporary directory.
    struct FakeTree
    {
        QTemporaryDir dir;

        QString procRoot() const { return dir.filePath(QStringLiteral("proc")); }
        QString moduleRoot() const { return dir.filePath(QStringLiteral("sys/module")); }

        // Creates the entry's folder under the proc root first. It succeeds only if the whole
        // content was written; empty content still leaves an empty file.
        bool addFile(const QString& entry, const QString& file, const QByteArray& content) const
        {
            const QString folder = procRoot() + QLatin1Char('/') + entry;
            QFile f(folder + QLatin1Char('/') + file);
            return QDir().mkpath(folder) && f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
        }
        bool addProcess(const QString& pid, const QByteArray& comm, const QByteArray& cmdline) const
        {
            return addFile(pid, QStringLiteral("comm"), comm) && addFile(pid, QStringLiteral("cmdline"), cmdline);
        }
        // A module is found by the scan as soon as a directory with its name exists under the
        // module root; nothing needs to be inside it.
        bool loadModule(const QString& name) const { return QDir().mkpath(moduleRoot() + QLatin1Char('/') + name); }
    };

    // Lets comparisons ignore the order in which the scan returns names.
    static QStringList sorted(QStringList list)
    {
        list.sort();
        return list;
    }

private slots:
    void nameFromCmdline_data()
    {
        QTest::addColumn<QByteArray>("cmdline");
        QTest::addColumn<QString>("name");
        // The explicit length keeps the embedded NULs, which the array would otherwise stop at.
        // Only the first argument names the program, so the script does not count.
        QTest::newRow("interpreter with script") << QByteArray("/usr/bin/python3\0script.py\0", 27) << "python3";
        QTest::newRow("argv rewritten as one string") << QByteArray("/opt/tool/bin/recorder --flag") << "recorder";
        QTest::newRow("leading NUL") << QByteArray("\0/usr/bin/obs\0", 14) << "";
        QTest::newRow("empty") << QByteArray() << "";
        QTest::newRow("bare program name") << QByteArray("bash\0-c\0true\0", 13) << "bash";
        QTest::newRow("leading space is not a cut") << QByteArray(" /usr/bin/tool arg") << "tool arg";
        // The result shows the space is cut before the base name is taken: "/opt/My" leaves "My".
        QTest::newRow("space inside a directory cuts there") << QByteArray("/opt/My App/bin/tool\0", 21) << "My";
        QTest::newRow("trailing slash") << QByteArray("/usr/bin/\0", 10) << "";
        QTest::newRow("white space trimmed") << QByteArray("/usr/bin/tool\t\0", 15) << "tool";
        QTest::newRow("utf-8 name") << QByteArray("/usr/bin/\xc3\xa9"
                                                  "diteur\0",
            18) << QStringLiteral("\u00e9diteur");
        QTest::newRow("markup and quotes kept as text") << QByteArray("/tmp/<b>\"x\0", 11) << "<b>\"x";
    }

    void nameFromCmdline()
    {
        QFETCH(QByteArray, cmdline);
        QFETCH(QString, name);
        QCOMPARE(ProcessScan::nameFromCmdline(cmdline), name);
    }

    void nameFromComm_data()
    {
        QTest::addColumn<QByteArray>("comm");
        QTest::addColumn<QString>("name");
        QTest::newRow("kernel newline") << QByteArray("sleep\n") << "sleep";
        QTest::newRow("name with a space") << QByteArray("Web Content\n") << "Web Content";
        QTest::newRow("kernel thread with slash") << QByteArray("kworker/0:1-events\n") << "kworker/0:1-events";
        QTest::newRow("blank") << QByteArray(" \n") << "";
        QTest::newRow("empty") << QByteArray() << "";
    }

    void nameFromComm()
    {
        QFETCH(QByteArray, comm);
        QFETCH(QString, name);
        QCOMPARE(ProcessScan::nameFromComm(comm), name);
    }

    void processIdEntries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("isPid");
        QTest::newRow("init") << "1" << true;
        QTest::newRow("large pid") << "4194304" << true;
        QTest::newRow("largest 32-bit") << "2147483647" << true;
        // This is one past the largest signed 32-bit value, so it must be rejected instead of
        // wrapping.
        QTest::newRow("beyond 32 bits") << "2147483648" << false;
        QTest::newRow("self") << "self" << false;
        QTest::newRow("digits then letters") << "12ab" << false;
        // Signs and leading white space are rejected; only bare digits pass.
        QTest::newRow("plus sign") << "+12" << false;
        QTest::newRow("minus sign") << "-1" << false;
        QTest::newRow("space") << " 12" << false;
        QTest::newRow("empty") << "" << false;
    }

    void processIdEntries()
    {
        QFETCH(QString, entry);
        QFETCH(bool, isPid);
        QCOMPARE(ProcessScan::isProcessIdEntry(entry), isPid);
    }

    void fakeTree()
    {
        FakeTree tree;
        QVERIFY(tree.dir.isValid());
        // Pid 100's comm and command line disagree, so both "sleep" and "recorder" are expected.
        QVERIFY(tree.addProcess("100", "sleep\n", "/opt/tool/bin/recorder --flag"));
        QVERIFY(tree.addProcess("200", "Web Content\n", QByteArray()));
        // Here the first argument is empty, so only the comm name counts.
        QVERIFY(tree.addProcess("300", "idle\n", QByteArray("\0/usr/bin/hidden\0", 17)));
        QVERIFY(tree.addProcess("400", "bash\n", QByteArray("/bin/bash\0-c\0", 13)));
        // Shell syntax and a relative path stay plain names: the comm line whole, the command line
        // reduced to its base name "passwd".
        QVERIFY(tree.addProcess("500", "\"; rm -rf ~ #\n", QByteArray("../../etc/passwd\0", 17)));
        // The part of a long command line past the read limit never counts.
        QVERIFY(tree.addProcess(
            "600", "long\n", QByteArray(4096, 'a') + "/late-name" + QByteArray(10000 - 4096 - 10, 'c')));
        // Gone or unreadable: no files at all, or a comm only.
        QVERIFY(QDir().mkpath(tree.procRoot() + "/700"));
        // Pid 800 has only a comm file, and its name still counts; pid 700 with no files adds
        // nothing.
        QVERIFY(tree.addFile("800", "comm", "onlycomm\n"));
        // Not processes.
        QVERIFY(tree.addProcess("self", "bogus-self\n", "bogus-self"));
        // Neither "self" nor "12ab" is a pid entry, so their names must never appear although
        // their files are readable.
        QVERIFY(tree.addProcess("12ab", "bogus-mixed\n", "bogus-mixed"));
        QVERIFY(tree.addFile("sys", "comm", "bogus-sys\n"));
        // A plain file with a pid-like name must be skipped, not read as a process directory.
        QFile plainFile(tree.procRoot() + "/900");
        QVERIFY(plainFile.open(QIODevice::WriteOnly));
        plainFile.close();

        // Pid 600 gives "long" from comm and 4096 'a's from its command line. The read stops
        // before the slash, so the whole read becomes the name.
        const QStringList expected { "sleep", "recorder", "Web Content", "idle", "bash", "\"; rm -rf ~ #", "passwd",
            "long", QString(4096, QLatin1Char('a')), "onlycomm" };
        QStringList names = ProcessScan::runningProcessNames(tree.procRoot(), tree.moduleRoot());
        QCOMPARE(names.size(), expected.size()); // each name once ("bash" comes twice)
        QCOMPARE(sorted(names), sorted(expected));

        // Adding the module after the first scan shows the module check runs again on each call.
        QVERIFY(tree.loadModule(QStringLiteral("v4l2loopback")));
        names = ProcessScan::runningProcessNames(tree.procRoot(), tree.moduleRoot());
        QCOMPARE(sorted(names), sorted(expected + QStringList { "v4l2loopback" }));
    }

    void virtualCameraModuleWithoutProcesses()
    {
        FakeTree tree;
        // The proc root is never created in this test, so the scan must cope with it missing and
        // still report the module. "videodev" shows that not every module directory counts.
        QVERIFY(tree.loadModule(QStringLiteral("videodev")));
        QCOMPARE(ProcessScan::runningProcessNames(tree.procRoot(), tree.moduleRoot()), QStringList());
        QVERIFY(tree.loadModule(QStringLiteral("v4l2loopback")));
        QCOMPARE(ProcessScan::runningProcessNames(tree.procRoot(), tree.moduleRoot()), QStringList { "v4l2loopback" });
    }
};

PELLIX_TEST_MAIN(TestProcessScan)
#include "TestProcessScan.moc"
