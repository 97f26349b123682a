/*
 * Starts the demo server and a copy of the exam client beside its own config, then waits in the
 * client's log for the login dialog. When xprop is found, it reads the icon sizes the window
 * publishes. It then presses Escape with xdotool and expects the program to exit normally with
 * code 0. Afterwards the log's events must appear in a set order, and every loginDialogClosed
 * record must say accepted is false. The test is skipped without an X display or without xdotool.
 */
#include "ClientProgramKit.h"
#include "LogFile.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The real pellix-exam against the real pellix-demo-server, under X: what a person starting the
// demo gets, checked through the program's log and exit status.
class TestExamClientProgram : public QObject
{
    Q_OBJECT

private slots:
    void signInDialogClosedEndsTheProgram()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (run under xvfb-run)");
        const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (xdotool.isEmpty())
            QSKIP("needs xdotool (scripts/setup installs it)");

        QProcess server;
        // An empty address means no server is reachable, so the test stops here.
        const QString url = startDemoServer(server, QStringLiteral(PELLIX_DEMO_SERVER_BINARY));
        QVERIFY(!url.isEmpty());

        // A copy of the client with its own config.ini beside it, as the demo writes one.
        QTemporaryDir dir;
        const QString client = dir.filePath(QStringLiteral("pellix-exam"));
        // QFile::copy does not overwrite, and the fresh temporary directory leaves the name free.
        QVERIFY(QFile::copy(QStringLiteral(PELLIX_EXAM_BINARY), client));
        QVERIFY(writeServerConfig(QDir(dir.path()), url));

        QTemporaryDir home;
        QProcess program;
        // The log is found from the same home, so a fresh temporary home holds only this run's
        // events.
        program.setProcessEnvironment(clientProgramEnvironment(home.path()));
        program.start(client, {});
        QVERIFY(program.waitForStarted(5000));
        const QString log = clientProgramLog(home.path());
        // The process gives no other sign that the dialog is up, so the log is polled for up to 20
        // s.
        QTRY_VERIFY_WITH_TIMEOUT(LogFile::events(log).contains(QStringLiteral("showLoginDialog")), 20000);

        // The window manager gets the icon drawn for each size, and no large image to scale down.
        const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
        if (!xprop.isEmpty()) {
            QProcess find;
            // With --sync, xdotool waits until a visible window with exactly this title exists;
            // the anchors keep longer titles out.
            find.start(xdotool, { "search", "--sync", "--onlyvisible", "--name", "^Pellix - Connexion$" });
            QVERIFY(find.waitForFinished(20000));
            // Only the first window id printed is used.
            const QString window = QString::fromLatin1(find.readAllStandardOutput()).split('\n').value(0).trimmed();
            QVERIFY(!window.isEmpty());
            QProcess icon;
            // -len raises xprop's byte limit so that every icon in the property is printed, not
            // only the first.
            icon.start(xprop, { "-len", "1000000", "-id", window, "_NET_WM_ICON" });
            QVERIFY(icon.waitForFinished(20000));
            QStringList sizes;
            // Captures the width and height from each "Icon (W x H)" header, in the order the
            // property lists them.
            static const QRegularExpression iconSize(QStringLiteral("Icon \\((\\d+) x (\\d+)\\)"));
            QRegularExpressionMatchIterator it
                = iconSize.globalMatch(QString::fromLatin1(icon.readAllStandardOutput()));
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                sizes.append(m.captured(1) + 'x' + m.captured(2));
            }
            // The comparison is ordered, so the five sizes must appear smallest first with no
            // other size among them.
            QCOMPARE(sizes, QStringList({ "16x16", "32x32", "48x48", "64x64", "128x128" }));
        }

        // Escape on the login dialog, as a person would press it.
        QProcess keys;
        keys.setStandardErrorFile(QProcess::nullDevice());
        keys.start(xdotool,
            { "search", "--sync", "--onlyvisible", "--name", "^Pellix - Connexion$", "windowfocus", "--sync", "key",
                "Escape" });
        QVERIFY(keys.waitForFinished(20000));
        // Closing the dialog must end the whole program, not leave it running with no window.
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        server.kill();
        server.waitForFinished(5000);

        const QStringList seen = LogFile::events(log);
        const QStringList expected { "linux_display_session", "versionGateDeferred", "appVersionChecked",
            "showLoginDialog", "loginDialogClosed", "loginDialogDismissedQuit" };
        // Each search starts just past the last match, so the events must come in this order, with
        // others allowed between them; for example, seen a x c passes for expected a c.
        int from = 0;
        for (const QString& event : expected) {
            const int at = seen.indexOf(event, from);
            QVERIFY2(at >= 0, qPrintable(event + " missing or out of order in: " + seen.join(' ')));
            from = at + 1;
        }
        for (const QJsonObject& r : LogFile::records(log)) {
            // toBool(true) reads a missing field as true, so the record must state false
            // explicitly.
            if (r.value("evt").toString() == QLatin1String("loginDialogClosed"))
                QCOMPARE(r.value("data").toObject().value("accepted").toBool(true), false);
        }
    }
};

PELLIX_TEST_MAIN(TestExamClientProgram)
#include "TestExamClientProgram.moc"
