#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// What the exam controller tells the submission about the attempt.
struct SubmissionMeta
{
    QString correlationId;
    QString sessionToken;
    int focusLossCount = 0;
    int retriesCount = 0;
    int queueSize = 0;
    qint64 latencyMs = 0;
    QJsonObject anomalies;
};

// The submission's body and result, built without Qt objects so that every attempt's body can be
// checked for a given attempt number, previous latency and clock reading.
namespace SubmissionBody {

struct Input
{
    QList<int> answers;
    QString integrityHash;
    qint64 examStartTs = 0;
    SubmissionMeta meta;
    // When 0 or more, the "timeSpent" sent in place of the seconds elapsed since examStartTs: the
    // time the attempt took, fixed when its answers were stored.
    qint64 timeSpentSeconds = -1;
};

// The body of attempt number attempt (from 1), lastLatencyMs being the previous attempt's latency.
QJsonObject build(const Input& input, int attempt, qint64 lastLatencyMs, qint64 nowMs);

// Whole seconds since the exam began; 0 for an unset or future start.
qint64 timeSpentSeconds(qint64 examStartTs, qint64 nowMs);

// Accepted only for a reply without network error whose body is an object with "success": true.
bool isAccepted(int networkError, const QByteArray& replyBody);

// The server's reply object (empty when the body is not one) with the client's "clientMetrics"
// and, when known, the attempt's "correlationId".
QJsonObject result(const QByteArray& replyBody, qint64 latencyMs, int retriesCount, const SubmissionMeta& meta);

// The retry count the server echoes in "metrics"."retriesCount"; 0 when absent.
int echoedRetries(const QByteArray& replyBody);

} // namespace SubmissionBody
