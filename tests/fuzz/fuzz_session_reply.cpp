// The "exam/start" reply's session token: "sessionToken", "session_token", then "token", the first
// key holding text deciding; then the same inside "data". A token the client made itself ("local_",
// "demo_") is never taken for one the server issued.
#include "ExamSessionRules.h"
#include "FuzzEnvironment.h"

#include <QJsonDocument>

namespace {

const QStringList& tokenKeys()
{
    static const QStringList keys { QStringLiteral("sessionToken"), QStringLiteral("session_token"),
        QStringLiteral("token") };
    return keys;
}

// The first key holding text, or nothing.
std::optional<QString> firstText(const QJsonObject& object)
{
    for (const QString& key : tokenKeys()) {
        if (object.value(key).isString())
            return object.value(key).toString();
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonDocument doc = QJsonDocument::fromJson(FuzzEnvironment::bytes(data, size));
    if (!doc.isObject())
        return 0;
    const QJsonObject reply = doc.object();
    const QString token = ExamSessionRules::findSessionToken(reply);

    std::optional<QString> expected = firstText(reply);
    if ((!expected || expected->isEmpty()) && reply.value(QLatin1String("data")).isObject()) {
        if (const std::optional<QString> inner = firstText(reply.value(QLatin1String("data")).toObject()))
            expected = inner;
    }
    if (token != expected.value_or(QString()))
        FuzzEnvironment::fail("the session token is not the first text under the documented keys");

    if (token.startsWith(QLatin1String("local_")) || token.startsWith(QLatin1String("demo_"))) {
        if (ExamSessionRules::isServerSessionToken(token))
            FuzzEnvironment::fail("a client-made token was taken for the server's");
    }
    return 0;
}
