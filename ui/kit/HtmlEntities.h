#pragma once

#include <QString>

// Turns the character references that server texts carry (the HTML named ones such as &eacute;,
// written with their semicolon and in their exact letter case, and numeric ones) into characters,
// in one pass. The result may hold "<" and ">": show it in plain-text labels only.
QString decodeHtmlEntities(const QString& text);

// A tool tip that shows server text exactly as it is, whatever markup it seems to contain.
QString plainTextToolTip(const QString& text);
