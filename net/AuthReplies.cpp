/*
 * Turns the bodies of the token-refresh and current-user replies into plain values. A body that is
 * not a JSON object is kept apart from a readable one that lacks the expected fields.
 */
#include "AuthReplies.h"

#include "QcmLists.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace AuthReplies {

Refresh parseRefresh(const QByteArray& body)
{
    Refresh refresh;
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return refresh;
    refresh.readable = true;
    const QJsonValue token = doc.object().value(QLatin1String("token"));
    if (token.isString())
        refresh.token = token.toString();
    return refresh;
}

UserData parseUserData(const QByteArray& body)
{
    UserData out;
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return out;
    const QJsonValue data = doc.object().value(QLatin1String("data"));
    const QJsonValue user = data.toObject().value(QLatin1String("user"));
    // Both lookups run first, and toObject() of a non-object yields an empty object, so a missing
    // or non-object "data" ends here as NoUser.
    if (!data.isObject() || !user.isObject()) {
        out.kind = UserData::Kind::NoUser;
        return out;
    }
    out.kind = UserData::Kind::User;
    out.user = user.toObject();
    out.tokens = QcmLists::wholeInt(out.user.value(QLatin1String("tokens"))).value_or(0);
    return out;
}

} // namespace AuthReplies
