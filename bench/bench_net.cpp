// A GET through NetworkManager (build the request, send, classify, log, callback) against the
// loopback server returning a 2 KB JSON body, next to a bare QNetworkAccessManager GET of the same
// URL measured in the same run.
#include "JsonLogger.h"
#include "LoopbackHttpServer.h"
#include "NetTestKit.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "BenchEnvironment.h"
#include "BenchRatio.h"

namespace {

LoopbackHttpServer* g_server = nullptr;
ClientUnderTest* g_client = nullptr;
QNetworkAccessManager* g_nam = nullptr;

QByteArray twoKilobytesOfJson()
{
    QJsonArray items;
    while (
        QJsonDocument(QJsonObject { { QStringLiteral("items"), items } }).toJson(QJsonDocument::Compact).size() < 2048)
        items.append(QJsonObject { { QStringLiteral("id"), int(items.size()) },
            { QStringLiteral("title"), QStringLiteral("Culture générale") } });
    return QJsonDocument(QJsonObject { { QStringLiteral("items"), items } }).toJson(QJsonDocument::Compact);
}

void waitUntil(const bool& done)
{
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BM_NetworkManagerGet(benchmark::State& state)
{
    NetworkManager* client = g_client->client.get();
    for (auto _ : state) {
        bool done = false;
        qsizetype size = 0;
        NetworkManager::RequestContext request;
        request.endpoint = QStringLiteral("bench/json");
        request.method = QStringLiteral("GET");
        request.correlationId = client->sessionCorrelationId();
        request.request = client->buildRequest(request.endpoint, request.method, request.correlationId, true, true);
        request.onSuccess = [&](QNetworkReply* reply) {
            size = client->bodyOf(reply).size();
            done = true;
        };
        request.onError = [&](QNetworkReply*) { done = true; };
        client->send(request);
        waitUntil(done);
        if (size < 2000)
            state.SkipWithError("short reply");
    }
}
BENCHMARK(BM_NetworkManagerGet)->UseRealTime();

void BM_BareAccessManagerGet(benchmark::State& state)
{
    const QUrl url(g_server->origin() + QStringLiteral("/index.php?endpoint=bench/json"));
    for (auto _ : state) {
        bool done = false;
        QNetworkReply* reply = g_nam->get(QNetworkRequest(url));
        QObject::connect(reply, &QNetworkReply::finished, reply, [&] { done = true; });
        waitUntil(done);
        if (reply->readAll().size() < 2000)
            state.SkipWithError("short reply");
        delete reply;
    }
}
BENCHMARK(BM_BareAccessManagerGet)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    BenchEnvironment environment;
    QCoreApplication app(argc, argv);
    BenchEnvironment::setApplicationNames();
    JsonLogger::Config config;
    config.consoleEcho = false;
    config.enableDebug = false; // as shipped: info records and above
    config.maxBytes = 0;
    JsonLogger::init(config);

    LoopbackHttpServer server;
    server.listen();
    server.always(QStringLiteral("bench/json"), LoopbackHttpServer::Reply::json(200, twoKilobytesOfJson()));
    ClientUnderTest client(server.origin() + QStringLiteral("/index.php"));
    QNetworkAccessManager nam;
    g_server = &server;
    g_client = &client;
    g_nam = &nam;
    return runWithRatio(argc, argv, "BM_NetworkManagerGet/real_time", "BM_BareAccessManagerGet/real_time");
}
