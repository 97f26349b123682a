#pragma once

#include <QString>

class QFont;

// Lays text out in lines of the given width and keeps at most maxLines of them; the last kept line
// takes the whole rest of the text, elided on the right. Returns the lines joined by line feeds.
QString elideToLines(const QString& text, const QFont& font, int maxLines, int width);
