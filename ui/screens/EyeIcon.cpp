/*
 * Draws the password field's eye in a chosen colour, open or struck through, and packs renderings
 * at scales 1 and 2 into one icon. drawEyePixmap paints in device pixels multiplied by scale and
 * only then sets that device-pixel ratio, so both renderings measure 18 logical pixels per side.
 * makeEyeIcon picks the theme colour and adds the focus ring.
 */
#include "EyeIcon.h"

#include "UiStyleManager.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

QPixmap drawEyePixmap(int scale, bool struck, const QColor& color)
{
    const qreal s = scale;
    const int side = 18 * scale;
    const qreal b = side;
    const qreal c = b / 2;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(color, 1.6 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        // The outline is two quadratic curves joined 1.5·s in from the left and right edges,
        // bulging toward 2.5·s from the top and bottom. The pupil is a circle of radius 2.6·s at
        // the centre c.
        QPainterPath outline(QPointF(1.5 * s, c));
        outline.quadTo(QPointF(c, 2.5 * s), QPointF(b - 1.5 * s, c));
        outline.quadTo(QPointF(c, b - 2.5 * s), QPointF(1.5 * s, c));
        painter.drawPath(outline);
        painter.drawEllipse(QPointF(c, c), 2.6 * s, 2.6 * s);
        if (struck)
            painter.drawLine(QPointF(3 * s, b - 3 * s), QPointF(b - 3 * s, 3 * s));
    }
    pixmap.setDevicePixelRatio(s);
    return pixmap;
}

QIcon makeEyeIcon(bool struck, bool focused)
{
    const QColor color
        = UiStyleManager::instance()->color(focused ? QStringLiteral("accent") : QStringLiteral("textMuted"));
    QIcon icon;
    for (int scale : { 1, 2 }) {
        QPixmap pixmap = drawEyePixmap(scale, struck, color);
        if (focused) {
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(color, 1.2));
            painter.setBrush(Qt::NoBrush);
            // The painter works in the pixmap's logical pixels, 18 on a side at either scale.
            painter.drawRoundedRect(QRectF(0.6, 0.6, 16.8, 16.8), 4, 4);
        }
        icon.addPixmap(pixmap, QIcon::Normal, QIcon::Off);
    }
    return icon;
}
