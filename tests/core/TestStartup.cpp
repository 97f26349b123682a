/*
 * Covers two startup pieces without launching the program. StartupEnvironment takes the session
 * type, requested platform and DISPLAY, decides whether to force the xcb platform, and builds the
 * record to log about that choice. ColorSchemeSource turns the desktop portal's colour-scheme
 * setting into a scheme and follows changes to it. The StartupEnvironment tests check decide's
 * result, the displaySessionData record, and that apply changes QT_QPA_PLATFORM only when forced.
 * The portal tests map raw values, follow a fake portal on a private bus, and confirm that the
 * scheme stays Unknown without a portal.
 */
#include "ColorSchemeSource.h"
#include "FakeDesktopPortal.h"
#include "StartupEnvironment.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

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
        // A non-empty DISPLAY alone decides x11, whatever platform or session type was requested.
        QTest::newRow("display set, wayland requested")
            << QByteArray(":0") << QByteArray("wayland") << QByteArray("wayland") << true << "wayland"
            << "wayland";
        QTest::newRow("display set, nothing requested")
            << QByteArray(":1") << QByteArray() << QByteArray("x11") << true << ""
            << "x11";
        // A DISPLAY that is present but empty counts as no display.
        QTest::newRow("display empty keeps platform")
            << QByteArray("") << QByteArray("offscreen") << QByteArray() << false << "offscreen"
            << "";
        // Null inputs must still come out as empty strings rather than missing or null JSON
        // values, which the isString checks require.
        QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << false << ""
                                     << "";
        // The session bytes are compared against their UTF-8 reading, so this row checks how
        // non-ASCII session types are decoded.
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
        // forceXcb follows x11 in every row.
        QCOMPARE(env.forceXcb, x11);
        // The platform argument is copied into the record as given; "xcb" here is only what the
        // platform field is checked against.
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
        // qputenv changes the test process's own environment, so the old value is saved and put
        // back afterwards.
        const QByteArray saved = qgetenv("QT_QPA_PLATFORM");
        qputenv("QT_QPA_PLATFORM", "wayland");
        // An empty DISPLAY does not force xcb, so apply leaves the variable at wayland.
        StartupEnvironment::decide({}, "wayland", "").apply();
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("wayland"));
        // ":0" forces xcb, and apply overwrites the variable.
        StartupEnvironment::decide({}, "wayland", ":0").apply();
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("xcb"));
        qputenv("QT_QPA_PLATFORM", saved);
    }

    void portalValues_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("variant");
        // Only 1 ends as dark; 0, 2, unknown numbers, strings and an empty variant all end as
        // light.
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
        // Chains both steps, so each raw value is checked by the variant it finally produces, not
        // by the intermediate scheme.
        QCOMPARE(ColorSchemeSource::themeVariantFor(ColorSchemeSource::schemeFromPortalValue(value)), variant);
    }

    void followsDesktopPortal()
    {
        // Address of the private bus described below; empty when no such bus could be started.
        const QString address = qEnvironmentVariable("PELLIX_TEST_BUS");
        if (address.isEmpty())
            QSKIP("no private session bus (dbus-daemon missing)");
        FakeDesktopPortal portal;
        QVERIFY(portal.start(address.toLocal8Bit()));

        ColorSchemeSource source;
        // The spy is attached before the first reading arrives, so the initial Light counts among
        // the emissions.
        QSignalSpy changed(&source, &ColorSchemeSource::schemeChanged);
        // The first reading comes from the portal's starting setting and must arrive as Light
        // before any change is made.
        QTRY_COMPARE(source.scheme(), ColorSchemeSource::Scheme::Light);
        portal.setSetting("color-scheme", 1);
        QTRY_COMPARE(source.scheme(), ColorSchemeSource::Scheme::Dark);
        portal.setSetting("color-scheme", 2);
        QTRY_COMPARE(source.scheme(), ColorSchemeSource::Scheme::Light);
        // Another setting of the same portal changes nothing.
        portal.setSetting("accent-color", 1);
        // Gives a wrongly handled accent-color change time to arrive before the count is taken.
        QTest::qWait(200);
        // Three emissions: the initial Light, then Dark, then Light again; the accent-color change
        // adds none.
        QCOMPARE(changed.count(), 3);
        // The second emission carries Dark, which confirms the order of the changes.
        QCOMPARE(changed.at(1).at(0).value<ColorSchemeSource::Scheme>(), ColorSchemeSource::Scheme::Dark);
        QVERIFY(portal.stop());
    }

    void noPortalMeansUnknown()
    {
        // The application's own bus is switched off by the test environment.
        ColorSchemeSource source;
        // The short wait lets any asynchronous portal lookup finish before checking that the
        // scheme is still Unknown.
        QTest::qWait(50);
        QCOMPARE(source.scheme(), ColorSchemeSource::Scheme::Unknown);
    }
};

// A private session bus for the portal test; the source under test talks to it, so nothing of the
// machine's desktop leaks in.
PELLIX_TEST_MAIN_WITH_SESSION_BUS(TestStartup)
#include "TestStartup.moc"
