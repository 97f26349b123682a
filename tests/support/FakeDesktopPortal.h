#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

// A private D-Bus session bus (dbus-daemon) for one test executable.
class PrivateSessionBus
{
public:
    PrivateSessionBus();
    ~PrivateSessionBus();

    // Empty when dbus-daemon could not be started.
    QByteArray address() const;

private:
    Q_DISABLE_COPY(PrivateSessionBus)

    QProcess m_daemon;
    QByteArray m_address;
};

// A stand-in for the desktop portal's settings interface, run as a child process of the test (as
// the desktop's would be) on a given bus. It answers "color-scheme" reads with 2 (light) and sends
// a SettingChanged signal of "org.freedesktop.appearance" for every setSetting().
class FakeDesktopPortal
{
public:
    FakeDesktopPortal() = default;
    ~FakeDesktopPortal();

    // The test executable's main() hands over to runChild() when this is true.
    static bool isChildInvocation(int argc, char** argv);
    static int runChild(int argc, char** argv);

    // Starts the child on the bus and waits until it serves.
    bool start(const QByteArray& busAddress);
    void setSetting(const QByteArray& key, uint value);
    bool stop();

private:
    Q_DISABLE_COPY(FakeDesktopPortal)

    QProcess m_process;
};

// Like PELLIX_TEST_MAIN, with a private session bus that the process's own session bus points to;
// its address is also in PELLIX_TEST_BUS (empty when dbus-daemon is missing).
#define PELLIX_TEST_MAIN_WITH_SESSION_BUS(TestClass)                                                                   \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        if (FakeDesktopPortal::isChildInvocation(argc, argv))                                                          \
            return FakeDesktopPortal::runChild(argc, argv);                                                            \
        TestEnvironment pellixTestEnvironment;                                                                         \
        PrivateSessionBus pellixBus;                                                                                   \
        QApplication app(argc, argv);                                                                                  \
        TestEnvironment::setApplicationNames();                                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        if (!pellixBus.address().isEmpty()) {                                                                          \
            qputenv("PELLIX_TEST_BUS", pellixBus.address());                                                           \
            qputenv("DBUS_SESSION_BUS_ADDRESS", pellixBus.address());                                                  \
        }                                                                                                              \
        TestClass tc;                                                                                                  \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
