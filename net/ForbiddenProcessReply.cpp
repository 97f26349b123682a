/*
 * Reads a forbidden-process reply body into a Parsed record, which is readable only when the top
 * level is an object holding an "items" array.
 */
#include "ForbiddenProcessReply.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace ForbiddenProcessReply {

Parsed parse(const QByteArray& body)
{
    Parsed parsed;
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    // A body that is not an object gives an empty object here, so "items" is undefined and the
    // check below fails.
    const QJsonValue items = doc.object().value(QLatin1String("items"));
    if (!doc.isObject() || !items.isArray())
        return parsed;
    parsed.readable = true;
    parsed.items = items.toArray();
    parsed.version = doc.object().value(QLatin1String("version")).toString();
    return parsed;
}

} // namespace ForbiddenProcessReply
