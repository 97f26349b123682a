// The first presence check of a process that opens a camera loads the presence-detection module,
// and with it object detection, then parses the two cascades: the window must keep answering
// meanwhile. This program does nothing else, so that its checks are the first of its process to
// get that far. While they start, a thread of the test holds the dynamic loader inside a module's
// constructor: a load made on the GUI thread would stop the event loop until the loader is let go,
// one made on a worker waits there alone.
#include "HumanValidationPage.h"
#include "LoaderGate.h"
#include "LogCapture.h"
#include "ModalDialogAnswerer.h"
#include "PresenceDetection.h"
#include "ScriptedCapture.h"
#include "TestEnvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>

namespace {

const QString systemCascades = QStringLiteral("/usr/share/opencv4/haarcascades/");

QTimer* frameTimer(const QWidget& page)
{
    for (QTimer* timer : page.findChildren<QTimer*>()) {
        if (!timer->isSingleShot() && timer->interval() == 50)
            return timer;
    }
    return nullptr;
}

// A page whose camera opens at the first try and shows an open, closed, open face.
struct BlinkingPage
{
    BlinkingPage()
    {
        const cv::Mat open = cv::imread(PELLIX_TEST_DATA_DIR "/face-open.jpg", cv::IMREAD_COLOR);
        const cv::Mat closed = cv::imread(PELLIX_TEST_DATA_DIR "/face-closed.jpg", cv::IMREAD_COLOR);
        script->frames = { open, open, closed, closed, open, open };
        page->setCaptureFactory([script = script] { return std::make_unique<ScriptedCapture>(script); });
    }

    // The page's tick once per frame, without the event loop; false when it stopped reading.
    bool runFrames()
    {
        for (int ticks = 0; script->reads < script->frames.size(); ++ticks) {
            if (ticks > script->frames.size())
                return false;
            page->processFrame();
        }
        return true;
    }

    std::shared_ptr<ScriptedCapture::Script> script = std::make_shared<ScriptedCapture::Script>();
    std::unique_ptr<HumanValidationPage> page = std::make_unique<HumanValidationPage>();
};

// A folder holding both cascade files, the face one cut short: the search goes on past it.
bool writeDamagedCascades(const QTemporaryDir& dir)
{
    QFile cut(dir.filePath(QStringLiteral("haarcascade_frontalface_default.xml")));
    if (!cut.open(QIODevice::WriteOnly))
        return false;
    cut.write("<?xml version=\"1.0\"?>\n<opencv_storage>\n<cascade type_id=\"opencv-cascade-classifier\"><stageType>");
    cut.close();
    return QFile::copy(
        systemCascades + QStringLiteral("haarcascade_eye.xml"), dir.filePath(QStringLiteral("haarcascade_eye.xml")));
}

// A folder whose "eye" cascade is the face one: a detector parsed from it never sees an eye.
bool writeEyelessCascades(const QTemporaryDir& dir)
{
    const QString face = systemCascades + QStringLiteral("haarcascade_frontalface_default.xml");
    return QFile::copy(face, dir.filePath(QStringLiteral("haarcascade_frontalface_default.xml")))
        && QFile::copy(face, dir.filePath(QStringLiteral("haarcascade_eye.xml")));
}

} // namespace

class TestFirstPresenceDetection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initQuietTestLogger();
        qunsetenv("OPENCV_HAARCASCADES_DIR");
        qunsetenv("PELLIX_DEV_CAMERA_SOURCE");
        // While the loader is held, each page that started holds a worker of the global pool: a
        // machine with two cores would have none left for the next page's camera.
        QThreadPool::globalInstance()->setMaxThreadCount(std::max(QThreadPool::globalInstance()->maxThreadCount(), 8));
    }

    // Pages that start while the loader is held keep the window answering; the one that goes on
    // hears of the one loading, recorded once, and a page stopped or destroyed meanwhile does
    // nothing afterwards. The cascades come from the first folder that serves: a damaged one in
    // OPENCV_HAARCASCADES_DIR is passed over.
    void eventLoopTurnsWhileTheDetectorLoads()
    {
        QVERIFY(QFile::exists(presenceDetectionModulePath()));
        QTemporaryDir damaged;
        QTemporaryDir eyeless;
        QVERIFY(writeDamagedCascades(damaged));
        QVERIFY(writeEyelessCascades(eyeless));
        qputenv("OPENCV_HAARCASCADES_DIR", QFile::encodeName(damaged.path()));
        LogCapture log;
        // Any dialog would fail the test: none is expected.
        ModalDialogAnswerer answerer;
        BlinkingPage stopped;
        BlinkingPage destroyed;
        BlinkingPage waiting;
        QSignalSpy stoppedFailed(stopped.page.get(), &HumanValidationPage::validationFailed);
        QSignalSpy stoppedPassed(stopped.page.get(), &HumanValidationPage::validationPassed);
        QSignalSpy waitingFailed(waiting.page.get(), &HumanValidationPage::validationFailed);

        LoaderGate gate;
        QVERIFY(gate.held());
        int ticksWhileHeld = 0;
        qint64 longestGapMs = 0;
        QElapsedTimer sinceTick;
        QTimer probe;
        probe.setInterval(10);
        connect(&probe, &QTimer::timeout, this, [&] {
            longestGapMs = std::max(longestGapMs, sinceTick.restart());
            if (gate.held() && stopped.script->openCalls.load() > 0)
                ++ticksWhileHeld;
        });
        sinceTick.start();
        probe.start();
        stopped.page->start();
        destroyed.page->start();
        const bool turned = QTest::qWaitFor([&] { return ticksWhileHeld >= 5 || !gate.held(); }, gateHeldAtMostMs * 2);
        // A page that starts now waits for the loading under way; the folders it would search
        // give a detector that never sees an eye.
        qputenv("OPENCV_HAARCASCADES_DIR", QFile::encodeName(eyeless.path()));
        waiting.page->start();
        const bool waitingOpened = QTest::qWaitFor(
            [&] { return waiting.script->openCalls.load() > 0 || !gate.held(); }, gateHeldAtMostMs * 2);
        // Time for the page to hear that its camera opened and to ask for the detector.
        const int ticksWhenOpened = ticksWhileHeld;
        const bool heard = QTest::qWaitFor(
            [&] { return ticksWhileHeld >= ticksWhenOpened + 5 || !gate.held(); }, gateHeldAtMostMs * 2);
        stopped.page->stop();
        destroyed.page.reset();
        // Nothing of the module could be loaded, nor recorded, while the loader was held.
        const bool recordedWhileHeld = log.contains(QStringLiteral("presence_detection_module_loaded"))
            || log.contains(QStringLiteral("haar_cascades_loaded"));
        const bool checkBegunWhileHeld = frameTimer(*waiting.page) != nullptr;
        const int ticks = ticksWhileHeld;
        const bool heldThroughout = gate.held();
        gate.letGo();
        QVERIFY(turned);
        QVERIFY(waitingOpened);
        QVERIFY(heard);
        QVERIFY2(ticks >= 5, qPrintable(QStringLiteral("%1 ticks while the loader was held").arg(ticks)));
        QVERIFY2(heldThroughout, "the loader was let go before the pages had started");
        QVERIFY(!recordedWhileHeld);
        QVERIFY(!checkBegunWhileHeld);

        QTRY_VERIFY_WITH_TIMEOUT(frameTimer(*waiting.page), 30000);
        probe.stop();
        qunsetenv("OPENCV_HAARCASCADES_DIR");
        QVERIFY2(longestGapMs < gateHeldAtMostMs / 2,
            qPrintable(QStringLiteral("the event loop stood still for %1 ms").arg(longestGapMs)));
        QCOMPARE(waitingFailed.count(), 0);
        QCOMPARE(log.count(QStringLiteral("presence_detection_module_loaded")), 1);
        QCOMPARE(
            log.last(QStringLiteral("presence_detection_module_loaded")).data.value(QStringLiteral("path")).toString(),
            presenceDetectionModulePath());
        QVERIFY(!log.contains(QStringLiteral("presence_detection_module_unavailable")));
        QCOMPARE(log.count(QStringLiteral("haar_cascades_loaded")), 1);
        const LogCapture::Record record = log.last(QStringLiteral("haar_cascades_loaded"));
        QCOMPARE(record.component, QStringLiteral("security"));
        QCOMPARE(record.data.value(QStringLiteral("dir")).toString(), systemCascades);
        QVERIFY(!log.contains(QStringLiteral("haar_cascades_unavailable")));
        // The waiting page checks with the one detector loaded: it sees the blink.
        QVERIFY(waiting.runFrames());
        QCOMPARE(waiting.page->blinkCount(), 1);

        // The stopped page heard nothing.
        QVERIFY(!frameTimer(*stopped.page));
        QCOMPARE(stoppedFailed.count(), 0);
        QCOMPARE(stoppedPassed.count(), 0);
        QCOMPARE(answerer.seen(), QStringList());
        QCOMPARE(answerer.failures(), QStringList());
    }
};

PELLIX_TEST_MAIN(TestFirstPresenceDetection)
#include "TestFirstPresenceDetection.moc"
