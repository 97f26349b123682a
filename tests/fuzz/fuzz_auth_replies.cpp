// The "auth/refresh" and "auth/me" replies: a refreshed token is only ever the reply's own "token"
// text, and the account's token count only ever a whole number the reply holds.
#include "AuthReplies.h"
#include "FuzzEnvironment.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <climits>
#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Qt's own reading of the same bytes is the reference that every check below compares against;
    // the body is wrapped without a copy, so both parsers see identical bytes.
    const QByteArray body = FuzzEnvironment::bytes(data, size);
    const QJsonDocument doc = QJsonDocument::fromJson(body);

    const AuthReplies::Refresh refresh = AuthReplies::parseRefresh(body);
    // Readability has to match Qt's view exactly: an array, a bare number or broken text all count
    // as unreadable.
    if (refresh.readable != doc.isObject())
        FuzzEnvironment::fail("a refresh reply's readability differs from its being an object");
    // An empty token passes unchecked. A non-empty one must equal the "token" member's text, so a
    // numeric or missing "token" (empty through toString) can never yield a token.
    if (!refresh.token.isEmpty() && refresh.token != doc.object().value(QLatin1String("token")).toString())
        FuzzEnvironment::fail("a refreshed token is not the reply's own");

    const AuthReplies::UserData user = AuthReplies::parseUserData(body);
    // Any input Qt does not read as an object has to come back Unreadable, whatever else it holds.
    if (!doc.isObject() && user.kind != AuthReplies::UserData::Kind::Unreadable)
        FuzzEnvironment::fail("a reply that is no object was read");
    if (user.kind == AuthReplies::UserData::Kind::User) {
        const QJsonObject expected
            = doc.object().value(QLatin1String("data")).toObject().value(QLatin1String("user")).toObject();
        if (user.user != expected)
            FuzzEnvironment::fail("the user data is not the reply's own");
    }
    // Only a non-zero count is traced back, and it must come from "tokens" in the user object kept
    // above.
    if (user.tokens != 0) {
        const QJsonValue tokens = user.user.value(QLatin1String("tokens"));
        const double value = tokens.toDouble();
        // For example, 3.5 fails the floor test, 3e9 exceeds INT_MAX, and the string "7" fails
        // isDouble; each of these must give zero.
        if (!tokens.isDouble() || value != std::floor(value) || value < INT_MIN || value > INT_MAX
            || int(value) != user.tokens)
            FuzzEnvironment::fail("a token count that is no whole int in the reply");
    }
    return 0;
}
