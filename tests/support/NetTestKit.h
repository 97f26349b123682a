#pragma once

// Helpers for tests of the exam-server client (header only: include it from targets that link
// pellix_net).
#include "ConfigManager.h"
#include "FakeExamServer.h"
#include "JsonLogger.h"
#include "NetworkManager.h"
#include "RetryTimer.h"
#include "TestEnvironment.h"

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

// The fixture of the endpoint tests: a fake exam server on loopback and, once bound, a client
// whose config.ini names it. One per test function: init() starts it, cleanup() resets it.
struct SignedInClient
{
    std::unique_ptr<FakeExamServer> fake;
    std::unique_ptr<ClientUnderTest> session;

    // A fresh fake server, listening, and no client yet.
    bool listen()
    {
        reset();
        fake = std::make_unique<FakeExamServer>();
        return fake->listen();
    }

    // A fresh client bound to the fake server (a test may lay out the queue file first).
    void bindClient() { session = std::make_unique<ClientUnderTest>(fake->baseUrl()); }

    // Signs in with the demo account and waits for the forbidden-process fetch that follows; the
    // server then forgets the requests made so far.
    bool signIn()
    {
        if (!signInForTest(client(), FakeExamServer::demoEmail(), FakeExamServer::demoPassword()))
            return false;
        const bool settled = QTest::qWaitFor([this] { return !client().isForbiddenFetchInFlight(); }, 10000);
        fake->server().clearRequests();
        return settled;
    }

    // The usual state of an endpoint test: server listening, client bound and signed in.
    bool start()
    {
        if (!listen())
            return false;
        bindClient();
        return signIn();
    }

    // The client goes first, so that none of its replies outlives the server.
    void reset()
    {
        session.reset();
        fake.reset();
    }

    NetworkManager& client() const { return *session->client; }
};
