#pragma once

// Helpers for tests of the exam-server client (header only: include it from targets that link
// pellix_net).
#include "ConfigManager.h"
#include "NetworkManager.h"
#include "RetryTimer.h"

#include <QFile>
#include <QList>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

// Records every retry delay and fires on the next turn of the event loop instead of waiting.
class RecordingRetryTimer : public RetryTimer
{
public:
    void schedule(int delayMs, QObject* context, std::function<void()> fire) override
    {
        delays.append(delayMs);
        QTimer::singleShot(0, context, std::move(fire));
    }

    QList<int> delays;
};

// A client bound to a configuration store whose config.ini names the given server URL, with
// retries recorded rather than waited for.
struct ClientUnderTest
{
    QTemporaryDir dir;
    std::unique_ptr<ConfigManager> config;
    std::unique_ptr<NetworkManager> client;
    std::shared_ptr<RecordingRetryTimer> retries = std::make_shared<RecordingRetryTimer>();

    explicit ClientUnderTest(const QString& serverUrl)
    {
        writeConfig(serverUrl);
        config = std::make_unique<ConfigManager>(nullptr, configPath());
        client = std::make_unique<NetworkManager>();
        client->setConfigManager(config.get());
        client->setRetryTimer(retries);
    }

    // Rewrites config.ini with another server URL and reloads it, as the periodic reload would.
    void setServerUrl(const QString& serverUrl)
    {
        writeConfig(serverUrl);
        config->reload();
    }

    QString configPath() const { return dir.filePath(QStringLiteral("config.ini")); }

    NetworkManager* operator->() const { return client.get(); }

private:
    void writeConfig(const QString& serverUrl)
    {
        // QSettings trusts a file of unchanged size and time stamp: every revision grows.
        ++revision;
        QFile ini(configPath());
        if (ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
            ini.write("; " + QByteArray(revision, '.') + "\n[Server]\nurl=" + serverUrl.toUtf8() + "\n");
    }

    int revision = 0;
};

// Signs the client in and waits for the outcome; true once it holds a token.
inline bool signInForTest(NetworkManager& client, const QString& email, const QString& password)
{
    QSignalSpy success(&client, &NetworkManager::authSuccess);
    QSignalSpy failed(&client, &NetworkManager::authFailed);
    client.authenticate(email, password);
    return QTest::qWaitFor([&] { return success.size() + failed.size() > 0; }, 10000) && success.size() == 1;
}
