#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

// The password field's eye, drawn so that it takes the theme's colour: open, or struck out.
QPixmap drawEyePixmap(int scale, bool struck, const QColor& color);
// Both scale factors (1 and 2) in the current theme's "textMuted" colour.
QIcon makeEyeIcon(bool struck);
