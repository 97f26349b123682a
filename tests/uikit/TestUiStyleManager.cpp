/*
 * Tests the process-wide UiStyleManager. It covers the dark and light token tables,
 * fillThemePlaceholders (which replaces @name tokens in a style sheet with colours), and
 * applyTheme (which installs the filled sheet, a matching palette and the application font).
 * Further tests draw status icons and follow the desktop colour scheme through a fake portal on a
 * private session bus. Because the manager is a singleton, each test applies the theme it needs
 * before reading anything.
 */
#include "ColorSchemeSource.h"
#include "DesktopThemeFollower.h"
#include "FakeDesktopPortal.h"
#include "TestEnvironment.h"
#include "ThemePlaceholders.h"
#include "UiStyleManager.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPalette>
#include <QSignalSpy>
#include <QtTest>

// The theme manager is process-wide: every test applies the theme it needs first.
class TestUiStyleManager : public QObject
{
    Q_OBJECT

private slots:
    // Replacement must prefer the longest matching token and must not require a word boundary. A
    // longer name that merely starts with a token gets that token replaced and keeps its remaining
    // letters. Unknown names and names in a different case stay untouched.
    void placeholders_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("expected");
        QTest::newRow("longer token first") << "color: @textMuted;"
                                            << "color: #b4b8ca;";
        QTest::newRow("shorter token alone") << "color: @text;"
                                             << "color: #eceef6;";
        QTest::newRow("prefix tokens side by side") << "@accentHover @accent @accentText"
                                                    << "#4fb2ec #2ba0e5 #7cc4f0";
        QTest::newRow("not a token") << "/* @jeton */"
                                     << "/* @jeton */";
        QTest::newRow("case-sensitive") << "@Text"
                                        << "@Text";
        QTest::newRow("no word boundary") << "@borderStrongest"
                                          << "#3e3e72est";
    }

    void placeholders()
    {
        QFETCH(QString, sheet);
        QFETCH(QString, expected);
        // Each row is filled from the dark table.
        QCOMPARE(fillThemePlaceholders(sheet, UiStyleManager::tokens(true)), expected);
    }

    // Both tables must hold the same 26 names, and every value must be a lowercase six-digit hex
    // colour.
    void tokenTables()
    {
        const auto dark = UiStyleManager::tokens(true);
        const auto light = UiStyleManager::tokens(false);
        QCOMPARE(dark.size(), 26);
        QCOMPARE(QSet<QString>(dark.keyBegin(), dark.keyEnd()), QSet<QString>(light.keyBegin(), light.keyEnd()));
        const QRegularExpression hex(QStringLiteral("^#[0-9a-f]{6}$"));
        for (const QString& value : dark.values() + light.values())
            QVERIFY2(hex.match(value).hasMatch(), qPrintable(value));
    }

    // Only the exact string dark selects the dark table. Any other variant, including Dark and the
    // empty string, falls back to light, yet the variant is still reported exactly as given.
    void appliedSheet_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << "dark" << true;
        QTest::newRow("light") << "light" << false;
        QTest::newRow("capitalised Dark is light") << "Dark" << false;
        QTest::newRow("empty is light") << "" << false;
    }

    void appliedSheet()
    {
        QFETCH(QString, variant);
        QFETCH(bool, dark);
        UiStyleManager* manager = UiStyleManager::instance();
        QSignalSpy applied(manager, &UiStyleManager::themeApplied);
        // applyTheme must return true even for an unrecognised variant and emit themeApplied once,
        // carrying the string as passed.
        QVERIFY(manager->applyTheme(variant));
        QCOMPARE(applied.count(), 1);
        QCOMPARE(applied.at(0).at(0).toString(), variant);
        QCOMPARE(manager->variant(), variant);

        const QString sheet = qApp->styleSheet();
        const auto table = UiStyleManager::tokens(dark);
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            // No @name of a known token may remain anywhere in the applied sheet.
            QVERIFY2(!sheet.contains(QLatin1Char('@') + it.key()), qPrintable(it.key()));
            // A longer token read as a shorter one would leave the shorter colour followed by the rest.
            for (auto longer = table.cbegin(); longer != table.cend(); ++longer) {
                if (longer.key() != it.key() && longer.key().startsWith(it.key())) {
                    // The wrong text is the shorter token's colour followed by the longer name's
                    // leftover letters, the same result seen in the no word boundary row.
                    const QString wrong = it.value() + longer.key().mid(it.key().size());
                    QVERIFY2(!sheet.contains(wrong), qPrintable(wrong));
                }
            }
        }
        // The literal @jeton must survive application, so unknown names pass through. The
        // textMuted colour shows that a long token was filled.
        QVERIFY(sheet.contains(QStringLiteral("@jeton")));
        QVERIFY(sheet.contains(table.value(QStringLiteral("textMuted"))));

        // The palette must be built from the same table, role by role.
        const QPalette palette = QApplication::palette();
        QCOMPARE(palette.color(QPalette::Window), QColor(table.value(QStringLiteral("bg"))));
        QCOMPARE(palette.color(QPalette::Link), QColor(table.value(QStringLiteral("accentText"))));
        QCOMPARE(palette.color(QPalette::Disabled, QPalette::ButtonText),
            QColor(table.value(QStringLiteral("disabledText"))));
        QCOMPARE(palette.color(QPalette::ToolTipBase), QColor(table.value(QStringLiteral("inverse"))));
    }

    // Applying the theme twice shows that the fonts are added only once. QFontInfo checks that the
    // family actually resolves, not just that it was requested.
    void applicationFont()
    {
        UiStyleManager::instance()->applyTheme(QStringLiteral("light"));
        UiStyleManager::instance()->applyTheme(QStringLiteral("light"));
        QCOMPARE(QApplication::font().family(), QStringLiteral("Nunito"));
        QCOMPARE(QApplication::font().pixelSize(), 13);
        QCOMPARE(QFontInfo(QApplication::font()).family(), QStringLiteral("Nunito"));
        // Only the first theme adds the two fonts: no third application font after several themes.
        QCOMPARE(QFontDatabase::applicationFontFamilies(0), QStringList { QStringLiteral("Nunito") });
        QCOMPARE(QFontDatabase::applicationFontFamilies(1), QStringList { QStringLiteral("Nunito") });
        QVERIFY(QFontDatabase::applicationFontFamilies(2).isEmpty());
    }

    // color() reads from the table of the current theme; an unknown name yields magenta.
    void color_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("accent in dark") << "dark"
                                        << "accent" << QColor("#2ba0e5");
        QTest::newRow("accent in light") << "light"
                                         << "accent" << QColor("#0a6ac9");
        QTest::newRow("unknown token") << "dark"
                                       << "accentish" << QColor(Qt::magenta);
    }

    void color()
    {
        QFETCH(QString, variant);
        QFETCH(QString, token);
        QFETCH(QColor, expected);
        UiStyleManager::instance()->applyTheme(variant);
        QCOMPARE(UiStyleManager::instance()->color(token), expected);
    }

    void statusIcon_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("size");
        QTest::newRow("check 28") << "check" << 28;
        QTest::newRow("cross 28") << "cross" << 28;
        QTest::newRow("dots 28") << "dots" << 28;
        QTest::newRow("dots 15") << "dots" << 15;
    }

    // Pixmaps use a device pixel ratio of 2, so a size of 28 gives a 56x56 image. The corner must
    // stay transparent, and at least one fully opaque pixel must have the exact success colour.
    void statusIcon()
    {
        QFETCH(QString, kind);
        QFETCH(int, size);
        UiStyleManager::instance()->applyTheme(QStringLiteral("light"));
        const QPixmap icon = UiStyleManager::instance()->statusIcon(kind, QStringLiteral("success"), size);
        QCOMPARE(icon.size(), QSize(2 * size, 2 * size));
        QCOMPARE(icon.devicePixelRatio(), 2.0);
        const QImage image = icon.toImage();
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        bool painted = false;
        // Stops at the first fully opaque pixel of that exact colour; anti-aliased edge pixels are
        // not fully opaque and do not count.
        for (int y = 0; y < image.height() && !painted; ++y)
            for (int x = 0; x < image.width() && !painted; ++x)
                painted
                    = image.pixelColor(x, y).alpha() == 255 && image.pixelColor(x, y).rgb() == QColor("#16a34a").rgb();
        QVERIFY(painted);
    }

    // An unrecognised kind must draw exactly the same image as dots.
    void unknownKindDrawsDots()
    {
        const QImage dots
            = UiStyleManager::instance()->statusIcon(QStringLiteral("dots"), QStringLiteral("danger"), 28).toImage();
        const QImage other
            = UiStyleManager::instance()->statusIcon(QStringLiteral("spinner"), QStringLiteral("danger"), 28).toImage();
        QCOMPARE(other, dots);
        // The middle dot's centre at (0.5 s, 0.5 s), in device pixels.
        QCOMPARE(dots.pixelColor(28, 28).alpha(), 255);
        // Device pixel (28, 10) lies above the middle dot and must be fully transparent.
        QCOMPARE(dots.pixelColor(28, 10).alpha(), 0);
    }

    // PELLIX_TEST_BUS carries the address of a private session bus. Without it the test is skipped
    // rather than failed.
    void desktopSchemeChangeReappliesTheme()
    {
        const QByteArray address = qgetenv("PELLIX_TEST_BUS");
        if (address.isEmpty())
            QSKIP("no private session bus (dbus-daemon missing)");
        FakeDesktopPortal portal;
        QVERIFY(portal.start(address));
        UiStyleManager* manager = UiStyleManager::instance();
        manager->applyTheme(QStringLiteral("dark"));

        ColorSchemeSource source;
        // Following must apply a theme at once, before the portal has replied. That overrides the
        // dark theme applied just above.
        followDesktopColorScheme(&source);
        // Nothing answered yet: the light theme, as for no preference.
        QCOMPARE(manager->variant(), QStringLiteral("light"));
        QSignalSpy applied(manager, &UiStyleManager::themeApplied);
        // The test expects portal value 1 to select dark and value 2 to select light. It checks
        // the variant, the palette's window colour, and that the style sheet was filled again.
        portal.setSetting("color-scheme", 1);
        QTRY_COMPARE(manager->variant(), QStringLiteral("dark"));
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor("#121226"));
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("#121226")));
        portal.setSetting("color-scheme", 2);
        QTRY_COMPARE(manager->variant(), QStringLiteral("light"));
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor("#f4f5f9"));
        // At least two rather than exactly two, because only the two changes are required.
        QVERIFY(applied.count() >= 2);
        QVERIFY(portal.stop());
    }
};

PELLIX_TEST_MAIN_WITH_SESSION_BUS(TestUiStyleManager)
#include "TestUiStyleManager.moc"
