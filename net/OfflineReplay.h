#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// What a stored submission becomes when the offline replay sends it again. Values that do not
// fit (huge numbers, text where a number belongs) read as 0 rather than failing the replay.
struct OfflineReplayCall
{
    QString examId;
    // Ordered by the numeric value of the stored keys: "10" comes after "2".
    QList<int> answers;
    QString integrityHash;
    qint64 examStartTs = 0;
    QString correlationId;
    int focusLossCount = 0;
    // "metrics"."anomalies" when it is a non-empty object.
    QJsonObject anomalies;

    static OfflineReplayCall fromPayload(const QJsonObject& payload);
};

namespace OfflineReplayRules {

// A JSON value as an int: only a whole number within int range counts, anything else is 0.
int wholeInt(const QJsonValue& value);
// Decimal text as an int, 0 unless it is a whole number within int range.
int wholeInt(const QString& text);

} // namespace OfflineReplayRules
