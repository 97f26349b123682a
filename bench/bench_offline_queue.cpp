// The cost of keeping a submission on disk before it is sent, each figure next to a baseline
// measured in the same run:
// - storing one submission in the empty outbox, next to one QSaveFile write of the same bytes;
// - enqueueing into a queue that already holds 1,000 entries (the whole file is rewritten on every
//   change), next to one QSaveFile write of the same bytes;
// - a whole submission through NetworkManager (stored, sent, removed on acceptance) against a
//   loopback server answering after 20 ms, next to the same POST through a bare
//   QNetworkAccessManager.
#include "JsonLogger.h"
#include "LoopbackHttpServer.h"
#include "NetTestKit.h"
#include "OfflineQueue.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "BenchEnvironment.h"
#include "BenchRatio.h"

namespace {

QTemporaryDir* g_dir = nullptr;
LoopbackHttpServer* g_server = nullptr;
ClientUnderTest* g_client = nullptr;
QNetworkAccessManager* g_nam = nullptr;

const QList<int> kAnswers { 0, 3, 1, 2, 2, 0, 1, 3, 0, 1, 2, 3, 0, 1, 2, 3, 1, 1, 0, 2 };

OfflineQueue::Entry sampleSubmission(int i)
{
    QJsonObject answers;
    for (int q = 0; q < 20; ++q)
        answers.insert(QString::number(q), q % 4);
    OfflineQueue::Entry entry { QStringLiteral("qcm_submission"),
        { { QStringLiteral("examId"), QString::number(i) }, { QStringLiteral("answers"), answers },
            { QStringLiteral("integrityHash"), QString(64, QLatin1Char('a')) },
            { QStringLiteral("examStartTs"), QStringLiteral("1700000000000") },
            { QStringLiteral("metrics"),
                QJsonObject { { QStringLiteral("retriesCount"), 0 }, { QStringLiteral("latencyMs"), 0 } } } },
        1700000000000 + i, QStringLiteral("candidat@pellix.example") };
    entry.timeSpentSeconds = 300;
    return entry;
}

void saveFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    file.open(QIODevice::WriteOnly);
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(bytes);
    benchmark::DoNotOptimize(file.commit());
}

void BM_OutboxStore(benchmark::State& state)
{
    OfflineQueue queue(g_dir->filePath(QStringLiteral("outbox")));
    const OfflineQueue::Entry entry = sampleSubmission(1);
    for (auto _ : state) {
        const OfflineQueue::Handle handle = queue.add(entry);
        state.PauseTiming();
        queue.remove(handle);
        state.ResumeTiming();
    }
}

void BM_SaveFileOneSubmission(benchmark::State& state)
{
    const QByteArray bytes = OfflineQueueFile::serialize({ sampleSubmission(1) });
    const QString path = g_dir->filePath(QStringLiteral("one.json"));
    for (auto _ : state)
        saveFile(path, bytes);
    state.counters["bytes"] = double(bytes.size());
}

void BM_EnqueueInto1000(benchmark::State& state)
{
    OfflineQueue queue(g_dir->filePath(QStringLiteral("queue")));
    for (int i = 0; i < 1000; ++i)
        queue.enqueue(sampleSubmission(i));
    const OfflineQueue::Entry extra = sampleSubmission(1000);
    for (auto _ : state) {
        const OfflineQueue::Handle handle = queue.add(extra);
        state.PauseTiming();
        queue.remove(handle);
        state.ResumeTiming();
    }
}

void BM_SaveFileSameBytes(benchmark::State& state)
{
    QList<OfflineQueue::Entry> entries;
    for (int i = 0; i <= 1000; ++i)
        entries.append(sampleSubmission(i));
    const QByteArray bytes = OfflineQueueFile::serialize(entries);
    const QString path = g_dir->filePath(QStringLiteral("plain.json"));
    for (auto _ : state)
        saveFile(path, bytes);
    state.counters["bytes"] = double(bytes.size());
}

void waitUntil(const bool& done)
{
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BM_SubmissionThroughOutbox(benchmark::State& state)
{
    NetworkManager* client = g_client->client.get();
    for (auto _ : state) {
        bool done = false;
        bool accepted = false;
        const auto connection
            = QObject::connect(client, &NetworkManager::qcmSubmitted, client, [&](bool success, const QJsonObject&) {
                  accepted = success;
                  done = true;
              });
        client->submitQcmAnswers(QStringLiteral("12"), kAnswers, QString(64, QLatin1Char('a')),
            QDateTime::currentMSecsSinceEpoch() - 300000, {});
        waitUntil(done);
        QObject::disconnect(connection);
        if (!accepted || client->offlineQueue()->size() != 0)
            state.SkipWithError("not accepted");
    }
}
BENCHMARK(BM_SubmissionThroughOutbox)->UseRealTime();

void BM_SubmissionWithoutOutbox(benchmark::State& state)
{
    QNetworkRequest request(QUrl(g_server->origin() + QStringLiteral("/index.php?endpoint=qcm/12/submit")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    for (auto _ : state) {
        SubmissionBody::Input input;
        input.answers = kAnswers;
        input.integrityHash = QString(64, QLatin1Char('a'));
        input.examStartTs = QDateTime::currentMSecsSinceEpoch() - 300000;
        const QByteArray body = QJsonDocument(SubmissionBody::build(input, 1, 0, QDateTime::currentMSecsSinceEpoch()))
                                    .toJson(QJsonDocument::Indented);
        bool done = false;
        QNetworkReply* reply = g_nam->post(request, body);
        QObject::connect(reply, &QNetworkReply::finished, reply, [&] { done = true; });
        waitUntil(done);
        if (!SubmissionBody::isAccepted(reply->error(), reply->readAll()))
            state.SkipWithError("not accepted");
        delete reply;
    }
}
BENCHMARK(BM_SubmissionWithoutOutbox)->UseRealTime();

} // namespace

BENCHMARK(BM_OutboxStore)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveFileOneSubmission)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnqueueInto1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveFileSameBytes)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    BenchEnvironment environment;
    QCoreApplication app(argc, argv);
    BenchEnvironment::setApplicationNames();
    QTemporaryDir dir;
    g_dir = &dir;
    JsonLogger::Config config;
    config.consoleEcho = false;
    config.enableDebug = false; // as shipped: info records and above
    config.maxBytes = 0;
    JsonLogger::init(config);

    // A near server: every submission is accepted after 20 ms.
    LoopbackHttpServer server;
    server.listen();
    LoopbackHttpServer::Reply accepted = LoopbackHttpServer::Reply::json(200, QByteArray("{\"success\":true}"));
    accepted.delayMs = 20;
    server.always(QStringLiteral("qcm/12/submit"), accepted);
    ClientUnderTest client(server.origin() + QStringLiteral("/index.php"));
    QNetworkAccessManager nam;
    g_server = &server;
    g_client = &client;
    g_nam = &nam;
    return runWithRatios(argc, argv,
        { { "BM_OutboxStore", "BM_SaveFileOneSubmission" }, { "BM_EnqueueInto1000", "BM_SaveFileSameBytes" },
            { "BM_SubmissionThroughOutbox/real_time", "BM_SubmissionWithoutOutbox/real_time" } });
}
