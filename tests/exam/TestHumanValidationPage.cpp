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

    // Runs the page's tick once per scripted frame, without the event loop.
    void runFrames()
    {
        while (script->reads < script->frames.size())
            page.processFrame();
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
        QCOMPARE(answerer.failures(), QStringList());
        QCOMPARE(answerer.answered(), 1);
        QCOMPARE(title, QStringLiteral("Erreur"));
        QCOMPARE(text, failureText);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(passed.count(), 0);
        QCOMPARE(s.script->openCalls, 6); // the first try and five retries
        QVERIFY(hintTimer(s.page) == nullptr);
        QVERIFY(frameTimer(s.page) == nullptr);
        QVERIFY(s.script->setProperties.isEmpty()); // nothing is asked of a device that never opened

        // A later start tries the camera again.
        answerer.expect(QStringLiteral("OK"));
        s.page.start();
        QCOMPARE(s.capturesMade, 2);
        QCOMPARE(s.script->openCalls, 12);
        QCOMPARE(failed.count(), 2);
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
        QElapsedTimer clock;
        clock.start();
        s.page.start();
        const qint64 waited = clock.elapsed();
        QCOMPARE(failed.count(), 0);
        QCOMPARE(s.script->openCalls, opensOnAttempt);
        QVERIFY(waited >= 200 * (opensOnAttempt - 1) - 20);
        // The device is asked for MJPG at 640x480 once it opened.
        QCOMPARE(
            s.script->setValues.value(cv::CAP_PROP_FOURCC, -1), double(cv::VideoWriter::fourcc('M', 'J', 'P', 'G')));
        QCOMPARE(s.script->setValues.value(cv::CAP_PROP_FRAME_WIDTH, -1), 640.0);
        QCOMPARE(s.script->setValues.value(cv::CAP_PROP_FRAME_HEIGHT, -1), 480.0);
        QTimer* tick = frameTimer(s.page);
        QVERIFY(tick && tick->isActive());
        QCOMPARE(statusText(s.page), QStringLiteral("Regardez la caméra et clignez des yeux."));
        QVERIFY(hintTimer(s.page));
        s.runFrames();
        QVERIFY(!cameraView(s.page)->pixmap().isNull());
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
        s.page.start();
        s.runFrames();
        QCOMPARE(s.page.blinkCount(), blinks);
        QPushButton* proceed = button(s.page, QStringLiteral("Continuer"));
        QCOMPARE(proceed->isEnabled(), blinks > 0);
        if (blinks > 0) {
            QCOMPARE(statusText(s.page), blinkSeenText);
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
        s.page.start();
        s.runFrames();
        QPushButton* proceed = button(s.page, QStringLiteral("Continuer"));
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
        s.page.start();
        s.runFrames();
        QPushButton* proceed = button(s.page, QStringLiteral("Continuer"));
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
        s.runFrames();
        QVERIFY(!proceed->isEnabled());
        QTimer* hint = hintTimer(s.page);
        QVERIFY(hint && hint->isActive());
        hint->start(1);
        QTRY_COMPARE(statusText(s.page), hintText);
    }

    void hintKeepsTheBlinkMessage()
    {
        ScriptedPage s(QStringLiteral("OOCCOO"));
        s.page.start();
        s.runFrames();
        hintTimer(s.page)->start(1);
        QTest::qWait(20);
        QCOMPARE(statusText(s.page), blinkSeenText);
    }

    void startWhileRunningChangesNothing()
    {
        ScriptedPage s(QStringLiteral("OOCCOO"));
        s.page.start();
        s.runFrames();
        s.page.start();
        QCOMPARE(s.capturesMade, 1);
        QCOMPARE(s.page.blinkCount(), 1);
        QVERIFY(button(s.page, QStringLiteral("Continuer"))->isEnabled());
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
        cancelButton->setFocus(Qt::TabFocusReason);
        s.page.start();
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        QVERIFY2(!qobject_cast<QAbstractButton*>(focus), focus->metaObject()->className());
        QTest::keyClick(focus, Qt::Key(key));
        QCOMPARE(failed.count(), 0);
        QCOMPARE(passed.count(), 0);

        s.runFrames();
        QPushButton* proceed = button(s.page, QStringLiteral("Continuer"));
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
        s.page.start();
        s.runFrames();
        QTest::mouseClick(button(s.page, QStringLiteral("Annuler")), Qt::LeftButton);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(s.script->releases, 1);
        s.page.processFrame(); // no capture any more: nothing happens
    }

    // A camera that renegotiates its size or delivers grey or BGRA frames: every frame is taken.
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
        s.page.start();
        s.runFrames();
        QVERIFY(!cameraView(s.page)->pixmap().isNull());
        QVERIFY(s.page.microMotionScore() >= 0.0 && s.page.microMotionScore() < 0.03);
    }

    void damagedCascadeInTheEnvironmentFolder()
    {
        QTemporaryDir dir;
        QFile cut(dir.filePath(QStringLiteral("haarcascade_frontalface_default.xml")));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write(
            "<?xml version=\"1.0\"?>\n<opencv_storage>\n<cascade type_id=\"opencv-cascade-classifier\"><stageType>");
        cut.close();
        QVERIFY(QFile::copy(QStringLiteral("/usr/share/opencv4/haarcascades/haarcascade_eye.xml"),
            dir.filePath(QStringLiteral("haarcascade_eye.xml"))));
        qputenv("OPENCV_HAARCASCADES_DIR", QFile::encodeName(dir.path()));
        LogCapture capture;
        ScriptedPage s(QStringLiteral("OOCCOO"));
        s.page.start();
        qunsetenv("OPENCV_HAARCASCADES_DIR");
        QCOMPARE(capture.count(QStringLiteral("haar_cascades_loaded")), 1);
        const LogCapture::Record record = capture.last(QStringLiteral("haar_cascades_loaded"));
        QCOMPARE(record.component, QStringLiteral("security"));
        QCOMPARE(
            record.data.value(QStringLiteral("dir")).toString(), QStringLiteral("/usr/share/opencv4/haarcascades/"));
        s.runFrames();
        QCOMPARE(s.page.blinkCount(), 1);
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
        QCOMPARE(failed.count(), 1);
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
        qunsetenv("PELLIX_DEV_CAMERA_SOURCE");
        if (!PellixBuildSettings::developmentCamera) {
            QCOMPARE(failed.count(), 1);
            return;
        }
        QCOMPARE(failed.count(), 0);
        QPushButton* proceed = button(page, QStringLiteral("Continuer"));
        QTRY_VERIFY_WITH_TIMEOUT(proceed->isEnabled(), 10000);
        proceed->click();
        QCOMPARE(passed.count(), 1);
        QVERIFY(page.blinkCount() >= 1);
        QCOMPARE(answerer.failures(), QStringList());
    }
};

PELLIX_TEST_MAIN(TestHumanValidationPage)
#include "TestHumanValidationPage.moc"
