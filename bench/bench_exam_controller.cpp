// Two figures of the exam controller, each next to a baseline measured in the same run:
// - the CPU time of a running attempt over 60 s of stepped timers (countdown, heartbeat, the two
//   forbidden-process scans; no captures), next to an idle event loop that wakes up as often;
// - one screen capture (grab, dark-frame test, JPEG at quality 85) at 1920 x 1080, next to a bare
//   QImage::save of the same image to JPEG at the same quality.
// Run under "xvfb-run -a -s '-screen 0 1920x1080x24'" for a real grab at full size.
#include "CaptureRules.h"
#include "ExamCamera.h"
#include "ExamController.h"
#include "JsonLogger.h"

#include <QApplication>
#include <QBuffer>
#include <QGuiApplication>
#include <QLabel>
#include <QMetaObject>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include "BenchEnvironment.h"
#include "BenchRatio.h"

#include <cstdio>

namespace {

void fire(QTimer* timer)
{
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}

// 60 simulated seconds: one countdown tick per second, a heartbeat and a scan every 30 s, and one
// turn of the event loop per second.
void BM_RunningAttempt60s(benchmark::State& state)
{
    qint64 now = 1700000000000LL;
    ExamController controller;
    controller.setClock([&now] { return now; });
    // No camera at all: the attempt runs without captures.
    controller.setCameraSource([] { return ExamCamera::Found {}; });
    controller.prepareExam(QStringLiteral("bench"));
    controller.setExamTimeLimit(100000);
    controller.startExam();
    auto* countdown = controller.findChild<QTimer*>(QStringLiteral("countdownTimer"));
    auto* heartbeat = controller.findChild<QTimer*>(QStringLiteral("heartbeatTimer"));
    auto* scan = controller.findChild<QTimer*>(QStringLiteral("processScanTimer"));
    for (auto _ : state) {
        for (int second = 1; second <= 60; ++second) {
            now += 1000;
            fire(countdown);
            if (second % 30 == 0) {
                fire(heartbeat);
                if (state.range(0))
                    fire(scan);
            }
            QCoreApplication::processEvents();
        }
    }
    benchmark::DoNotOptimize(controller.remainingSeconds());
}
// With the two scans, and without them (their cost is the process scan's own, read from /proc).
BENCHMARK(BM_RunningAttempt60s)->Arg(1)->Arg(0);

// The same wake-ups delivered to empty slots.
void BM_IdleEventLoop60s(benchmark::State& state)
{
    QTimer countdown;
    QTimer periodic;
    int ticks = 0;
    QObject::connect(&countdown, &QTimer::timeout, [&ticks] { ++ticks; });
    QObject::connect(&periodic, &QTimer::timeout, [&ticks] { ++ticks; });
    for (auto _ : state) {
        for (int second = 1; second <= 60; ++second) {
            fire(&countdown);
            if (second % 30 == 0) {
                fire(&periodic);
                fire(&periodic);
            }
            QCoreApplication::processEvents();
        }
    }
    benchmark::DoNotOptimize(ticks);
}
BENCHMARK(BM_IdleEventLoop60s);

// A desktop-like picture: what the screen shows during the run, and what stands in for the grab
// when there is no 1920 x 1080 screen.
QImage desktopPicture()
{
    QImage picture(1920, 1080, QImage::Format_RGB32);
    picture.fill(QColor(40, 90, 160));
    for (int y = 0; y < 1080; y += 40)
        for (int x = 0; x < 1920; ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, 200));
    return picture;
}

QImage fullHdImage()
{
    QImage grab;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        grab = screen->grabWindow(0).toImage();
    return grab.size() == QSize(1920, 1080) ? grab : desktopPicture();
}

QByteArray encode(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

void BM_ScreenCapture1080p(benchmark::State& state)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const bool realGrab = screen && screen->size() == QSize(1920, 1080);
    const QImage standIn = realGrab ? QImage() : fullHdImage();
    for (auto _ : state) {
        const QImage grab = realGrab ? screen->grabWindow(0).toImage() : standIn;
        const bool dark = CaptureRules::isDarkFrame(grab);
        benchmark::DoNotOptimize(dark);
        const QByteArray jpeg = encode(grab);
        benchmark::DoNotOptimize(jpeg.size());
    }
    state.counters["realGrab"] = realGrab ? 1 : 0;
}
BENCHMARK(BM_ScreenCapture1080p)->UseRealTime();

// The grab alone: the part of a screen capture spent in the display server.
void BM_ScreenGrab1080p(benchmark::State& state)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    for (auto _ : state) {
        const QImage grab = screen->grabWindow(0).toImage();
        benchmark::DoNotOptimize(grab.sizeInBytes());
    }
}
BENCHMARK(BM_ScreenGrab1080p)->UseRealTime();

// What the controller adds to a grab: the dark-frame test and the encoding.
void BM_DarkTestAndJpeg1080p(benchmark::State& state)
{
    const QImage image = fullHdImage();
    for (auto _ : state) {
        const bool dark = CaptureRules::isDarkFrame(image);
        benchmark::DoNotOptimize(dark);
        const QByteArray jpeg = encode(image);
        benchmark::DoNotOptimize(jpeg.size());
    }
}
BENCHMARK(BM_DarkTestAndJpeg1080p)->UseRealTime();

void BM_BareJpegSave1080p(benchmark::State& state)
{
    const QImage image = fullHdImage();
    for (auto _ : state) {
        const QByteArray jpeg = encode(image);
        benchmark::DoNotOptimize(jpeg.size());
    }
}
BENCHMARK(BM_BareJpegSave1080p)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    BenchEnvironment environment;
    QApplication app(argc, argv);
    BenchEnvironment::setApplicationNames();
    QLabel desktop;
    desktop.setPixmap(QPixmap::fromImage(desktopPicture()));
    desktop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    desktop.show();
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n");
    printRatio(reporter, "BM_RunningAttempt60s/1", "BM_IdleEventLoop60s");
    printRatio(reporter, "BM_RunningAttempt60s/0", "BM_IdleEventLoop60s");
    printRatio(reporter, "BM_ScreenCapture1080p/real_time", "BM_BareJpegSave1080p/real_time");
    printRatio(reporter, "BM_DarkTestAndJpeg1080p/real_time", "BM_BareJpegSave1080p/real_time");
    return 0;
}
