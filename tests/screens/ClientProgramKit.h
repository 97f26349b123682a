#pragma once

// Steps shared by the tests that start the real client program as a separate process against the
// real demo server (header only).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QTest>

// Starts the demo server on a free port of 127.0.0.1 and returns the server URL it prints, or an
// empty string when it does not come up.
inline QString startDemoServer(QProcess& server, const QString& binary)
{
    server.start(binary, { "--port", "0", "--quiet" });
    if (!server.waitForStarted(5000))
        return {};
    static const QRegularExpression urlPattern(QStringLiteral("(http://127\\.0\\.0\\.1:\\d+/index\\.php)"));
    QByteArray banner;
    QRegularExpressionMatch url;
    const bool printed = QTest::qWaitFor(
        [&] {
            return (url = urlPattern.match(QString::fromUtf8(banner += server.readAllStandardOutput()))).hasMatch();
        },
        10000);
    return printed ? url.captured(1) : QString();
}

// The config.ini the demo writes beside the program: the exam server's address alone.
inline bool writeServerConfig(const QDir& programDir, const QString& serverUrl)
{
    QFile ini(programDir.filePath(QStringLiteral("config.ini")));
    return ini.open(QIODevice::WriteOnly) && ini.write("[Server]\nurl=" + serverUrl.toUtf8() + "\n") > 0;
}

// The client program's environment: a home of its own, the display of the test, no session bus
// and no periodic timers.
inline QProcessEnvironment clientProgramEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.remove("XDG_DATA_HOME");
    env.remove("QT_QPA_PLATFORM");
    env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    env.insert("PELLIX_TEST_NO_TIMERS", "1");
    return env;
}

// Where the client program started with that home writes its log.
inline QString clientProgramLog(const QString& home)
{
    return home + QStringLiteral("/.local/share/Pellix/Pellix Exam Client/pellix.json.log");
}
