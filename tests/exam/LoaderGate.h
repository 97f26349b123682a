#pragma once

// Holds the dynamic loader from a thread of the test: a module loaded on the GUI thread meanwhile
// would stop the event loop until the loader is let go, one loaded on a worker waits there alone.
// One gate per process: the gate module's constructor runs at its first load only.
#include <QAtomicInt>
#include <QLibrary>
#include <QSemaphore>
#include <QtGlobal>

#include <cerrno>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

// Long enough for any busy machine to turn its event loop a few times; a load on the GUI thread
// never lets it turn before this.
inline constexpr int gateHeldAtMostMs = 10000;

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
