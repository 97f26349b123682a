#include "FakeDesktopPortal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QObject>
#include <QSocketNotifier>

#include <cstdio>

namespace {

const char kChildFlag[] = "--fake-portal";
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

class PortalSettings : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // Starts at 2 and is replaced by each "color-scheme" line, so later Read calls return the new
    // value.
    uint colorScheme = 2;

public slots:
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        // The answer is a variant that holds another variant. Any other namespace or key gets an
        // empty string with the same nesting.
        if (nameSpace == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(colorScheme)));
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
    }
};

} // namespace

PrivateSessionBus::PrivateSessionBus()
{
    m_daemon.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
    // The address is the first line dbus-daemon prints to stdout. If it does not start or print
    // within 3 s, the address stays empty, which callers take as no bus.
    if (m_daemon.waitForStarted(3000) && m_daemon.waitForReadyRead(3000))
        m_address = m_daemon.readLine().trimmed();
}

PrivateSessionBus::~PrivateSessionBus()
{
    m_daemon.kill();
    m_daemon.waitForFinished(2000);
}

QByteArray PrivateSessionBus::address() const
{
    return m_address;
}

FakeDesktopPortal::~FakeDesktopPortal()
{
    if (m_process.state() != QProcess::NotRunning)
        stop();
}

bool FakeDesktopPortal::isChildInvocation(int argc, char** argv)
{
    // Three arguments: the program, the flag and the bus address that runChild() reads as argv[2].
    return argc == 3 && qstrcmp(argv[1], kChildFlag) == 0;
}

bool FakeDesktopPortal::start(const QByteArray& busAddress)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Offscreen, so the relaunched test executable needs no display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_process.setProcessEnvironment(env);
    m_process.start(QCoreApplication::applicationFilePath(),
        { QString::fromLatin1(kChildFlag), QString::fromLocal8Bit(busAddress) });
    // "ready" is only printed after registration succeeds. A child that fails exits with 2 without
    // printing, and start() returns false.
    return m_process.waitForStarted(5000) && m_process.waitForReadyRead(5000)
        && m_process.readLine().trimmed() == "ready";
}

void FakeDesktopPortal::setSetting(const QByteArray& key, uint value)
{
    m_process.write(key + ' ' + QByteArray::number(value) + '\n');
}

bool FakeDesktopPortal::stop()
{
    // End of input is what makes the child quit.
    m_process.closeWriteChannel();
    return m_process.waitForFinished(5000);
}

// Each stdin line "<key> <value>" becomes a SettingChanged signal; the end of input ends the child.
int FakeDesktopPortal::runChild(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[2]), QStringLiteral("portal"));
    PortalSettings settings;
    if (!bus.registerObject(kPortalPath, &settings, QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")))
        return 2;
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return 2;
    std::printf("ready\n");
    std::fflush(stdout);
    // Descriptor 0 is stdin. The lambda runs each time it becomes readable.
    QSocketNotifier notifier(0, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        const QByteArray line = in.readLine().trimmed();
        // A blank line read before the end of input splits into one part and is ignored below.
        if (line.isEmpty() && in.atEnd()) {
            app.quit();
            return;
        }
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 2)
            return;
        // For "color-scheme 1", the stored scheme becomes 1 and the signal carries key
        // "color-scheme" with value 1. A non-numeric value becomes 0. Other keys are signalled but
        // change nothing stored.
        const uint value = parts.at(1).toUInt();
        if (parts.at(0) == "color-scheme")
            settings.colorScheme = value;
        QDBusMessage signal
            = QDBusMessage::createSignal(kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QString::fromLatin1(parts.at(0))
               << QVariant::fromValue(QDBusVariant(value));
        bus.send(signal);
        // A round trip to the bus, so the signal is out before the next line is read.
        bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.Peer"),
            QStringLiteral("Ping")));
    });
    return app.exec();
}

#include "FakeDesktopPortal.moc"
