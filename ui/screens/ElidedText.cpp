/*
 * Fits text into a fixed number of lines at a given width. It collapses runs of whitespace, lets
 * QTextLayout find the line breaks, and, on reaching the last allowed line, hands all the
 * remaining text to the font metrics for eliding on the right.
 */
#include "ElidedText.h"

#include <QFont>
#include <QFontMetrics>
#include <QStringList>
#include <QTextLayout>

QString elideToLines(const QString& text, const QFont& font, int maxLines, int width)
{
    const QString simplified = text.simplified();
    // Text that is only whitespace, or a maxLines below 1, gives an empty result.
    if (maxLines < 1 || simplified.isEmpty())
        return QString();
    const QFontMetrics metrics(font);
    QTextLayout layout(simplified, font);
    QStringList lines;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // Worked case: with maxLines 2, the first line is kept trimmed, and the second line starts
        // the rest of the text, elided to the width. With maxLines 1, the whole text is elided at
        // once.
        if (lines.size() == maxLines - 1) {
            lines.append(metrics.elidedText(simplified.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        lines.append(simplified.mid(line.textStart(), line.textLength()).trimmed());
    }
    // Lines are never positioned, because only their text ranges are read.
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}
