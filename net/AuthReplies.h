#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// How the replies of "auth/refresh" and "auth/me" read, apart from the requests.
namespace AuthReplies {

struct Refresh
{
    // False when the body is not a JSON object: the reply is ignored without a warning.
    bool readable = false;
    // The new token: "token" when it is a non-empty string, else empty (the old token stays).
    QString token;
};

Refresh parseRefresh(const QByteArray& body);

struct UserData
{
    enum class Kind {
        Unreadable, // not a JSON object: the account counts as having no tokens
        NoUser, // an object without an object "data"."user": nothing changes
        User,
    };
    Kind kind = Kind::Unreadable;
    QJsonObject user;
    // "tokens" of the user when it is a whole number within int range, else 0.
    int tokens = 0;
};

UserData parseUserData(const QByteArray& body);

} // namespace AuthReplies
