// How long the window stops answering while a presence check starts: the longest gap between two
// ticks of a 10 ms timer, next to the same timer's longest gap while the event loop has nothing
// else to do, measured in the same run. The goal is no gap over 50 ms. Two starts are measured:
// - on a machine without a webcam, from the page's start until it gives up on the camera;
// - with the development camera (builds made with it), from the page's start until it analysed
//   its first frame: this start also loads the presence-detection module and the cascades.
//
// The first start of a process also loads the modules: each of its iterations runs in a fresh
// process of this program, started with --first-start (or --first-start-with-camera). The later
// starts run in this process, once the modules are loaded. Each verdict takes the worse of the two.
#include "HumanValidationPage.h"
#include "PellixBuildSettings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

#include <opencv2/core/utils/logger.hpp>

#include "BenchEnvironment.h"
#include "BenchRatio.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

constexpr int probeIntervalMs = 10;
constexpr int goalMs = 50;
// Longer than a start that gives up (six tries, five waits of 200 ms); the idle baseline is
// watched for as long.
constexpr int idleWindowMs = 1500;
constexpr int startTimeoutMs = 20000;

// The longest gap of any iteration of the starts, for the verdicts: a mean could hide one freeze.
double longestGapOfAnyStart = 0;
double longestGapOfAnyCameraStart = 0;

const char developmentCameraFrames[] = PELLIX_TEST_DATA_DIR "/dev-camera/frame_%03d.jpg";

// Ticks every 10 ms and keeps the longest time between two ticks. It also answers the message box
// that tells the candidate the webcam cannot be opened, as the candidate would.
class GapProbe
{
public:
    // `onTick` runs at every tick, after the gap is taken: a start watched until something shows
    // looks for it there.
    explicit GapProbe(std::function<void()> onTick = {})
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(probeIntervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this, onTick] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longestNs = std::max(m_longestNs, now - m_lastNs);
            m_lastNs = now;
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->accept();
            if (onTick)
                onTick();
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

// The client starts a check on a page already on screen, its texts laid out: so does the benchmark,
// so that the first layout of text in the process is not taken for the check's start.
void showPage(HumanValidationPage& page)
{
    page.show();
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
}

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

// One presence check with the development camera, from start() until the page shows the first
// frame it analysed. Returns the longest gap in seconds, or a negative figure when no frame was
// shown in time.
double longestGapUntilFirstFrame(HumanValidationPage& page)
{
    auto* view = page.findChild<QLabel*>(QStringLiteral("CameraView"));
    if (!view)
        return -1.0;
    QEventLoop loop;
    bool shown = false;
    GapProbe probe([&] {
        if (!view->pixmap().isNull()) {
            shown = true;
            loop.quit();
        }
    });
    const QMetaObject::Connection failed
        = QObject::connect(&page, &HumanValidationPage::validationFailed, &loop, &QEventLoop::quit);
    QTimer::singleShot(startTimeoutMs, &loop, &QEventLoop::quit);
    // Read on the worker that makes the capture: set only while no start runs.
    qputenv("PELLIX_DEV_CAMERA_SOURCE", developmentCameraFrames);
    probe.start();
    page.start();
    loop.exec();
    const double gap = probe.stop();
    QObject::disconnect(failed);
    page.stop();
    qunsetenv("PELLIX_DEV_CAMERA_SOURCE");
    return shown ? gap : -1.0;
}

// Runs the benchmark's iterations, each one start measured by `measure` (a negative figure when it
// failed, which ends the benchmark with `failure`), and keeps the longest gap for the verdict.
void measureStarts(
    benchmark::State& state, const std::function<double()>& measure, const char* failure, double& longestGapOfAny)
{
    for (auto _ : state) {
        const double gap = measure();
        if (gap < 0) {
            state.SkipWithError(failure);
            return;
        }
        state.SetIterationTime(gap);
        state.counters["over_goal"] = gap * 1000 > goalMs ? 1 : 0;
        longestGapOfAny = std::max(longestGapOfAny, gap);
    }
}

// Starts with the development camera need a build that has it.
bool developmentCameraBuilt(benchmark::State& state)
{
    if (!PellixBuildSettings::developmentCamera)
        state.SkipWithError("built without the development camera (PELLIX_DEV_CAMERA)");
    return PellixBuildSettings::developmentCamera;
}

void BM_LongestGapWhilePresenceStarts(benchmark::State& state)
{
    HumanValidationPage page;
    showPage(page);
    measureStarts(
        state, [&] { return longestGapWhileStarting(page); }, "the presence check did not give up on the camera",
        longestGapOfAnyStart);
}
BENCHMARK(BM_LongestGapWhilePresenceStarts)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

const char firstStartArgument[] = "--first-start";
const char firstStartWithCameraArgument[] = "--first-start-with-camera";

// The child's one start: it prints the longest gap in nanoseconds, or fails.
int runFirstStart(bool withCamera)
{
    HumanValidationPage page;
    showPage(page);
    const double gap = withCamera ? longestGapUntilFirstFrame(page) : longestGapWhileStarting(page);
    if (gap < 0)
        return 1;
    std::printf("%lld\n", static_cast<long long>(gap * 1e9));
    return 0;
}

// The longest gap of one first start, in a fresh process; negative when it failed.
double longestGapOfFreshProcess(const char* argument)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), { QString::fromLatin1(argument) });
    bool numeric = false;
    const double gap = child.waitForFinished(startTimeoutMs * 2) && child.exitCode() == 0
        // The last line: the logger writes its records before it.
        ? child.readAllStandardOutput().trimmed().split('\n').last().toLongLong(&numeric) / 1e9
        : -1.0;
    return numeric ? gap : -1.0;
}

void BM_LongestGapWhilePresenceFirstStarts(benchmark::State& state)
{
    measureStarts(
        state, [&] { return longestGapOfFreshProcess(firstStartArgument); },
        "a fresh process did not give up on the camera", longestGapOfAnyStart);
}
BENCHMARK(BM_LongestGapWhilePresenceFirstStarts)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LongestGapWhilePresenceFirstStartsWithCamera(benchmark::State& state)
{
    if (!developmentCameraBuilt(state))
        return;
    measureStarts(
        state, [&] { return longestGapOfFreshProcess(firstStartWithCameraArgument); },
        "a fresh process showed no frame of the development camera", longestGapOfAnyCameraStart);
}
BENCHMARK(BM_LongestGapWhilePresenceFirstStartsWithCamera)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_LongestGapWhilePresenceStartsWithCamera(benchmark::State& state)
{
    if (!developmentCameraBuilt(state))
        return;
    HumanValidationPage page;
    showPage(page);
    measureStarts(
        state, [&] { return longestGapUntilFirstFrame(page); },
        "the presence check showed no frame of the development camera", longestGapOfAnyCameraStart);
}
BENCHMARK(BM_LongestGapWhilePresenceStartsWithCamera)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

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
    const bool firstStartWithCamera = argc == 2 && std::strcmp(argv[1], firstStartWithCameraArgument) == 0;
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
    if (firstStart || firstStartWithCamera)
        return runFirstStart(firstStartWithCamera);

    {
        // The later starts come after a first one: this process makes its own, unmeasured here,
        // as the first starts are measured in processes of their own.
        HumanValidationPage page;
        showPage(page);
        longestGapWhileStarting(page);
        if (PellixBuildSettings::developmentCamera)
            longestGapUntilFirstFrame(page);
    }
    const char* first = "BM_LongestGapWhilePresenceFirstStarts/iterations:5/manual_time";
    const char* later = "BM_LongestGapWhilePresenceStarts/iterations:5/manual_time";
    const char* firstWithCamera = "BM_LongestGapWhilePresenceFirstStartsWithCamera/iterations:5/manual_time";
    const char* laterWithCamera = "BM_LongestGapWhilePresenceStartsWithCamera/iterations:5/manual_time";
    const char* idle = "BM_LongestGapOfIdleTimer/iterations:5/manual_time";
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n");
    printRatio(reporter, first, idle);
    printRatio(reporter, later, idle);
    printRatio(reporter, firstWithCamera, idle);
    printRatio(reporter, laterWithCamera, idle);
    std::printf("longest gap of any start without a camera, first or later: %s; goal: no gap over %d ms while a "
                "presence check starts (%s)\n",
        benchDuration(longestGapOfAnyStart).c_str(), goalMs, longestGapOfAnyStart * 1000 > goalMs ? "missed" : "met");
    if (PellixBuildSettings::developmentCamera) {
        std::printf("longest gap of any start with the development camera, first or later, until its first "
                    "analysed frame: %s; goal: no gap over %d ms (%s)\n",
            benchDuration(longestGapOfAnyCameraStart).c_str(), goalMs,
            longestGapOfAnyCameraStart * 1000 > goalMs ? "missed" : "met");
    } else {
        std::printf("starts with the development camera not measured: this build has none (PELLIX_DEV_CAMERA)\n");
    }
    return 0;
}
