// The client starts without OpenCV's video I/O and object detection: the presence check loads the
// video-capture and presence-detection modules the first time it opens a camera, and says so in
// French when either is missing. This program links what the client links, and runs from a folder
// of its own where the modules sit as shipped until the test takes them away, and puts them back.
#include "AppWindow.h"
#include "HumanValidationPage.h"
#include "LogCapture.h"
#include "MappedLibraries.h"
#include "ModalDialogAnswerer.h"
#include "ModuleSetAside.h"
#include "PresenceCapture.h"
#include "PresenceDetection.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QtTest>

namespace {

const QStringList videoIo = { QStringLiteral("libopencv_videoio"), QStringLiteral("libopencv_imgcodecs"),
    QStringLiteral("libavcodec"), QStringLiteral("libavformat"), QStringLiteral("pellix-videocapture") };

// Object detection and what it brings with it.
const QStringList objectDetection = { QStringLiteral("libopencv_objdetect"), QStringLiteral("libopencv_dnn"),
    QStringLiteral("libprotobuf"), QStringLiteral("libopencv_calib3d"), QStringLiteral("libopencv_features2d"),
    QStringLiteral("libopencv_flann"), QStringLiteral("pellix-presence-detection") };

QString placedModule()
{
    return videoCaptureModulePath();
}

QString placedDetectionModule()
{
    return presenceDetectionModulePath();
}

// The camera module reads the development camera's frames while this lives.
class DevelopmentCamera
{
public:
    DevelopmentCamera()
    {
#ifdef PELLIX_DEV_CAMERA_FRAMES
        qputenv("PELLIX_DEV_CAMERA_SOURCE", PELLIX_DEV_CAMERA_FRAMES);
#endif
    }
    ~DevelopmentCamera()
    {
        qunsetenv("PELLIX_DEV_CAMERA_SOURCE");
    }
    Q_DISABLE_COPY(DevelopmentCamera)
};

// The next dialog is the presence check's message box: its text goes to `message`, then "OK".
void expectMessageBox(ModalDialogAnswerer& answerer, QString& message)
{
    answerer.expect(QStringLiteral("OK"), [&message](QWidget* dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(dialog))
            message = box->text();
    });
}

} // namespace

class TestVideoCaptureModule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initQuietTestLogger();
        qunsetenv("PELLIX_DEV_CAMERA_SOURCE");
        // Both beside the program, as shipped: the first check is that neither loads at start.
        QVERIFY(putModuleBack(placedModule()));
        QVERIFY(putModuleBack(placedDetectionModule()));
    }

    void cleanupTestCase()
    {
        putModuleBack(placedModule());
        putModuleBack(placedDetectionModule());
    }

    void clientStartsWithoutVideoIo()
    {
        QVERIFY(QFile::exists(placedModule()));
        QVERIFY(QFile::exists(placedDetectionModule()));
        ModalDialogAnswerer answerer;
        QStringList atLogin;
        answerer.expect(ModalDialogAnswerer::reject(), [&](QWidget*) {
            atLogin = mappedMatching(videoIo) + mappedMatching(objectDetection)
                + mappedMatching({ QStringLiteral("libopencv_imgproc") });
        });
        AppWindow window;
        QTRY_COMPARE_WITH_TIMEOUT(answerer.pending(), 0, 10000);
        QCOMPARE(atLogin, QStringList());
        // The look at the maps sees the OpenCV the client does link.
        QVERIFY(!mappedMatching({ QStringLiteral("libopencv_core") }).isEmpty());
    }

    void missingModuleIsSaidInFrench()
    {
        QVERIFY(setModuleAside(placedModule()));
        LogCapture log;
        ModalDialogAnswerer answerer;
        QString message;
        expectMessageBox(answerer, message);
        HumanValidationPage page;
        QSignalSpy failed(&page, &HumanValidationPage::validationFailed);
        page.start();
        // The module is looked for on a worker, with the first try at the camera.
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
        QVERIFY2(message.startsWith(QStringLiteral("Le module de capture vidéo de l'application "
                                                   "(pellix-videocapture.so) est introuvable")),
            qPrintable(message));
        QVERIFY(log.contains(QStringLiteral("video_capture_module_unavailable")));
        const QJsonObject record = log.last(QStringLiteral("video_capture_module_unavailable")).data;
        QCOMPARE(record.value(QStringLiteral("path")).toString(), placedModule());
        QVERIFY(!record.value(QStringLiteral("error")).toString().isEmpty());
        QCOMPARE(mappedMatching(videoIo), QStringList());
        QCOMPARE(mappedMatching(objectDetection), QStringList());
        QCOMPARE(answerer.failures(), QStringList());
    }

    // The module put back is found at the next start; opening the camera maps video I/O.
    void presenceCheckLoadsTheModuleOnFirstUse()
    {
        QVERIFY(putModuleBack(placedModule()));
        LogCapture log;
        ModalDialogAnswerer answerer;
        QString message;
        // No webcam on these machines: the camera itself is refused, not the module.
        expectMessageBox(answerer, message);
        HumanValidationPage page;
        QSignalSpy failed(&page, &HumanValidationPage::validationFailed);
        page.start();
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 30000);
        QCOMPARE(message,
            QStringLiteral("Impossible d'accéder à la webcam. L'examen ne peut pas démarrer sans vérification "
                           "anti-bot."));
        QVERIFY(log.contains(QStringLiteral("video_capture_module_loaded")));
        QVERIFY(!log.contains(QStringLiteral("video_capture_module_unavailable")));
        const QStringList mapped = mappedMatching(videoIo);
        QVERIFY2(mapped.contains(QStringLiteral("pellix-videocapture.so")), qPrintable(mapped.join(' ')));
        QVERIFY2(!mappedMatching({ QStringLiteral("libopencv_videoio") }).isEmpty(), qPrintable(mapped.join(' ')));
        // A camera that does not open never gets as far as the face search.
        QVERIFY(!log.contains(QStringLiteral("presence_detection_module_loaded")));
        QCOMPARE(mappedMatching(objectDetection), QStringList());
        QCOMPARE(answerer.failures(), QStringList());
    }

    // With a camera that opens, the missing detection module stops the check as a refused camera
    // does: a French message, a record, a failed check and the camera let go.
    void missingDetectionModuleIsSaidInFrench()
    {
#ifndef PELLIX_DEV_CAMERA_FRAMES
        QSKIP("A camera that opens needs the development camera on machines without a webcam");
#endif
        QVERIFY(QFile::exists(placedModule()));
        QVERIFY(setModuleAside(placedDetectionModule()));
        const DevelopmentCamera camera;
        LogCapture log;
        ModalDialogAnswerer answerer;
        QString message;
        expectMessageBox(answerer, message);
        HumanValidationPage page;
        QSignalSpy failed(&page, &HumanValidationPage::validationFailed);
        QSignalSpy passed(&page, &HumanValidationPage::validationPassed);
        page.start();
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
        QVERIFY2(message.startsWith(QStringLiteral("Le module de détection de présence de l'application "
                                                   "(pellix-presence-detection.so) est introuvable")),
            qPrintable(message));
        QVERIFY(message.endsWith(QStringLiteral("L'examen ne peut pas démarrer sans vérification anti-bot.")));
        QVERIFY(!log.contains(QStringLiteral("video_capture_module_unavailable")));
        const QJsonObject record = log.last(QStringLiteral("presence_detection_module_unavailable")).data;
        QCOMPARE(record.value(QStringLiteral("path")).toString(), placedDetectionModule());
        QVERIFY(!record.value(QStringLiteral("error")).toString().isEmpty());
        QVERIFY(!log.contains(QStringLiteral("haar_cascades_loaded")));
        QCOMPARE(mappedMatching(objectDetection), QStringList());
        // Nothing keeps running: no frame is read and the check never passes.
        QTest::qWait(300);
        QCOMPARE(passed.size(), 0);
        QCOMPARE(page.blinkCount(), 0);
        QCOMPARE(answerer.failures(), QStringList());
    }

    // The module put back is loaded at the next start, once: the check then sees the development
    // camera's blink through it.
    void detectionModuleLoadsOnFirstUse()
    {
#ifndef PELLIX_DEV_CAMERA_FRAMES
        QSKIP("A camera that opens needs the development camera on machines without a webcam");
#endif
        QVERIFY(putModuleBack(placedDetectionModule()));
        const DevelopmentCamera camera;
        LogCapture log;
        HumanValidationPage page;
        QSignalSpy failed(&page, &HumanValidationPage::validationFailed);
        page.start();
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("presence_detection_module_loaded")), 20000);
        QCOMPARE(failed.size(), 0);
        QVERIFY(!log.contains(QStringLiteral("presence_detection_module_unavailable")));
        QCOMPARE(
            log.last(QStringLiteral("presence_detection_module_loaded")).data.value(QStringLiteral("path")).toString(),
            placedDetectionModule());
        QVERIFY(
            !log.last(QStringLiteral("haar_cascades_loaded")).data.value(QStringLiteral("dir")).toString().isEmpty());
        const QStringList mapped = mappedMatching(objectDetection);
        QVERIFY2(mapped.contains(QStringLiteral("pellix-presence-detection.so")), qPrintable(mapped.join(' ')));
        QVERIFY2(!mappedMatching({ QStringLiteral("libopencv_objdetect") }).isEmpty(), qPrintable(mapped.join(' ')));
        QTRY_VERIFY_WITH_TIMEOUT(page.blinkCount() > 0, 20000);
        page.stop();

        // A second page of the same run checks with the detector already made: nothing is loaded,
        // nor recorded, again.
        LogCapture again;
        HumanValidationPage second;
        second.start();
        QTRY_VERIFY_WITH_TIMEOUT(second.blinkCount() > 0, 20000);
        QVERIFY(!again.contains(QStringLiteral("presence_detection_module_loaded")));
        QVERIFY(!again.contains(QStringLiteral("haar_cascades_loaded")));
        second.stop();
    }
};

PELLIX_TEST_MAIN(TestVideoCaptureModule)
#include "TestVideoCaptureModule.moc"
