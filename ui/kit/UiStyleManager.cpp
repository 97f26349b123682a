/*
 * Sets the application's look for a variant. applyTheme() reads the style sheet, from resources or
 * else from a file relative to the working directory, fills its "@" tokens from the variant's
 * table, then sets the font, the style sheet and the palette, and emits themeApplied. The variant
 * is kept in m_variant, which color() reads on every lookup. applyPalette() and statusIcon() both
 * take their colours through color(). Until applyTheme() succeeds, m_variant is empty and lookups
 * use the light table.
 */
#include "UiStyleManager.h"

#include "ThemePlaceholders.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QPolygonF>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

bool isDark(const QString& variant)
{
    // Only the exact text "dark" selects the dark table; "Dark" or any other text gives the light
    // one.
    return variant == QLatin1String("dark");
}

// Decided on the first theme and kept for the life of the process, even if a later load could work.
bool nunitoAvailable()
{
    // The lambda runs once, on the first call; later calls return its stored result.
    static const bool available = [] {
        const int regular = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/nunito-400.ttf"));
        const int bold = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/nunito-700.ttf"));
        // addApplicationFont returns -1 on failure; both weights must load, or Nunito is not used
        // at all.
        return regular >= 0 && bold >= 0;
    }();
    return available;
}

} // namespace

UiStyleManager::UiStyleManager(QObject* parent)
    : QObject(parent)
{
}

UiStyleManager* UiStyleManager::instance()
{
    // Deliberately never deleted: screens may still ask for colours while the process winds down.
    static UiStyleManager* const manager = new UiStyleManager;
    return manager;
}

namespace {

QHash<QString, QString> buildTokens(bool dark)
{
    // One token with its dark and light values side by side, so each token exists in both
    // variants.
    struct Row
    {
        const char* name;
        const char* dark;
        const char* light;
    };
    // These names are what the "@" placeholders of the style sheet and the palette roles below
    // refer to; a name missing here leaves its "@" text in the sheet and makes color() return
    // magenta.
    static const Row rows[] = {
        { "bg", "#121226", "#f4f5f9" },
        { "surface", "#1a1a35", "#ffffff" },
        { "surfaceAlt", "#1f1f3e", "#f4f5f9" },
        { "hover", "#262649", "#edf0f5" },
        { "border", "#2e2e5c", "#e2e6ee" },
        { "borderStrong", "#3e3e72", "#cdd2dd" },
        { "text", "#eceef6", "#202040" },
        { "textMuted", "#b4b8ca", "#5c6270" },
        { "textSubtle", "#868ba4", "#8d94a3" },
        { "accent", "#2ba0e5", "#0a6ac9" },
        { "accentHover", "#4fb2ec", "#0859ad" },
        { "accentPressed", "#1f8cd0", "#074b93" },
        { "accentSoft", "#172a4c", "#e8f4fd" },
        { "accentText", "#7cc4f0", "#0a6ac9" },
        { "onAccent", "#ffffff", "#ffffff" },
        { "success", "#3ccf86", "#16a34a" },
        { "successSoft", "#132c25", "#f0fdf4" },
        { "warning", "#f0a24a", "#b4530f" },
        { "warningSoft", "#2e2418", "#fdf2e9" },
        { "danger", "#f06a6a", "#dc2626" },
        { "dangerHover", "#f48585", "#b91c1c" },
        { "dangerSoft", "#341c25", "#fef2f2" },
        { "inverse", "#eceef6", "#202040" },
        { "onInverse", "#121226", "#ffffff" },
        { "disabledBg", "#22223f", "#edf0f5" },
        { "disabledText", "#66698a", "#a0a6b4" },
    };
    QHash<QString, QString> table;
    table.reserve(int(std::size(rows)));
    for (const Row& row : rows)
        table.insert(QLatin1String(row.name), QLatin1String(dark ? row.dark : row.light));
    return table;
}

} // namespace

QHash<QString, QString> UiStyleManager::tokens(bool dark)
{
    // Built once per variant: colour lookups run on every palette change and icon drawn.
    static const QHash<QString, QString> darkTokens = buildTokens(true);
    static const QHash<QString, QString> lightTokens = buildTokens(false);
    // Returned by value; QHash shares its data, so the copy costs little.
    return dark ? darkTokens : lightTokens;
}

bool UiStyleManager::applyTheme(const QString& variant)
{
    QFile file(QStringLiteral(":/theme/resources/theme.qss"));
    // The compiled-in resource wins; the file under "resources/" is read only when the resource
    // cannot be opened.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        file.setFileName(QStringLiteral("resources/theme.qss"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            qWarning("UiStyleManager: theme.qss introuvable");
            return false;
        }
    }
    const QString sheet = QString::fromUtf8(file.readAll());
    // Set only once a sheet has been read, so a failed call leaves the variant unchanged.
    m_variant = variant;
    const QString filled = fillThemePlaceholders(sheet, tokens(isDark(variant)));

    QFont font = QApplication::font();
    if (nunitoAvailable())
        font.setFamily(QStringLiteral("Nunito"));
    // The pixel size of 13 is set whether or not Nunito loaded; only the family depends on it.
    font.setPixelSize(13);
    QApplication::setFont(font);

    qApp->setStyleSheet(filled);
    // Runs after m_variant is set, so color() reads the new variant's table.
    applyPalette();
    // Emitted last, so listeners already find the new sheet, font and palette.
    emit themeApplied(variant);
    return true;
}

void UiStyleManager::applyPalette()
{
    // Starts from the style's standard palette, so roles not set below keep the style's values.
    QPalette palette = QApplication::style()->standardPalette();
    auto set = [&palette, this](QPalette::ColorRole role, const char* token) {
        // Without a colour group, setColor sets the role in every group, disabled included.
        palette.setColor(role, color(QLatin1String(token)));
    };
    set(QPalette::Window, "bg");
    set(QPalette::WindowText, "text");
    set(QPalette::Base, "surface");
    set(QPalette::AlternateBase, "surfaceAlt");
    set(QPalette::Text, "text");
    set(QPalette::PlaceholderText, "textSubtle");
    set(QPalette::Button, "surface");
    set(QPalette::ButtonText, "text");
    set(QPalette::ToolTipBase, "inverse");
    set(QPalette::ToolTipText, "onInverse");
    set(QPalette::Highlight, "accent");
    set(QPalette::HighlightedText, "onAccent");
    set(QPalette::Link, "accentText");
    // Must come after the calls to set, which would otherwise overwrite these disabled colours.
    const QColor disabledText = color(QStringLiteral("disabledText"));
    palette.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    QApplication::setPalette(palette);
}

QColor UiStyleManager::color(const QString& token) const
{
    // Looks the table up again on each call, so a theme change takes effect at once.
    const QHash<QString, QString> table = tokens(isDark(m_variant));
    const auto it = table.constFind(token);
    return it == table.constEnd() ? QColor(Qt::magenta) : QColor(it.value());
}

QPixmap UiStyleManager::statusIcon(const QString& kind, const QString& colorToken, int size) const
{
    const qreal s = size;
    // Drawn at twice the size: size 16 gives a 32×32 pixmap, and the ratio of 2 set at the end
    // shows it at 16×16 logical pixels.
    const int device = int(std::lround(2.0 * s));
    QPixmap pixmap(device, device);
    pixmap.fill(Qt::transparent);
    const QColor tint = color(colorToken);
    {
        // Scoped so the painter ends before the pixmap is changed and returned.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(2, 2);
        // Pen width s/7, at least 1.6: size 16 gives about 2.29, size 8 gives 1.6.
        p.setPen(QPen(tint, std::max(s / 7.0, 1.6), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (kind == QLatin1String("check")) {
            // Fractions of the size: for 16 the tick runs through (3.2, 8.48), (6.72, 11.84) and
            // (12.8, 4.8).
            const QPointF points[] = { { 0.2 * s, 0.53 * s }, { 0.42 * s, 0.74 * s }, { 0.8 * s, 0.3 * s } };
            p.drawPolyline(points, 3);
        } else if (kind == QLatin1String("cross")) {
            // Two diagonals between 27 % and 73 % of the size on each axis.
            p.drawLine(QPointF(0.27 * s, 0.27 * s), QPointF(0.73 * s, 0.73 * s));
            p.drawLine(QPointF(0.73 * s, 0.27 * s), QPointF(0.27 * s, 0.73 * s));
        } else {
            // The dots are filled with no outline; radius 7 % of the size, 1.12 at size 16.
            p.setPen(Qt::NoPen);
            p.setBrush(tint);
            const qreal r = 0.07 * s;
            for (const qreal x : { 0.25, 0.5, 0.75 })
                p.drawEllipse(QPointF(x * s, 0.5 * s), r, r);
        }
    }
    pixmap.setDevicePixelRatio(2);
    return pixmap;
}

QString UiStyleManager::variant() const
{
    return m_variant;
}
