/*
 * Launches the exam binary as a child process with a throwaway home directory and checks what it
 * reports at startup. Each case builds its environment from baseEnvironment, starts the process
 * and waits for the display-session record, either in the JSON log or on standard output. It then
 * kills the process and inspects what was written. The first test compares the init and
 * display-session records against the requested platform and whether an X display exists. The
 * second makes the data directory impossible to create and checks that the program keeps running
 * and reports the log file once.
 */
#include "LogFile.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Runs the real pellix-exam binary with a temporary HOME and reads the log it writes.
class TestMainProgram : public QObject
{
    Q_OBJECT

private:
    static QString binary() { return QStringLiteral(PELLIX_EXAM_BINARY); }

    static QString logPath(const QString& home)
    {
        // The log sits under the default data location derived from HOME, which is why
        // baseEnvironment removes XDG_DATA_HOME: an inherited value would move the log out of the
        // temporary home.
        return home + QStringLiteral("/.local/share/Pellix/Pellix Exam Client/pellix.json.log");
    }

    static QProcessEnvironment baseEnvironment(const QString& home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.remove("XDG_DATA_HOME");
        // Replaces any inherited bus address, so the child does not get the machine's session bus
        // through this variable.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        env.insert("PELLIX_TEST_NO_TIMERS", "1");
        return env;
    }

private slots:
    void writesStartupRecords_data()
    {
        QTest::addColumn<bool>("withDisplay");
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("platform");
        // Without a display, the requested offscreen platform is reported unchanged and x11 is
        // false.
        QTest::newRow("offscreen, no display") << false << "offscreen"
                                               << "offscreen";
        // With DISPLAY set, a wayland request is reported as platform xcb with x11 true;
        // XDG_SESSION_TYPE is fixed to tty in both rows so sessionType can be compared to a
        // constant.
        QTest::newRow("display forces xcb over wayland") << true << "wayland"
                                                         << "xcb";
    }

    void writesStartupRecords()
    {
        QFETCH(bool, withDisplay);
        QFETCH(QString, requested);
        QFETCH(QString, platform);
        // Only the display row needs a real X server, since that child ends up on xcb.
        if (withDisplay && qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (run under xvfb-run)");
        QTemporaryDir home;
        QProcessEnvironment env = baseEnvironment(home.path());
        env.insert("QT_QPA_PLATFORM", requested);
        env.insert("XDG_SESSION_TYPE", "tty");
        // Removing DISPLAY makes the first row take the no-display path even on a machine running
        // X.
        if (!withDisplay)
            env.remove("DISPLAY");
        QProcess proc;
        proc.setProcessEnvironment(env);
        proc.start(binary(), {});
        QVERIFY(proc.waitForStarted(5000));
        const QString log = logPath(home.path());
        // Re-reads and parses the log until the display-session record appears, because the child
        // writes it some time after starting; the test fails if it has not appeared within 15
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!LogFile::first(LogFile::records(log), "linux_display_session").isEmpty(), 15000);
        // The child is killed rather than awaited, and the records are read again only after it
        // has gone, so the checks see the finished file.
        proc.kill();
        proc.waitForFinished(5000);

        const QList<QJsonObject> recs = LogFile::records(log);
        const QJsonObject init = LogFile::first(recs, "init");
        QCOMPARE(init.value("comp").toString(), QStringLiteral("logger"));
        QCOMPARE(init.value("data").toObject().value("version").toString(), QStringLiteral("10.4.4"));
        const QJsonObject session = LogFile::first(recs, "linux_display_session");
        QCOMPARE(session.value("comp").toString(), QStringLiteral("security"));
        QCOMPARE(session.value("lvl").toString(), QStringLiteral("INFO"));
        // The startup record must carry no corr field.
        QVERIFY(!session.contains("corr"));
        const QJsonObject data = session.value("data").toObject();
        QCOMPARE(data.value("requestedPlatform").toString(), requested);
        QCOMPARE(data.value("platform").toString(), platform);
        QCOMPARE(data.value("x11").toBool(), withDisplay);
        QCOMPARE(data.value("sessionType").toString(), QStringLiteral("tty"));
    }

    void unusableLogDirectoryDoesNotStopStartup()
    {
        QTemporaryDir home;
        // A file where the data directory should be: it can be neither created nor written, even as root.
        QVERIFY(QDir(home.path()).mkpath(".local/share"));
        QFile blocker(home.path() + "/.local/share/Pellix");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QProcessEnvironment env = baseEnvironment(home.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("DISPLAY");
        QProcess proc;
        proc.setProcessEnvironment(env);
        proc.start(binary(), {});
        QVERIFY(proc.waitForStarted(5000));
        QByteArray out;
        QByteArray err;
        // Each poll appends the new output chunk before searching, so a record split across two
        // reads is still found; the log cannot be written here, so the test looks for the record
        // on standard output.
        QTRY_VERIFY_WITH_TIMEOUT((out += proc.readAllStandardOutput()).contains("linux_display_session"), 15000);
        // The short pause lets further error lines arrive and would expose a crash right after the
        // record, before the state check.
        QTest::qWait(300);
        err += proc.readAllStandardError();
        QCOMPARE(proc.state(), QProcess::Running);
        proc.kill();
        proc.waitForFinished(5000);
        // Exactly one complaint: the unopenable log is reported once, not once per record.
        QCOMPARE(err.count("cannot open log file"), 1);
    }
};

PELLIX_TEST_MAIN(TestMainProgram)
#include "TestMainProgram.moc"
