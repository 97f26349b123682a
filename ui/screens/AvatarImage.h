#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QUrl>

// The avatar download's rules and its picture, apart from the network.
namespace AvatarImage {

constexpr qint64 kMaxBytes = 5 * 1024 * 1024;
constexpr int kTransferTimeoutMs = 8000;

// The URL's host, fully decoded and in lower case.
QString hostOf(const QUrl& url);
// Only a valid https URL whose host is exactly one of the allowed hosts.
bool isAllowed(const QUrl& url, const QStringList& allowedHosts);
// The image's centred square, scaled to the label's width in device pixels and clipped to a circle.
QPixmap roundAvatar(const QImage& image, int labelWidth, qreal devicePixelRatio);

} // namespace AvatarImage
