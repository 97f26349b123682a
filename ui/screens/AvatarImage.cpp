/*
 * Holds the avatar's download limits and screening, kept apart from the network code: a URL passes
 * only with the https scheme and a host found in the allow-list, and a downloaded image is turned
 * into a round pixmap sized for the screen's pixel density.
 */
#include "AvatarImage.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace AvatarImage {

QString hostOf(const QUrl& url)
{
    return url.host(QUrl::FullyDecoded).toLower();
}

bool isAllowed(const QUrl& url, const QStringList& allowedHosts)
{
    if (!url.isValid() || url.scheme() != QLatin1String("https"))
        return false;
    const QString host = hostOf(url);
    // The comparison is exact and case-sensitive against the lowercased host. A subdomain fails
    // unless it is listed itself, and list entries must be in lower case to ever match.
    return !host.isEmpty() && allowedHosts.contains(host);
}

QPixmap roundAvatar(const QImage& image, int labelWidth, qreal devicePixelRatio)
{
    // Worked numbers: a 40-pixel label at ratio 1.5 gives a 60-by-60 pixmap. A 300-by-200 image is
    // cropped to its 200-pixel square starting at x 50, y 0, then scaled to 60.
    const int s = static_cast<int>(std::lround(labelWidth * devicePixelRatio));
    const int side = qMin(image.width(), image.height());
    const QImage square = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side)
                              .scaled(s, s, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap pixmap(s, s);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addEllipse(QRectF(0, 0, s, s));
        painter.setClipPath(clip);
        painter.drawImage(QPoint(0, 0), square);
    }
    // With the ratio set, the 60-pixel pixmap is drawn at 40 logical pixels, sharp on the
    // high-density screen.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace AvatarImage
