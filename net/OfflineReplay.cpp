/*
 * Turns a stored submission payload into the call an offline replay sends. Each field is read
 * leniently: a missing, mistyped or out-of-range value becomes 0 or empty instead of failing the
 * replay. Answers come out ordered by the numeric value of their keys.
 */
#include "OfflineReplay.h"

#include "QcmLists.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace OfflineReplayRules {

int wholeInt(const QJsonValue& value)
{
    // An empty result from `QcmLists::wholeInt` becomes 0.
    return QcmLists::wholeInt(value).value_or(0);
}

int wholeInt(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

} // namespace OfflineReplayRules

OfflineReplayCall OfflineReplayCall::fromPayload(const QJsonObject& payload)
{
    using OfflineReplayRules::wholeInt;
    OfflineReplayCall call;
    call.examId = payload.value(QLatin1String("examId")).toString();

    QList<std::pair<int, int>> keyed;
    const QJsonObject answers = payload.value(QLatin1String("answers")).toObject();
    // The object yields keys in text order, e.g. "1", "10", "2". Converting them to ints and
    // sorting gives 1, 2, 10. The stable sort keeps keys that map to the same int, such as several
    // non-numeric ones read as 0, in their text order.
    for (auto it = answers.constBegin(); it != answers.constEnd(); ++it)
        keyed.append({ wholeInt(it.key()), wholeInt(it.value()) });
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : keyed)
        call.answers.append(entry.second);

    call.integrityHash = payload.value(QLatin1String("integrityHash")).toString();
    bool ok = false;
    // Read only from text: a JSON number gives an empty string here, so the start time becomes 0.
    const qint64 start = payload.value(QLatin1String("examStartTs")).toString().toLongLong(&ok);
    call.examStartTs = ok ? start : 0;
    call.correlationId = payload.value(QLatin1String("correlationId")).toString();
    call.focusLossCount = wholeInt(payload.value(QLatin1String("focusLossCount")));
    const QJsonValue anomalies = payload.value(QLatin1String("metrics")).toObject().value(QLatin1String("anomalies"));
    // An empty anomalies object is left unset, the same as an absent one.
    if (anomalies.isObject() && !anomalies.toObject().isEmpty())
        call.anomalies = anomalies.toObject();
    return call;
}
