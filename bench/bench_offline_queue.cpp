// Enqueueing one submission into an offline queue that already holds 1,000 entries (the whole file
// is rewritten atomically on every change), next to writing the same bytes once with QSaveFile,
// measured in the same run.
#include "JsonLogger.h"
#include "OfflineQueue.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "BenchEnvironment.h"
#include "BenchRatio.h"

namespace {

QTemporaryDir* g_dir = nullptr;

OfflineQueue::Entry sampleSubmission(int i)
{
    QJsonObject answers;
    for (int q = 0; q < 20; ++q)
        answers.insert(QString::number(q), q % 4);
    return { QStringLiteral("qcm_submission"),
        { { QStringLiteral("examId"), QString::number(i) }, { QStringLiteral("answers"), answers },
            { QStringLiteral("integrityHash"), QString(64, QLatin1Char('a')) },
            { QStringLiteral("examStartTs"), QStringLiteral("1700000000000") },
            { QStringLiteral("metrics"),
                QJsonObject { { QStringLiteral("retriesCount"), 2 }, { QStringLiteral("latencyMs"), 120 } } } },
        1700000000000 + i };
}

void BM_EnqueueInto1000(benchmark::State& state)
{
    OfflineQueue queue(g_dir->filePath(QStringLiteral("queue")));
    for (int i = 0; i < 1000; ++i)
        queue.enqueue(sampleSubmission(i));
    const OfflineQueue::Entry extra = sampleSubmission(1000);
    for (auto _ : state) {
        queue.enqueue(extra);
        state.PauseTiming();
        queue.remove(queue.handles().constLast());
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
    for (auto _ : state) {
        QSaveFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        benchmark::DoNotOptimize(file.commit());
    }
    state.counters["bytes"] = double(bytes.size());
}

} // namespace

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
    return runWithRatio(argc, argv, "BM_EnqueueInto1000", "BM_SaveFileSameBytes");
}
