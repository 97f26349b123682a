#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Exam-session decisions that need no Qt objects: where the server puts the session token, when a
// token is one the client made itself, and the request bodies.
namespace ExamSessionRules {

// "sessionToken", "session_token", then "token": the first key holding a JSON string decides,
// even an empty one; when that gives nothing, the same search inside an object under "data".
QString findSessionToken(const QJsonObject& reply);

// "local_" followed by a new UUID without braces: an attempt never waits on the server.
QString newLocalSessionToken();

// Only a token the server issued is ever sent back to it in a heartbeat or an abort: "local_"
// and "demo_" tokens were made by this client and mean nothing there.
bool isServerSessionToken(const QString& sessionToken);

QByteArray startBody(const QString& qcmId, qint64 clientTimeMs);
QByteArray heartbeatBody(const QString& sessionToken, const QString& qcmId, int remainingSeconds, qint64 clientTimeMs);
QByteArray abortBody(const QString& sessionToken, qint64 clientTimeMs);

} // namespace ExamSessionRules
