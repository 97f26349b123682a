/*
 * Builds and reads the JSON exchanged for an exam session: the token search in a reply, tokens the
 * client makes with recognizable prefixes, and the start, heartbeat and abort request bodies. Each
 * body is an indented JSON object.
 */
#include "ExamSessionRules.h"

#include <QJsonDocument>
#include <QUuid>

namespace ExamSessionRules {

namespace {

    QString tokenAtTopLevel(const QJsonObject& object)
    {
        for (const QLatin1String key :
            { QLatin1String("sessionToken"), QLatin1String("session_token"), QLatin1String("token") }) {
            const QJsonValue value = object.value(key);
            // A string value wins even when it is empty, so "token" is never consulted after an
            // empty "sessionToken".
            if (value.isString())
                return value.toString();
        }
        return {};
    }

    QByteArray indented(const QJsonObject& object)
    {
        return QJsonDocument(object).toJson(QJsonDocument::Indented);
    }

} // namespace

QString findSessionToken(const QJsonObject& reply)
{
    QString token = tokenAtTopLevel(reply);
    const QJsonValue data = reply.value(QLatin1String("data"));
    // The nested search runs only when the top level gave an empty string. An empty top-level
    // string is therefore replaced by one found under "data".
    if (token.isEmpty() && data.isObject())
        token = tokenAtTopLevel(data.toObject());
    return token;
}

QString newLocalSessionToken()
{
    return QStringLiteral("local_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool isServerSessionToken(const QString& sessionToken)
{
    return !sessionToken.isEmpty() && !sessionToken.startsWith(QLatin1String("local_"))
        && !sessionToken.startsWith(QLatin1String("demo_"));
}

QByteArray startBody(const QString& qcmId, qint64 clientTimeMs)
{
    // clientTime is sent as a decimal string rather than a JSON number, so 1234 becomes "1234". In
    // the heartbeat, remainingSeconds stays a number.
    return indented(
        { { QStringLiteral("qcmId"), qcmId }, { QStringLiteral("clientTime"), QString::number(clientTimeMs) } });
}

QByteArray heartbeatBody(const QString& sessionToken, const QString& qcmId, int remainingSeconds, qint64 clientTimeMs)
{
    return indented({ { QStringLiteral("sessionToken"), sessionToken }, { QStringLiteral("qcmId"), qcmId },
        { QStringLiteral("remainingSeconds"), remainingSeconds },
        { QStringLiteral("clientTime"), QString::number(clientTimeMs) } });
}

QByteArray abortBody(const QString& sessionToken, qint64 clientTimeMs)
{
    return indented({ { QStringLiteral("sessionToken"), sessionToken },
        { QStringLiteral("clientTime"), QString::number(clientTimeMs) } });
}

} // namespace ExamSessionRules
