#include "ThemePlaceholders.h"

#include <QStringList>

#include <algorithm>
#include <utility>

QString fillThemePlaceholders(QString sheet, const QHash<QString, QString>& tokens)
{
    QStringList names = tokens.keys();
    // Ties are broken by name so that the result never depends on the hash's order.
    std::sort(names.begin(), names.end(),
        [](const QString& a, const QString& b) { return a.size() != b.size() ? a.size() > b.size() : a < b; });
    for (const QString& name : std::as_const(names))
        sheet.replace(QLatin1Char('@') + name, tokens.value(name));
    return sheet;
}
