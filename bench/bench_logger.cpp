// Records per second through JsonLogger::info (debug on, flush after every record) next to the
// same bytes written with QFile::write + flush, measured in the same run.
#include "JsonLogger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "BenchEnvironment.h"
#include "BenchRatio.h"

namespace {

QJsonObject typicalData()
{
    return QJsonObject { { QStringLiteral("examId"), 42 }, { QStringLiteral("attempt"), 2 },
        { QStringLiteral("url"), QStringLiteral("https://exam.test/index.php?endpoint=qcm/assigned") },
        { QStringLiteral("metrics"),
            QJsonObject { { QStringLiteral("latencyMs"), 118 }, { QStringLiteral("retries"), 0 } } } };
}

void BM_JsonLoggerInfo(benchmark::State& state)
{
    // The caller's data is built once: building it is the caller's cost, not the logger's, and the
    // baseline below does not pay for it either.
    const QJsonObject data = typicalData();
    for (auto _ : state)
        JsonLogger::info(QStringLiteral("net"), QStringLiteral("requestSucceeded"), data, QStringLiteral("c0ffee"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JsonLoggerInfo);

void BM_QFileWriteFlush(benchmark::State& state)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("raw.log")));
    file.open(QIODevice::Append | QIODevice::Text);
    const QByteArray line = JsonLogger::formatRecord(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs),
        JsonLogger::Info, QStringLiteral("net"), QStringLiteral("requestSucceeded"), JsonLogger::redact(typicalData()),
        QStringLiteral("c0ffee"));
    for (auto _ : state) {
        file.write(line);
        file.flush();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QFileWriteFlush);

} // namespace

int main(int argc, char** argv)
{
    BenchEnvironment environment;
    QCoreApplication app(argc, argv);
    BenchEnvironment::setApplicationNames();
    JsonLogger::Config config;
    config.consoleEcho = false;
    config.enableDebug = true;
    config.maxBytes = 0; // measure writing, not rotation
    JsonLogger::init(config);
    return runWithRatio(argc, argv, "BM_JsonLoggerInfo", "BM_QFileWriteFlush");
}
