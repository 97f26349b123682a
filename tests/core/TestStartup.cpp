#include "ColorSchemeSource.h"
#include "ProctoringEventNames.h"
#include "StartupEnvironment.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QSocketNotifier>

#include <QDBusVariant>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>
#include <cstdio>

// A stand-in for the desktop portal's settings interface on a private session bus.
class FakePortalSettings : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    uint colorScheme = 0;

public slots:
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        if (nameSpace == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(colorScheme)));
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
    }
};

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void environmentRule_data()
    {
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("platform");
        QTest::addColumn<QByteArray>("session");
        QTest::addColumn<bool>("x11");
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("sessionType");
        QTest::newRow("display set, wayland requested")
            << QByteArray(":0") << QByteArray("wayland") << QByteArray("wayland") << true << "wayland"
            << "wayland";
        QTest::newRow("display set, nothing requested")
            << QByteArray(":1") << QByteArray() << QByteArray("x11") << true << ""
            << "x11";
        QTest::newRow("display empty keeps platform")
            << QByteArray("") << QByteArray("offscreen") << QByteArray() << false << "offscreen"
            << "";
        QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << false << ""
                                     << "";
        QTest::newRow("local 8-bit decoding") << QByteArray() << QByteArray() << QByteArray("t\xc3\xa9st") << false
                                              << "" << QString::fromUtf8("t\xc3\xa9st");
    }

    void environmentRule()
    {
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, platform);
        QFETCH(QByteArray, session);
        QFETCH(bool, x11);
        QFETCH(QString, requested);
        QFETCH(QString, sessionType);
        const StartupEnvironment env = StartupEnvironment::decide(session, platform, display);
        QCOMPARE(env.x11, x11);
        QCOMPARE(env.forceXcb, x11);
        const QJsonObject data = env.displaySessionData(QStringLiteral("xcb"));
        QVERIFY(data.value("requestedPlatform").isString());
        QVERIFY(data.value("sessionType").isString());
        QCOMPARE(data.value("requestedPlatform").toString(), requested);
        QCOMPARE(data.value("sessionType").toString(), sessionType);
        QCOMPARE(data.value("x11").toBool(), x11);
        QCOMPARE(data.value("platform").toString(), QStringLiteral("xcb"));
    }

    void applyWritesOnlyWhenForced()
    {
        const QByteArray saved = qgetenv("QT_QPA_PLATFORM");
        qputenv("QT_QPA_PLATFORM", "wayland");
        StartupEnvironment::decide({}, "wayland", "").apply();
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("wayland"));
        StartupEnvironment::decide({}, "wayland", ":0").apply();
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("xcb"));
        qputenv("QT_QPA_PLATFORM", saved);
    }

    void eventNames()
    {
        const QStringList all = ProctoringEventNames::all();
        QCOMPARE(all.size(), 27);
        QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), 27);
        QCOMPARE(all.first(), QStringLiteral("exam_start"));
        QCOMPARE(all.last(), QStringLiteral("clipboard_capture"));
        QCOMPARE(ProctoringEventNames::examAttemptSummary, QStringLiteral("exam_attempt_summary"));
        const QRegularExpression snake(QStringLiteral("^[a-z0-9]+(_[a-z0-9]+)*$"));
        for (const QString& name : all)
            QVERIFY2(snake.match(name).hasMatch(), qPrintable(name));
    }

    void portalValues_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("variant");
        QTest::newRow("no preference") << QVariant(0u) << "light";
        QTest::newRow("prefers dark") << QVariant(1u) << "dark";
        QTest::newRow("prefers light") << QVariant(2u) << "light";
        QTest::newRow("unknown number") << QVariant(9u) << "light";
        QTest::newRow("not a number") << QVariant(QStringLiteral("dark")) << "light";
        QTest::newRow("nothing") << QVariant() << "light";
    }

    void portalValues()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, variant);
        QCOMPARE(ColorSchemeSource::themeVariantFor(ColorSchemeSource::schemeFromPortalValue(value)), variant);
    }

    void followsDesktopPortal()
    {
        const QString address = qEnvironmentVariable("PELLIX_TEST_BUS");
        if (address.isEmpty())
            QSKIP("no private session bus (dbus-daemon missing)");
        // The portal runs in a child process, as the desktop's would.
        QProcess portal;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        portal.setProcessEnvironment(env);
        portal.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--fake-portal"), address });
        QVERIFY(portal.waitForStarted(5000));
        QVERIFY(portal.waitForReadyRead(5000));
        QCOMPARE(portal.readLine().trimmed(), QByteArray("ready"));

        ColorSchemeSource source;
        QSignalSpy changed(&source, &ColorSchemeSource::schemeChanged);
        QTRY_COMPARE(source.scheme(), ColorSchemeSource::Scheme::Light);
        portal.write("color-scheme 1\n");
        QTRY_COMPARE(source.scheme(), ColorSchemeSource::Scheme::Dark);
        portal.write("color-scheme 2\n");
        QTRY_COMPARE(source.scheme(), ColorSchemeSource::Scheme::Light);
        // Another setting of the same portal changes nothing.
        portal.write("accent-color 1\n");
        QTest::qWait(200);
        QCOMPARE(changed.count(), 3);
        QCOMPARE(changed.at(1).at(0).value<ColorSchemeSource::Scheme>(), ColorSchemeSource::Scheme::Dark);
        portal.closeWriteChannel();
        QVERIFY(portal.waitForFinished(5000));
    }

    void noPortalMeansUnknown()
    {
        // The application's own bus is switched off by the test environment.
        ColorSchemeSource source;
        QTest::qWait(50);
        QCOMPARE(source.scheme(), ColorSchemeSource::Scheme::Unknown);
    }
};

// A private session bus for the portal test; the application's own session bus stays off so that
// nothing of the machine's desktop leaks in, except for the source under test.
// The child: serves the portal's settings on the given bus; each stdin line "<key> <value>" sends
// a SettingChanged signal; end of input ends it.
static int runFakePortal(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[2]), QStringLiteral("portal"));
    FakePortalSettings settings;
    settings.colorScheme = 2;
    if (!bus.registerObject(
            QStringLiteral("/org/freedesktop/portal/desktop"), &settings, QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")))
        return 2;
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    std::printf("ready\n");
    std::fflush(stdout);
    QSocketNotifier notifier(0, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        const QByteArray line = in.readLine().trimmed();
        if (line.isEmpty() && in.atEnd()) {
            app.quit();
            return;
        }
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 2)
            return;
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QString::fromLatin1(parts.at(0))
               << QVariant::fromValue(QDBusVariant(parts.at(1).toUInt()));
        bus.send(signal);
        bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.Peer"),
            QStringLiteral("Ping")));
    });
    return app.exec();
}

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--fake-portal") == 0)
        return runFakePortal(argc, argv);
    TestEnvironment environment;
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
    QByteArray address;
    if (daemon.waitForStarted(3000) && daemon.waitForReadyRead(3000))
        address = daemon.readLine().trimmed();
    QApplication app(argc, argv);
    TestEnvironment::setApplicationNames();
    TestStartup tc;
    if (!address.isEmpty()) {
        qputenv("PELLIX_TEST_BUS", address);
        // The source under test talks to the session bus: point it at the private one now.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    }
    const int rc = QTest::qExec(&tc, argc, argv);
    daemon.kill();
    daemon.waitForFinished(2000);
    return rc;
}
#include "TestStartup.moc"
