// The first presence check of a process loads the video-capture module, and with it video I/O and
// some two hundred libraries: the window must keep answering meanwhile. This program does nothing
// else, so that its one check is the first of its process. While the check starts, a thread of the
// test holds the dynamic loader inside a module's constructor: a load made on the GUI thread would
// stop the event loop until the loader is let go, one made on a worker waits there alone.
#include "HumanValidationPage.h"
#include "LoaderGate.h"
#include "LogCapture.h"
#include "ModalDialogAnswerer.h"
#include "PresenceCapture.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

class TestFirstPresenceStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initQuietTestLogger();
        qunsetenv("PELLIX_DEV_CAMERA_SOURCE");
    }

    void eventLoopTurnsWhileTheModuleLoads()
    {
        if (QFile::exists(QStringLiteral("/dev/video0")))
            QSKIP("this machine has a webcam");
        QVERIFY(QFile::exists(videoCaptureModulePath()));
        LogCapture log;
        ModalDialogAnswerer answerer;
        QString message;
        answerer.expect(QStringLiteral("OK"), [&message](QWidget* dialog) {
            if (auto* box = qobject_cast<QMessageBox*>(dialog))
                message = box->text();
        });
        HumanValidationPage page;
        QSignalSpy failed(&page, &HumanValidationPage::validationFailed);

        LoaderGate gate;
        QVERIFY(gate.held());
        int ticksWhileHeld = 0;
        QTimer probe;
        probe.setInterval(10);
        connect(&probe, &QTimer::timeout, this, [&] {
            if (gate.held())
                ++ticksWhileHeld;
        });
        probe.start();
        page.start();
        const bool turned = QTest::qWaitFor([&] { return ticksWhileHeld >= 5 || !gate.held(); }, gateHeldAtMostMs * 2);
        // Nothing of the module could be loaded, nor recorded, while the loader was held.
        const bool recordedWhileHeld = log.contains(QStringLiteral("video_capture_module_loaded"));
        const int ticks = ticksWhileHeld;
        gate.letGo();
        QVERIFY(turned);
        QVERIFY2(ticks >= 5, qPrintable(QStringLiteral("%1 ticks while the loader was held").arg(ticks)));
        QVERIFY(!recordedWhileHeld);
        QCOMPARE(failed.size(), 0);

        // Let go, the module loads on the worker and the check goes on to the camera, which these
        // machines do not have.
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 30000);
        QCOMPARE(message,
            QStringLiteral("Impossible d'accéder à la webcam. L'examen ne peut pas démarrer sans vérification "
                           "anti-bot."));
        QCOMPARE(log.count(QStringLiteral("video_capture_module_loaded")), 1);
        QCOMPARE(log.last(QStringLiteral("video_capture_module_loaded")).data.value(QStringLiteral("path")).toString(),
            videoCaptureModulePath());
        QVERIFY(!log.contains(QStringLiteral("video_capture_module_unavailable")));
        QCOMPARE(answerer.failures(), QStringList());
    }
};

PELLIX_TEST_MAIN(TestFirstPresenceStart)
#include "TestFirstPresenceStart.moc"
