/*
 * Builds the JSON body of each submission attempt and reads the server's reply, as plain functions
 * of their inputs and a clock reading. build folds the attempt number into "retriesCount" and,
 * from the second attempt on, adds the previous attempt's latency. isAccepted decides success.
 * result and echoedRetries read the reply back, with result merging the client's metrics into the
 * server's object.
 */
#include "SubmissionBody.h"

#include <QJsonDocument>

namespace SubmissionBody {

qint64 timeSpentSeconds(qint64 examStartTs, qint64 nowMs)
{
    // A start at 0 or below counts as unset, and a start later than nowMs gives 0 rather than a
    // negative time.
    if (examStartTs <= 0 || examStartTs > nowMs)
        return 0;
    // Integer division truncates: a start at 1000 and now at 61500 give 60 seconds.
    return (nowMs - examStartTs) / 1000;
}

QJsonObject build(const Input& input, int attempt, qint64 lastLatencyMs, qint64 nowMs)
{
    QJsonObject answers;
    // Answers are keyed by their position as text, so answers {2, 0} become {"0": 2, "1": 0}.
    for (int i = 0; i < input.answers.size(); ++i)
        answers.insert(QString::number(i), input.answers.at(i));

    const SubmissionMeta& meta = input.meta;
    qint64 latency = meta.latencyMs;
    // With meta.latencyMs 300, attempt 2 and lastLatencyMs 450 the body sends 750, while attempt 1
    // sends 300 whatever lastLatencyMs holds.
    if (attempt > 1 && lastLatencyMs > 0)
        latency += lastLatencyMs;
    // The first attempt reports 0 retries.
    QJsonObject metrics { { QStringLiteral("retriesCount"), attempt - 1 },
        { QStringLiteral("queueSize"), meta.queueSize }, { QStringLiteral("latencyMs"), latency } };
    if (!meta.anomalies.isEmpty())
        metrics.insert(QStringLiteral("anomalies"), meta.anomalies);

    QJsonObject body { { QStringLiteral("answers"), answers },
        { QStringLiteral("timeSpent"),
            input.timeSpentSeconds >= 0 ? input.timeSpentSeconds : timeSpentSeconds(input.examStartTs, nowMs) },
        { QStringLiteral("focusLossCount"), meta.focusLossCount }, { QStringLiteral("metrics"), metrics },
        { QStringLiteral("payloadVersion"), 1 } };
    if (!input.integrityHash.isEmpty())
        body.insert(QStringLiteral("integrityHash"), input.integrityHash);
    // Sent as decimal text, and left out when the start is unset.
    if (input.examStartTs > 0)
        body.insert(QStringLiteral("examStartTs"), QString::number(input.examStartTs));
    if (!meta.correlationId.isEmpty())
        body.insert(QStringLiteral("correlationId"), meta.correlationId);
    if (!meta.sessionToken.isEmpty())
        body.insert(QStringLiteral("sessionToken"), meta.sessionToken);
    return body;
}

bool isAccepted(int networkError, const QByteArray& replyBody)
{
    if (networkError != 0)
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(replyBody);
    // QJsonValue comparison keeps the type, so "success": 1 or "success": "true" is refused, and
    // so is a body that does not parse.
    return doc.isObject() && doc.object().value(QLatin1String("success")) == QJsonValue(true);
}

int echoedRetries(const QByteArray& replyBody)
{
    const QJsonObject reply = QJsonDocument::fromJson(replyBody).object();
    // A body that does not parse, a missing member or a non-numeric value all fall to 0 through
    // the defaults of object(), toObject() and toInt().
    return reply.value(QLatin1String("metrics")).toObject().value(QLatin1String("retriesCount")).toInt();
}

QJsonObject result(const QByteArray& replyBody, qint64 latencyMs, int retriesCount, const SubmissionMeta& meta)
{
    // A body that is not an object yields an empty object, which then carries only the client's
    // members; "clientMetrics" replaces any server member of that name.
    QJsonObject out = QJsonDocument::fromJson(replyBody).object();
    QJsonObject metrics { { QStringLiteral("latencyMs"), latencyMs }, { QStringLiteral("retriesCount"), retriesCount },
        { QStringLiteral("queueSize"), meta.queueSize } };
    if (!meta.anomalies.isEmpty())
        metrics.insert(QStringLiteral("anomalies"), meta.anomalies);
    out.insert(QStringLiteral("clientMetrics"), metrics);
    if (!meta.correlationId.isEmpty())
        out.insert(QStringLiteral("correlationId"), meta.correlationId);
    return out;
}

} // namespace SubmissionBody
