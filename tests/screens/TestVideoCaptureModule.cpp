// The client starts without OpenCV's video I/O: the presence check loads the video-capture module
// the first time it opens a camera, and says so in French when the module is missing. This
// program links what the client links, and runs from a folder of its own where the test itself
// puts the module, or takes it away.
#include "AppWindow.h"
#include "HumanValidationPage.h"
#include "LogCapture.h"
#include "ModalDialogAnswerer.h"
#include "PresenceCapture.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QtTest>

namespace {

// The shared objects the process has mapped, by file name.
QStringList mappedLibraries()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int slash = line.lastIndexOf('/');
        if (slash < 0)
            continue;
        const QString name = QString::fromUtf8(line.mid(slash + 1));
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

QStringList mappedMatching(const QStringList& patterns)
{
    QStringList out;
    for (const QString& name : mappedLibraries()) {
        for (const QString& pattern : patterns) {
            if (name.startsWith(pattern))
                out.append(name);
        }
    }
    return out;
}

const QStringList videoIo = { QStringLiteral("libopencv_videoio"), QStringLiteral("libopencv_imgcodecs"),
    QStringLiteral("libavcodec"), QStringLiteral("libavformat"), QStringLiteral("pellix-videocapture") };

QString placedModule()
{
    return videoCaptureModulePath();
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
        QFile::remove(placedModule());
    }

    void cleanupTestCase() { QFile::remove(placedModule()); }

    void clientStartsWithoutVideoIo()
    {
        ModalDialogAnswerer answerer;
        QStringList atLogin;
        answerer.expect(ModalDialogAnswerer::reject(), [&](QWidget*) { atLogin = mappedMatching(videoIo); });
        AppWindow window;
        QTRY_COMPARE_WITH_TIMEOUT(answerer.pending(), 0, 10000);
        QCOMPARE(atLogin, QStringList());
        // The look at the maps sees the OpenCV the client does link.
        QVERIFY(!mappedMatching({ QStringLiteral("libopencv_objdetect") }).isEmpty());
    }

    void missingModuleIsSaidInFrench()
    {
        QVERIFY(!QFile::exists(placedModule()));
        LogCapture log;
        ModalDialogAnswerer answerer;
        QString message;
        answerer.expect(QStringLiteral("OK"), [&](QWidget* dialog) {
            if (auto* box = qobject_cast<QMessageBox*>(dialog))
                message = box->text();
        });
        HumanValidationPage page;
        QSignalSpy failed(&page, &HumanValidationPage::validationFailed);
        page.start();
        QCOMPARE(failed.size(), 1);
        QVERIFY2(message.startsWith(QStringLiteral("Le module de capture vidéo de l'application "
                                                   "(pellix-videocapture.so) est introuvable")),
            qPrintable(message));
        QVERIFY(log.contains(QStringLiteral("video_capture_module_unavailable")));
        const QJsonObject record = log.last(QStringLiteral("video_capture_module_unavailable")).data;
        QCOMPARE(record.value(QStringLiteral("path")).toString(), placedModule());
        QVERIFY(!record.value(QStringLiteral("error")).toString().isEmpty());
        QCOMPARE(mappedMatching(videoIo), QStringList());
        QCOMPARE(answerer.failures(), QStringList());
    }

    // The module put back is found at the next start; opening the camera maps video I/O.
    void presenceCheckLoadsTheModuleOnFirstUse()
    {
        QVERIFY(QFile::copy(QStringLiteral(PELLIX_VIDEO_CAPTURE_MODULE), placedModule()));
        LogCapture log;
        ModalDialogAnswerer answerer;
        QString message;
        // No webcam on these machines: the camera itself is refused, not the module.
        answerer.expect(QStringLiteral("OK"), [&](QWidget* dialog) {
            if (auto* box = qobject_cast<QMessageBox*>(dialog))
                message = box->text();
        });
        HumanValidationPage page;
        page.start();
        QCOMPARE(message,
            QStringLiteral("Impossible d'accéder à la webcam. L'examen ne peut pas démarrer sans vérification "
                           "anti-bot."));
        QVERIFY(log.contains(QStringLiteral("video_capture_module_loaded")));
        QVERIFY(!log.contains(QStringLiteral("video_capture_module_unavailable")));
        const QStringList mapped = mappedMatching(videoIo);
        QVERIFY2(mapped.contains(QStringLiteral("pellix-videocapture.so")), qPrintable(mapped.join(' ')));
        QVERIFY2(!mappedMatching({ QStringLiteral("libopencv_videoio") }).isEmpty(), qPrintable(mapped.join(' ')));
        QCOMPARE(answerer.failures(), QStringList());
    }
};

PELLIX_TEST_MAIN(TestVideoCaptureModule)
#include "TestVideoCaptureModule.moc"
