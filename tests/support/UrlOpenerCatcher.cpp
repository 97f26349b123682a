/*
 * Registers itself with QDesktopServices for each given scheme, so that URLs opened with those
 * schemes land in opened through open(). Destruction unregisters them.
 */
#include "UrlOpenerCatcher.h"

#include <QDesktopServices>

UrlOpenerCatcher::UrlOpenerCatcher(const QStringList& schemes, QObject* parent)
    : QObject(parent)
    , m_schemes(schemes)
{
    for (const QString& scheme : m_schemes)
        QDesktopServices::setUrlHandler(scheme, this, "open");
}

UrlOpenerCatcher::~UrlOpenerCatcher()
{
    for (const QString& scheme : m_schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

void UrlOpenerCatcher::open(const QUrl& url)
{
    opened.append(url);
}
