// Test helper: the client's sign-in and submission, run as a process of its own so that a test can
// kill it with SIGKILL at any moment and start it again.
//   pellix_submission_probe <config.ini> <email> <password> submit <examId>
//     signs in, submits three answers, prints "submitting" and waits for ever;
//   pellix_submission_probe <config.ini> <email> <password> replay
//     signs in (which replays the queue) and, once that replay is over, prints
//     "replayed attempted=N success=N failed=N" and exits; "nothing replayed" when none began.
#include "ConfigManager.h"
#include "JsonLogger.h"
#include "NetworkManager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>

namespace {

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pellix Exam Client"));
    QCoreApplication::setOrganizationName(QStringLiteral("Pellix"));
    const QStringList args = app.arguments();
    if (args.size() < 5)
        return 2;
    JsonLogger::Config logConfig;
    logConfig.consoleEcho = false;
    JsonLogger::init(logConfig);

    ConfigManager config(nullptr, args.at(1));
    NetworkManager client;
    client.setConfigManager(&config);
    const QString mode = args.at(4);

    QObject::connect(&client, &NetworkManager::authFailed, &app, [] {
        say("sign-in failed");
        QCoreApplication::exit(3);
    });
    QObject::connect(&client, &NetworkManager::authSuccess, &app, [&] {
        if (mode == QLatin1String("submit") && args.size() > 5) {
            client.submitQcmAnswers(
                args.at(5), { 2, 0, 1 }, QStringLiteral("h"), QDateTime::currentMSecsSinceEpoch() - 41500, {});
            say("submitting");
            return;
        }
        // The replay starts right after this signal; its records tell when it is over.
        QTimer::singleShot(0, &app, [&client] {
            if (!client.isOfflineFlushInProgress()) {
                say("nothing replayed");
                QCoreApplication::exit(4);
            }
        });
    });
    // Only the server client's own record of the end of a replay, with its figures for the test.
    QObject::connect(JsonLogger::instance(), &JsonLogger::logWritten, &app,
        [](JsonLogger::Level, const QString& component, const QString& event, const QJsonObject& data) {
            if (component != QLatin1String("net") || event != QLatin1String("offlineFlushEnd"))
                return;
            const QByteArray line = QStringLiteral("replayed attempted=%1 success=%2 failed=%3")
                                        .arg(data.value(QLatin1String("attempted")).toInt())
                                        .arg(data.value(QLatin1String("success")).toInt())
                                        .arg(data.value(QLatin1String("failed")).toInt())
                                        .toUtf8();
            say(line.constData());
            QCoreApplication::exit(0);
        });
    client.authenticate(args.at(2), args.at(3));
    return app.exec();
}
