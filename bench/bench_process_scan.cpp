// One full scan of the real /proc through SystemMonitor::runningProcessNames, next to
// "ps -e -o comm=" listing the same processes, measured in the same run (wall-clock time: most of
// what ps costs is spent outside this process).
#include "SystemMonitor.h"

#include <QCoreApplication>
#include <QProcess>

#include "BenchRatio.h"

namespace {

void BM_RunningProcessNames(benchmark::State& state)
{
    qsizetype names = 0;
    for (auto _ : state) {
        const QStringList running = SystemMonitor::runningProcessNames();
        names = running.size();
        benchmark::DoNotOptimize(names);
    }
    state.counters["names"] = static_cast<double>(names);
}
BENCHMARK(BM_RunningProcessNames)->UseRealTime();

void BM_PsComm(benchmark::State& state)
{
    qsizetype lines = 0;
    for (auto _ : state) {
        QProcess ps;
        ps.start(QStringLiteral("ps"), { QStringLiteral("-e"), QStringLiteral("-o"), QStringLiteral("comm=") });
        if (!ps.waitForFinished()) {
            state.SkipWithError("ps did not run");
            break;
        }
        lines = ps.readAllStandardOutput().count('\n');
        benchmark::DoNotOptimize(lines);
    }
    state.counters["processes"] = static_cast<double>(lines);
}
BENCHMARK(BM_PsComm)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return runWithRatio(argc, argv, "BM_RunningProcessNames/real_time", "BM_PsComm/real_time");
}
