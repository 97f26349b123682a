#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

// The password field's eye, drawn so that it takes the theme's colour: open, or struck out.
QPixmap drawEyePixmap(int scale, bool struck, const QColor& color);
// Both scale factors (1 and 2) in the current theme's "textMuted" colour; with the keyboard focus,
// in the theme's "accent" colour inside a ring of the same colour, since the field's button draws
// nothing but its icon.
QIcon makeEyeIcon(bool struck, bool focused = false);
