#pragma once

#include <QHash>
#include <QString>

// Replaces every "@name" of the sheet with the colour of that token. Longer names go first, so
// "@textMuted" is never read as "@text" followed by "Muted"; any other "@" text is left alone.
QString fillThemePlaceholders(QString sheet, const QHash<QString, QString>& tokens);
