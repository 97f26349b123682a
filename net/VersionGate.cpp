/*
 * Reads a reply of "app/version" into a Reply, with parse as the entry point. verdictFromStatus
 * and checkDownloadUrl each handle one member and can also be called on their own. A refused link
 * is kept apart from an absent one, so the caller can log the refusal with its scheme.
 */
#include "VersionGate.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace VersionGate {

NetworkManager::VersionVerdict verdictFromStatus(const QString& status)
{
    if (status == QLatin1String("obsolete"))
        return NetworkManager::Obsolete;
    if (status == QLatin1String("deprecated"))
        return NetworkManager::Deprecated;
    if (status == QLatin1String("supported"))
        return NetworkManager::Supported;
    return NetworkManager::Unknown;
}

DownloadUrl checkDownloadUrl(const QString& text)
{
    DownloadUrl out;
    // An empty or missing link is neither kept nor rejected.
    if (text.isEmpty())
        return out;
    const QUrl url(text, QUrl::TolerantMode);
    const QString scheme = url.scheme();
    // The link fetches a program the candidate will install: over plain http anyone on the path
    // could swap it.
    if (url.isValid() && scheme == QLatin1String("https") && !url.host().isEmpty()) {
        // The text is kept as received, not in the parser's rewritten form.
        out.kept = text;
        return out;
    }
    out.rejected = true;
    out.rejectedScheme = scheme;
    return out;
}

Reply parse(const QByteArray& body)
{
    Reply reply;
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return reply;
    const QJsonObject object = doc.object();
    reply.readable = true;
    reply.status = object.value(QLatin1String("status")).toString();
    reply.verdict = verdictFromStatus(reply.status);
    reply.message = object.value(QLatin1String("message")).toString();
    reply.downloadUrl = checkDownloadUrl(object.value(QLatin1String("downloadUrl")).toString());
    return reply;
}

} // namespace VersionGate
