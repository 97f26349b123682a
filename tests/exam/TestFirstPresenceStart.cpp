// The first presence check of a process loads the video-capture module, and with it video I/O and
// some two hundred libraries: the window must keep answering meanwhile. This program does nothing
// else, so that its one check is the first of its process. While the check starts, a thread of the
// test holds the dynamic loader inside a module's constructor: a load made on the GUI thread would
// stop the event loop until the loader is let go, one made on a worker waits there alone.
#include "HumanValidationPage.h"
#include "LogCapture.h"
#include "ModalDialogAnswerer.h"
#include "PresenceCapture.h"
#include "TestEnvironment.h"

#include <QAtomicInt>
#include <QFile>
#include <QLibrary>
#include <QMessageBox>
#include <QSemaphore>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

// Long enough for any busy machine to turn its event loop a few times; a load on the GUI thread
// never lets it turn before this.
constexpr int gateHeldAtMostMs = 10000;

// Loads the gate module on a thread of its own and keeps the loader held until let go, or until
// gateHeldAtMostMs passed, so that a load stuck on the GUI thread ends the test with a failure.
class LoaderGate
{
public:
    LoaderGate()
    {
        if (::pipe2(m_gate, O_CLOEXEC) != 0 || ::pipe2(m_entered, O_CLOEXEC) != 0)
            return;
        qputenv("PELLIX_TEST_LOADER_GATE_FD", QByteArray::number(m_gate[0]));
        qputenv("PELLIX_TEST_LOADER_GATE_ENTERED_FD", QByteArray::number(m_entered[1]));
        m_loader = std::thread([] {
            QLibrary gate(QStringLiteral(PELLIX_LOADER_GATE_MODULE));
            gate.load();
        });
        m_releaser = std::thread([this] {
            m_letGo.tryAcquire(1, gateHeldAtMostMs);
            m_held.storeRelease(0);
            const char byte = 1;
            while (::write(m_gate[1], &byte, 1) < 0 && errno == EINTR) { }
        });
        char byte;
        m_held.storeRelease(::read(m_entered[0], &byte, 1) == 1 ? 1 : 0);
    }

    ~LoaderGate()
    {
        letGo();
        if (m_releaser.joinable())
            m_releaser.join();
        if (m_loader.joinable())
            m_loader.join();
        qunsetenv("PELLIX_TEST_LOADER_GATE_FD");
        qunsetenv("PELLIX_TEST_LOADER_GATE_ENTERED_FD");
        for (int fd : { m_gate[0], m_gate[1], m_entered[0], m_entered[1] }) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    // True while the gate module's constructor holds the loader.
    bool held() const { return m_held.loadAcquire() != 0; }

    void letGo() { m_letGo.release(); }

private:
    Q_DISABLE_COPY(LoaderGate)

    int m_gate[2] = { -1, -1 };
    int m_entered[2] = { -1, -1 };
    QSemaphore m_letGo;
    QAtomicInt m_held;
    std::thread m_loader;
    std::thread m_releaser;
};

} // namespace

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
