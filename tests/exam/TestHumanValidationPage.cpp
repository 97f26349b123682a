#include "HumanValidationPage.h"
#include "LogCapture.h"
#include "ModalDialogAnswerer.h"
#include "PellixBuildSettings.h"
#include "ScriptedCapture.h"
#include "TestEnvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

namespace {

const QString failureText
    = QStringLiteral("Impossible d'accéder à la webcam. L'examen ne peut pas démarrer sans vérification anti-bot.");
const QString blinkSeenText = QStringLiteral("Clignement détecté — vous pouvez continuer.");
const QString hintText = QStringLiteral("Détection impossible — vérifiez l'éclairage, placez votre visage bien en face "
                                        "de la caméra, puis clignez des yeux.");

cv::Mat fixture(const char* name)
{
    return cv::imread(std::string(PELLIX_TEST_DATA_DIR) + "/" + name, cv::IMREAD_COLOR);
}

// Frames written as letters: O eyes open, C eyes filled.
QList<cv::Mat> framesOf(const QString& pattern)
{
    static const cv::Mat open = fixture("face-open.jpg");
    static const cv::Mat closed = fixture("face-closed.jpg");
    QList<cv::Mat> frames;
    for (QChar c : pattern)
        frames << (c == QLatin1Char('O') ? open : closed);
    return frames;
}

QPushButton* button(const QWidget& page, const QString& text)
{
    for (QPushButton* b : page.findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

QString statusText(const QWidget& page)
{
    for (QLabel* label : page.findChildren<QLabel*>()) {
        if (label->property("role").toString() == QLatin1String("muted"))
            return label->text();
    }
    return {};
}

QLabel* cameraView(const QWidget& page)
{
    return page.findChild<QLabel*>(QStringLiteral("CameraView"));
}

QTimer* hintTimer(const QWidget& page)
{
    for (QTimer* timer : page.findChildren<QTimer*>()) {
        if (timer->isSingleShot() && timer->interval() == 20000)
            return timer;
    }
    return nullptr;
}

QTimer* frameTimer(const QWidget& page)
{
    for (QTimer* timer : page.findChildren<QTimer*>()) {
        if (!timer->isSingleShot() && timer->interval() == 50)
            return timer;
    }
    return nullptr;
}

QTimer* retryTimer(const QWidget& page)
{
    for (QTimer* timer : page.findChildren<QTimer*>()) {
        if (timer->isSingleShot() && timer->interval() == 200)
            return timer;
    }
    return nullptr;
}

// A camera whose every try at opening waits on the worker until the test lets it go on (or for a
// minute, so that a failed test never leaves a worker waiting), and fails; the counts outlive the
// capture.
class GatedCapture : public cv::VideoCapture
{
public:
    struct Gate
    {
        QSemaphore entered;
        QSemaphore proceed;
        QAtomicInt opens;
        QAtomicInt destroyed;
    };

    explicit GatedCapture(std::shared_ptr<Gate> gate)
        : m_gate(std::move(gate))
    {
    }
    ~GatedCapture() override { m_gate->destroyed.ref(); }

    using cv::VideoCapture::open;
    bool open(int, int) override
    {
        m_gate->opens.ref();
        m_gate->entered.release();
        m_gate->proceed.tryAcquire(1, 60000);
        return false;
    }
    bool isOpened() const override { return false; }

private:
    std::shared_ptr<Gate> m_gate;
};

// A page that takes its frames from a script, counting the captures it asks for.
struct ScriptedPage
{
    explicit ScriptedPage(const QString& pattern = {}, int opensOnAttempt = 1)
    {
        script->opensOnAttempt = opensOnAttempt;
        script->frames = framesOf(pattern);
        page.setCaptureFactory([this] {
            ++capturesMade;
            return std::make_unique<ScriptedCapture>(script);
        });
    }

    // Starts the check and lets the event loop run until the webcam opened: the tries run on a
    // worker, the page hears of them through the event loop.
    bool startAndOpen()
    {
        page.start();
        return QTest::qWaitFor([this] { return frameTimer(page) != nullptr; }, 10000);
    }

    // Runs the page's tick once per scripted frame, without the event loop. False when the page
    // stopped reading before the script's end.
    bool runFrames()
    {
        for (int ticks = 0; script->reads < script->frames.size(); ++ticks) {
            if (ticks > script->frames.size())
                return false;
            page.processFrame();
        }
        return true;
    }

    std::shared_ptr<ScriptedCapture::Script> script = std::make_shared<ScriptedCapture::Script>();
    HumanValidationPage page;
    int capturesMade = 0;
};

} // namespace

class TestHumanValidationPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initQuietTestLogger();
        qunsetenv("OPENCV_HAARCASCADES_DIR");
        qunsetenv("PELLIX_DEV_CAMERA_SOURCE");
    }

    void layout()
    {
        HumanValidationPage page;
        QCOMPARE(page.layout()->contentsMargins(), QMargins(32, 32, 32, 32));
        QPushButton* cancel = button(page, QStringLiteral("Annuler"));
        QVERIFY(cancel);
        QCOMPARE(cancel->property("qsize").toString(), QStringLiteral("lg"));
        QPushButton* proceed = button(page, QStringLiteral("Continuer"));
        QVERIFY(proceed);
        QVERIFY(!proceed->isEnabled());
        QCOMPARE(proceed->property("qstyle").toString(), QStringLiteral("primary"));
        QCOMPARE(proceed->property("qsize").toString(), QStringLiteral("lg"));
        QCOMPARE(proceed->minimumWidth(), 140);
        QWidget* content = proceed->parentWidget();
        QCOMPARE(content->maximumWidth(), 640);
        QCOMPARE(content->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QLabel* title = nullptr;
        for (QLabel* label : page.findChildren<QLabel*>()) {
            if (label->property("role").toString() == QLatin1String("h1"))
                title = label;
        }
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("Vérification de présence"));
        QCOMPARE(cameraView(page)->size(), QSize(480, 360));
        QCOMPARE(cameraView(page)->alignment(), Qt::AlignCenter);
        QCOMPARE(cameraView(page)->text(), QStringLiteral("Initialisation de la webcam…"));
        QCOMPARE(statusText(page), QStringLiteral("Placez-vous face à la webcam et suivez les instructions."));
        QCOMPARE(page.blinkCount(), 0);
        QCOMPARE(page.microMotionScore(), 0.0);
    }

    void cameraAbsent()
    {
        ScriptedPage s(QString(), 0);
        QSignalSpy failed(&s.page, &HumanValidationPage::validationFailed);
        QSignalSpy passed(&s.page, &HumanValidationPage::validationPassed);
        ModalDialogAnswerer answerer;
        QString title;
        QString text;
        answerer.expect(QStringLiteral("OK"), [&](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            QCOMPARE(cameraView(s.page)->text(), QStringLiteral("Impossible d'accéder à la webcam."));
        });
        s.page.start();
        // The tries go on while the window keeps answering: nothing has failed yet.
        QCOMPARE(failed.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 20000);
        QCOMPARE(answerer.failures(), QStringList());
        QCOMPARE(answerer.answered(), 1);
        QCOMPARE(title, QStringLiteral("Erreur"));
        QCOMPARE(text, failureText);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(passed.count(), 0);
        QCOMPARE(s.script->openCalls.load(), 6); // the first try and five retries
        QVERIFY(hintTimer(s.page) == nullptr);
        QVERIFY(frameTimer(s.page) == nullptr);
        QVERIFY(s.script->setProperties.isEmpty()); // nothing is asked of a device that never opened

        // A later start tries the camera again.
        answerer.expect(QStringLiteral("OK"));
        s.page.start();
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 2, 20000);
        QCOMPARE(s.capturesMade, 2);
        QCOMPARE(s.script->openCalls.load(), 12);
        QCOMPARE(answerer.failures(), QStringList());
    }

    void cameraOpensAfterRetries_data()
    {
        QTest::addColumn<int>("opensOnAttempt");
        QTest::newRow("first try") << 1;
        QTest::newRow("third try") << 3;
        QTest::newRow("third retry") << 4;
        QTest::newRow("last retry") << 6;
    }

    void cameraOpensAfterRetries()
    {
        QFETCH(int, opensOnAttempt);
        ScriptedPage s(QStringLiteral("OO"), opensOnAttempt);
        QSignalSpy failed(&s.page, &HumanValidationPage::validationFailed);
        QVERIFY(s.startAndOpen());
        QCOMPARE(failed.count(), 0);
        QCOMPARE(s.script->openCalls.load(), opensOnAttempt);
        // Each retry waited for the webcam: 200 ms on a timer that may fire up to 5 % early.
        const QList<std::chrono::steady_clock::time_point> tries = s.script->openTimes();
        QCOMPARE(tries.size(), opensOnAttempt);
        for (int i = 1; i < tries.size(); ++i) {
            const auto apart = std::chrono::duration_cast<std::chrono::milliseconds>(tries.at(i) - tries.at(i - 1));
            QVERIFY2(apart.count() >= 180,
                qPrintable(QStringLiteral("try %1 came %2 ms after the one before").arg(i + 1).arg(apart.count())));
        }
        // The device is asked for MJPG at 640x480 once it opened.
        QCOMPARE(
            s.script->setValues.value(cv::CAP_PROP_FOURCC, -1), double(cv::VideoWriter::fourcc('M', 'J', 'P', 'G')));
        QCOMPARE(s.script->setValues.value(cv::CAP_PROP_FRAME_WIDTH, -1), 640.0);
        QCOMPARE(s.script->setValues.value(cv::CAP_PROP_FRAME_HEIGHT, -1), 480.0);
        QTimer* tick = frameTimer(s.page);
        QVERIFY(tick && tick->isActive());
        QCOMPARE(statusText(s.page), QStringLiteral("Regardez la caméra et clignez des yeux."));
        QVERIFY(hintTimer(s.page));
        QVERIFY(s.runFrames());
        QVERIFY(!cameraView(s.page)->pixmap().isNull());
    }

    // The window keeps answering while the webcam is tried: start() returns at once, and a timer of
    // the event loop fires between the tries, never held up for as long as a wait between two
    // tries (200 ms) until the last try.
    void eventLoopTurnsWhileTheCameraRetries()
    {
        ScriptedPage s(QString(), 0);
        QSignalSpy failed(&s.page, &HumanValidationPage::validationFailed);
        ModalDialogAnswerer answerer;
        answerer.expect(QStringLiteral("OK"));
        QList<int> triesSeenByTheTimer;
        qint64 longestGapMs = 0;
        QElapsedTimer sinceTick;
        QTimer other;
        other.setInterval(10);
        connect(&other, &QTimer::timeout, this, [&] {
            const qint64 gap = sinceTick.restart();
            if (triesSeenByTheTimer.isEmpty() || triesSeenByTheTimer.last() < 6)
                longestGapMs = std::max(longestGapMs, gap);
            triesSeenByTheTimer << s.script->openCalls.load();
        });
        sinceTick.start();
        other.start();
        s.page.start();
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 20000);
        other.stop();
        QCOMPARE(s.script->openCalls.load(), 6);
        bool betweenTries = false;
        for (int tries : triesSeenByTheTimer)
            betweenTries = betweenTries || (tries >= 1 && tries < 6);
        QVERIFY2(betweenTries, "the timer never fired while the page was trying the webcam");
        // Wide for a loaded machine, yet below the 200 ms that a wait made on the GUI thread takes.
        QVERIFY2(longestGapMs < 160,
            qPrintable(QStringLiteral("the event loop stood still for %1 ms between the tries").arg(longestGapMs)));
        QCOMPARE(answerer.failures(), QStringList());
    }

    // A check stopped, or a page destroyed, while a try runs on the worker or while the page waits
    // for the next one: nothing happens afterwards (no further try, no message, no signal), and
    // the capture is let go.
    void endedWhileTheCameraIsTried_data()
    {
        QTest::addColumn<bool>("duringTheWait");
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("stopped while a try runs") << false << false;
        QTest::newRow("destroyed while a try runs") << false << true;
        QTest::newRow("stopped between two tries") << true << false;
        QTest::newRow("destroyed between two tries") << true << true;
    }
    void endedWhileTheCameraIsTried()
    {
        QFETCH(bool, duringTheWait);
        QFETCH(bool, destroyed);
        // Any dialog would fail the test: none is expected.
        ModalDialogAnswerer answerer;
        auto gate = std::make_shared<GatedCapture::Gate>();
        auto page = std::make_unique<HumanValidationPage>();
        page->setCaptureFactory([gate] { return std::make_unique<GatedCapture>(gate); });
        QSignalSpy failed(page.get(), &HumanValidationPage::validationFailed);
        QSignalSpy passed(page.get(), &HumanValidationPage::validationPassed);
        page->start();
        QVERIFY(gate->entered.tryAcquire(1, 10000));
        if (duringTheWait) {
            gate->proceed.release();
            QTRY_VERIFY_WITH_TIMEOUT(retryTimer(*page), 10000);
        }
        if (destroyed)
            page.reset();
        else
            page->stop();
        if (!duringTheWait)
            gate->proceed.release();
        QTRY_COMPARE_WITH_TIMEOUT(gate->destroyed.loadRelaxed(), 1, 10000);
        // Past the moment the next try would have begun.
        QTest::qWait(400);
        QCOMPARE(gate->opens.loadRelaxed(), 1);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(passed.count(), 0);
        QCOMPARE(answerer.seen(), QStringList());
        QCOMPARE(answerer.failures(), QStringList());
        if (page) {
            QVERIFY(!frameTimer(*page));
            // A later start tries again from the first try.
            gate->proceed.release(6);
            answerer.expect(QStringLiteral("OK"));
            page->start();
            QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 20000);
            QCOMPARE(gate->opens.loadRelaxed(), 7);
            QCOMPARE(answerer.failures(), QStringList());
        }
    }

    void scriptedBlinkPassesThePage_data()
    {
        QTest::addColumn<QString>("frames");
        QTest::addColumn<int>("blinks");
        QTest::newRow("open, closed, open") << "OOOCCCCOOOOO" << 1;
        QTest::newRow("no closed phase") << "OOOOOOOOOOOO" << 0;
        QTest::newRow("eyes never open") << "CCCCCCCCCCCC" << 0;
        QTest::newRow("closed too long") << "OOCCCCCCCCCCCCCCCCCCCCCCOO" << 0;
    }

    void scriptedBlinkPassesThePage()
    {
        QFETCH(QString, frames);
        QFETCH(int, blinks);
        ScriptedPage s(frames);
        QSignalSpy passed(&s.page, &HumanValidationPage::validationPassed);
        QVERIFY(s.startAndOpen());
        QVERIFY(s.runFrames());
        QCOMPARE(s.page.blinkCount(), blinks);
        QPushButton* proceed = button(s.page, QStringLiteral("Continuer"));
        QVERIFY(proceed);
        QCOMPARE(proceed->isEnabled(), blinks > 0);
        if (blinks > 0) {
            QCOMPARE(statusText(s.page), blinkSeenText);
            QVERIFY(hintTimer(s.page));
            QVERIFY(!hintTimer(s.page)->isActive());
            QVERIFY(s.page.microMotionScore() > 0.0);
            QVERIFY(s.page.microMotionScore() < 0.03);
        }
        QCOMPARE(passed.count(), 0);
    }

    void continueOnlyOnce()
    {
        ScriptedPage s(QStringLiteral("OOCCOO"));
        QSignalSpy passed(&s.page, &HumanValidationPage::validationPassed);
        QSignalSpy failed(&s.page, &HumanValidationPage::validationFailed);
        QVERIFY(s.startAndOpen());
        QVERIFY(s.runFrames());
        QPushButton* proceed = button(s.page, QStringLiteral("Continuer"));
        QVERIFY(proceed);
        QVERIFY(proceed->isEnabled());
        QTest::mouseClick(proceed, Qt::LeftButton);
        QCOMPARE(passed.count(), 1);
        QCOMPARE(s.script->releases, 1);
        QVERIFY(hintTimer(s.page) == nullptr || !hintTimer(s.page)->isActive());
        // A second click would start a second exam session.
        QVERIFY(!proceed->isEnabled());
        QTest::mouseClick(proceed, Qt::LeftButton);
        QCOMPARE(passed.count(), 1);
        QCOMPARE(failed.count(), 0);
        // The figures stay readable after the stop.
        QCOMPARE(s.page.blinkCount(), 1);
    }

    void stopDisablesContinueAndNextCheckStartsAfresh()
    {
        ScriptedPage s(QStringLiteral("OOCCOO"));
        QVERIFY(s.startAndOpen());
        QVERIFY(s.runFrames());
        QPushButton* proceed = button(s.page, QStringLiteral("Continuer"));
        QVERIFY(proceed);
        QVERIFY(proceed->isEnabled());
        s.page.stop();
        QVERIFY(!proceed->isEnabled());
        QVERIFY(cameraView(s.page)->pixmap().isNull());
        QCOMPARE(s.page.blinkCount(), 1);
        s.page.stop(); // safe at any time
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(hintTimer(s.page) == nullptr);
        QVERIFY(frameTimer(s.page) == nullptr);

        // A rechallenge: counters reset, "Continuer" disabled, the hint armed again.
        s.script->reads = 0;
        s.script->frames = framesOf(QStringLiteral("OOOO"));
        s.page.start();
        QCOMPARE(s.page.blinkCount(), 0);
        QCOMPARE(s.page.microMotionScore(), 0.0);
        QVERIFY(!proceed->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(frameTimer(s.page), 10000);
        QVERIFY(s.runFrames());
        QVERIFY(!proceed->isEnabled());
        QTimer* hint = hintTimer(s.page);
        QVERIFY(hint && hint->isActive());
        hint->start(1);
        QTRY_COMPARE(statusText(s.page), hintText);
    }

    void hintKeepsTheBlinkMessage()
    {
        ScriptedPage s(QStringLiteral("OOCCOO"));
        QVERIFY(s.startAndOpen());
        QVERIFY(s.runFrames());
        QVERIFY(hintTimer(s.page));
        hintTimer(s.page)->start(1);
        QTest::qWait(20);
        QCOMPARE(statusText(s.page), blinkSeenText);
    }

    void startWhileRunningChangesNothing()
    {
        ScriptedPage s(QStringLiteral("OOCCOO"));
        QVERIFY(s.startAndOpen());
        QVERIFY(s.runFrames());
        s.page.start();
        QCOMPARE(s.capturesMade, 1);
        QCOMPARE(s.page.blinkCount(), 1);
        QPushButton* proceed = button(s.page, QStringLiteral("Continuer"));
        QVERIFY(proceed);
        QVERIFY(proceed->isEnabled());
    }

    void keyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("enter") << int(Qt::Key_Enter);
        QTest::newRow("space") << int(Qt::Key_Space);
    }

    // While the check waits for a blink no button holds the focus, so a key left over from the step
    // before cancels nothing; once "Continuer" enables, it takes the focus and the key presses it.
    void keyboard()
    {
        QFETCH(int, key);
        ScriptedPage s(QStringLiteral("OOCCOO"));
        QSignalSpy passed(&s.page, &HumanValidationPage::validationPassed);
        QSignalSpy failed(&s.page, &HumanValidationPage::validationFailed);
        s.page.show();
        QApplication::setActiveWindow(&s.page);
        QVERIFY(QTest::qWaitForWindowActive(&s.page));
        QPushButton* cancelButton = button(s.page, QStringLiteral("Annuler"));
        QVERIFY(cancelButton);
        cancelButton->setFocus(Qt::TabFocusReason);
        s.page.start();
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        QVERIFY2(!qobject_cast<QAbstractButton*>(focus), focus->metaObject()->className());
        QTest::keyClick(focus, Qt::Key(key));
        QCOMPARE(failed.count(), 0);
        QCOMPARE(passed.count(), 0);

        QTRY_VERIFY_WITH_TIMEOUT(frameTimer(s.page), 10000);
        QVERIFY(s.runFrames());
        QPushButton* proceed = button(s.page, QStringLiteral("Continuer"));
        QVERIFY(proceed);
        QVERIFY(proceed->isEnabled());
        QCOMPARE(QApplication::focusWidget(), proceed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(passed.count(), 1);
        QCOMPARE(failed.count(), 0);
    }

    void cancel()
    {
        ScriptedPage s(QStringLiteral("OO"));
        QSignalSpy failed(&s.page, &HumanValidationPage::validationFailed);
        QVERIFY(s.startAndOpen());
        QVERIFY(s.runFrames());
        QPushButton* cancelButton = button(s.page, QStringLiteral("Annuler"));
        QVERIFY(cancelButton);
        QTest::mouseClick(cancelButton, Qt::LeftButton);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(s.script->releases, 1);
        s.page.processFrame(); // no capture any more: nothing happens
    }

    // A camera that renegotiates its size or delivers grey or BGRA frames: every frame is taken.
    // A webcam starts streaming, and its decoder is set up, at the first read: made on the worker
    // that opened it. That frame is the first the check analyses, not one lost.
    void firstFrameReadWithTheOpening()
    {
        ScriptedPage s(QStringLiteral("O"));
        QVERIFY(s.startAndOpen());
        QCOMPARE(s.script->readsOffTheGuiThread.load(), 1);
        s.page.processFrame();
        QCOMPARE(s.script->reads.load(), 1);
        QVERIFY(!cameraView(s.page)->pixmap().isNull());
    }

    void framesThatChangeKind()
    {
        const cv::Mat open = fixture("face-open.jpg");
        cv::Mat gray;
        cv::cvtColor(open, gray, cv::COLOR_BGR2GRAY);
        cv::Mat bgra;
        cv::cvtColor(open, bgra, cv::COLOR_BGR2BGRA);
        cv::Mat small;
        cv::resize(open, small, cv::Size(320, 240));
        ScriptedPage s;
        s.script->frames
            = { open, gray, small, small, bgra, cv::Mat(), cv::Mat(480, 640, CV_8UC2, cv::Scalar(7, 7)), open };
        QVERIFY(s.startAndOpen());
        QVERIFY(s.runFrames());
        QVERIFY(!cameraView(s.page)->pixmap().isNull());
        QVERIFY(s.page.microMotionScore() >= 0.0 && s.page.microMotionScore() < 0.03);
    }

    void laterChecksKeepTheCascades_data()
    {
        QTest::addColumn<bool>("samePage");
        QTest::newRow("the same page again") << true;
        QTest::newRow("another page") << false;
    }

    // Once a check of the run parsed the cascades, later checks use them as they are: no parsing and
    // no record again, even when the folders searched would now give other cascades (here an "eye"
    // cascade that is the face one, with which no eye is ever seen).
    void laterChecksKeepTheCascades()
    {
        QFETCH(bool, samePage);
        ScriptedPage first(QStringLiteral("OOCCOO"));
        QVERIFY(first.startAndOpen());
        QVERIFY(first.runFrames());
        QCOMPARE(first.page.blinkCount(), 1);
        first.page.stop();
        // The stopped check's timers go, so that the next one's are the ones waited for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QTemporaryDir eyeless;
        const QString face = QStringLiteral("/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml");
        QVERIFY(QFile::copy(face, eyeless.filePath(QStringLiteral("haarcascade_frontalface_default.xml"))));
        QVERIFY(QFile::copy(face, eyeless.filePath(QStringLiteral("haarcascade_eye.xml"))));
        qputenv("OPENCV_HAARCASCADES_DIR", QFile::encodeName(eyeless.path()));
        LogCapture capture;
        ScriptedPage other(QStringLiteral("OOCCOO"));
        ScriptedPage& later = samePage ? first : other;
        later.script->reads = 0;
        const bool opened = later.startAndOpen();
        qunsetenv("OPENCV_HAARCASCADES_DIR");
        QVERIFY(opened);
        QVERIFY(later.runFrames());
        QCOMPARE(later.page.blinkCount(), 1);
        QVERIFY(!capture.contains(QStringLiteral("haar_cascades_loaded")));
        QVERIFY(!capture.contains(QStringLiteral("haar_cascades_unavailable")));
        QVERIFY(!capture.contains(QStringLiteral("presence_detection_module_loaded")));
    }

    // Without a webcam (these machines have none) and without the development camera's source, the
    // shipped capture fails like any absent camera.
    void realCameraAbsent()
    {
        if (QFile::exists(QStringLiteral("/dev/video0")))
            QSKIP("this machine has a webcam");
        HumanValidationPage page;
        QSignalSpy failed(&page, &HumanValidationPage::validationFailed);
        ModalDialogAnswerer answerer;
        answerer.expect(QStringLiteral("OK"));
        page.start();
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 30000);
        QCOMPARE(answerer.failures(), QStringList());
    }

    // The development camera plays the committed sequence at the page's own 50 ms tick; a build
    // without it never reads the file.
    void developmentCamera()
    {
        if (QFile::exists(QStringLiteral("/dev/video0")))
            QSKIP("this machine has a webcam");
        qputenv("PELLIX_DEV_CAMERA_SOURCE", PELLIX_TEST_DATA_DIR "/dev-camera/frame_%03d.jpg");
        HumanValidationPage page;
        QSignalSpy failed(&page, &HumanValidationPage::validationFailed);
        QSignalSpy passed(&page, &HumanValidationPage::validationPassed);
        ModalDialogAnswerer answerer;
        if (!PellixBuildSettings::developmentCamera)
            answerer.expect(QStringLiteral("OK"));
        page.start();
        if (!PellixBuildSettings::developmentCamera) {
            QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 30000);
            qunsetenv("PELLIX_DEV_CAMERA_SOURCE");
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(frameTimer(page), 10000);
        qunsetenv("PELLIX_DEV_CAMERA_SOURCE");
        QCOMPARE(failed.count(), 0);
        QPushButton* proceed = button(page, QStringLiteral("Continuer"));
        QVERIFY(proceed);
        QTRY_VERIFY_WITH_TIMEOUT(proceed->isEnabled(), 10000);
        proceed->click();
        QCOMPARE(passed.count(), 1);
        QVERIFY(page.blinkCount() >= 1);
        QCOMPARE(answerer.failures(), QStringList());
    }
};

PELLIX_TEST_MAIN(TestHumanValidationPage)
#include "TestHumanValidationPage.moc"
