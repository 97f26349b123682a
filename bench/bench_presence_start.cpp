// How long the window stops answering while a presence check starts on a machine without a
// webcam: the longest gap between two ticks of a 10 ms timer, from the page's start until it
// gives up on the camera, next to the same timer's longest gap while the event loop has nothing
// else to do, measured in the same run. The goal is no gap over 50 ms.
//
// The first start of a process also loads the video-capture module: each of its iterations runs
// in a fresh process of this program, started with --first-start. The later starts run in this
// process, once the module is loaded. The verdict takes the worse of the two.
#include "HumanValidationPage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

#include <opencv2/core/utils/logger.hpp>

#include "BenchEnvironment.h"
#include "BenchRatio.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int probeIntervalMs = 10;
constexpr int goalMs = 50;
// Longer than a start that gives up (six tries, five waits of 200 ms); the idle baseline is
// watched for as long.
constexpr int idleWindowMs = 1500;
constexpr int startTimeoutMs = 20000;

// The longest gap of any iteration of the starts, for the verdict: a mean could hide one freeze.
double longestGapOfAnyStart = 0;

// Ticks every 10 ms and keeps the longest time between two ticks. It also answers the message box
// that tells the candidate the webcam cannot be opened, as the candidate would.
class GapProbe
{
public:
    GapProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(probeIntervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longestNs = std::max(m_longestNs, now - m_lastNs);
            m_lastNs = now;
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->accept();
        });
    }

    void start()
    {
        m_longestNs = 0;
        m_clock.start();
        m_lastNs = 0;
        m_timer.start();
    }

    // Seconds; the gap that was still open when the probe stops counts too.
    double stop()
    {
        m_timer.stop();
        m_longestNs = std::max(m_longestNs, m_clock.nsecsElapsed() - m_lastNs);
        return double(m_longestNs) / 1e9;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
};

// One presence check, from start() until the page reports that it could not open the webcam.
// Returns the longest gap in seconds, or a negative figure when the check did not fail in time.
double longestGapWhileStarting(HumanValidationPage& page)
{
    GapProbe probe;
    QEventLoop loop;
    bool failed = false;
    const QMetaObject::Connection done = QObject::connect(&page, &HumanValidationPage::validationFailed, [&] {
        failed = true;
        loop.quit();
    });
    QTimer::singleShot(startTimeoutMs, &loop, &QEventLoop::quit);
    probe.start();
    page.start();
    if (!failed)
        loop.exec();
    const double gap = probe.stop();
    QObject::disconnect(done);
    page.stop();
    return failed ? gap : -1.0;
}

void BM_LongestGapWhilePresenceStarts(benchmark::State& state)
{
    HumanValidationPage page;
    for (auto _ : state) {
        const double gap = longestGapWhileStarting(page);
        if (gap < 0) {
            state.SkipWithError("the presence check did not give up on the camera");
            return;
        }
        state.SetIterationTime(gap);
        state.counters["over_goal"] = gap * 1000 > goalMs ? 1 : 0;
        longestGapOfAnyStart = std::max(longestGapOfAnyStart, gap);
    }
}
BENCHMARK(BM_LongestGapWhilePresenceStarts)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

const char firstStartArgument[] = "--first-start";

// The child's one start: it prints the longest gap in nanoseconds, or fails.
int runFirstStart()
{
    HumanValidationPage page;
    const double gap = longestGapWhileStarting(page);
    if (gap < 0)
        return 1;
    std::printf("%lld\n", static_cast<long long>(gap * 1e9));
    return 0;
}

void BM_LongestGapWhilePresenceFirstStarts(benchmark::State& state)
{
    for (auto _ : state) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), { QString::fromLatin1(firstStartArgument) });
        bool numeric = false;
        const double gap = child.waitForFinished(startTimeoutMs * 2) && child.exitCode() == 0
            // The last line: the logger writes its records before it.
            ? child.readAllStandardOutput().trimmed().split('\n').last().toLongLong(&numeric) / 1e9
            : -1.0;
        if (!numeric || gap < 0) {
            state.SkipWithError("a fresh process did not give up on the camera");
            return;
        }
        state.SetIterationTime(gap);
        state.counters["over_goal"] = gap * 1000 > goalMs ? 1 : 0;
        longestGapOfAnyStart = std::max(longestGapOfAnyStart, gap);
    }
}
BENCHMARK(BM_LongestGapWhilePresenceFirstStarts)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LongestGapOfIdleTimer(benchmark::State& state)
{
    for (auto _ : state) {
        GapProbe probe;
        QEventLoop loop;
        QTimer::singleShot(idleWindowMs, &loop, &QEventLoop::quit);
        probe.start();
        loop.exec();
        state.SetIterationTime(probe.stop());
    }
}
BENCHMARK(BM_LongestGapOfIdleTimer)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const bool firstStart = argc == 2 && std::strcmp(argv[1], firstStartArgument) == 0;
    BenchEnvironment environment;
    // A camera that cannot be opened is what is measured: OpenCV's warnings about it say nothing new.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
    qunsetenv("PELLIX_DEV_CAMERA_SOURCE");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchEnvironment::setApplicationNames();
    if (QFile::exists(QStringLiteral("/dev/video0"))) {
        std::printf("this machine has a webcam: the benchmark measures a start without one\n");
        return 0;
    }
    if (firstStart)
        return runFirstStart();

    {
        // The later starts come after a first one: this process makes its own, unmeasured here,
        // as the first starts are measured in processes of their own.
        HumanValidationPage page;
        longestGapWhileStarting(page);
    }
    const char* first = "BM_LongestGapWhilePresenceFirstStarts/iterations:5/manual_time";
    const char* later = "BM_LongestGapWhilePresenceStarts/iterations:5/manual_time";
    const char* idle = "BM_LongestGapOfIdleTimer/iterations:5/manual_time";
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n");
    printRatio(reporter, first, idle);
    printRatio(reporter, later, idle);
    std::printf("longest gap of any start, first or later: %s; goal: no gap over %d ms while a presence check "
                "starts (%s)\n",
        benchDuration(longestGapOfAnyStart).c_str(), goalMs, longestGapOfAnyStart * 1000 > goalMs ? "missed" : "met");
    return 0;
}
