/*
 * Works out an exam's limit in minutes from the server's JSON list and turns minutes into seconds.
 * explicitLimit looks only at the first element, trying a nested metadata object or the element
 * itself, then its qcm_time_limit, exam_time_limit and time_limit, and may fall back to summing
 * per-question limits. defaultLimit covers lists that give nothing explicit, scanning all elements
 * before settling on 60 minutes. Each outcome is a Decision whose event and data name its source.
 */
#include "ExamTimeLimit.h"

#include "ServerNumber.h"

#include <QtNumeric>

#include <algorithm>
#include <limits>

namespace ExamTimeLimit {

namespace {

    const QString kAnswers = QStringLiteral("answers");
    const QString kQuestionText = QStringLiteral("question_text");
    const QString kTimeLimit = QStringLiteral("time_limit");
    const QString kQcmTimeLimit = QStringLiteral("qcm_time_limit");
    const QString kExamTimeLimit = QStringLiteral("exam_time_limit");
    const QString kMetadata = QStringLiteral("metadata");

    // Gives 0 when ServerNumber::whole yields no value, so an absent or unusable limit fails every
    // positive test below.
    qint64 minutesOf(const QJsonObject& object, const QString& key)
    {
        return ServerNumber::whole(object.value(key)).value_or(0);
    }

    Decision decided(qint64 minutes, const QString& event, bool debugRecord = false)
    {
        Decision d;
        d.found = true;
        d.minutes = minutes;
        d.event = event;
        d.debugRecord = debugRecord;
        d.data = { { QStringLiteral("minutes"), minutes } };
        return d;
    }

    // Sums seconds over the whole list, first element included, taking 30 for an element whose
    // time_limit yields nothing, then divides by 60 and adds one. Example: 30, 45 and a missing
    // limit give 105 s, so 105 / 60 + 1 = 2 minutes; a sum of 0 still gives 1.
    Decision computedFromQuestions(const QJsonArray& list)
    {
        // Each limit can be any 64-bit value: the sum saturates rather than overflow.
        qint64 seconds = 0;
        for (const QJsonValue& element : list) {
            const qint64 limit = ServerNumber::whole(element.toObject().value(kTimeLimit)).value_or(30);
            // Limits from JSON can be any 64-bit value: the sum saturates instead of wrapping round
            // to a short or negative limit.
            if (qAddOverflow(seconds, limit, &seconds))
                seconds = limit > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
        }
        // A sum of -60 s or less gives zero or fewer minutes and so no decision.
        const qint64 minutes = seconds / 60 + 1;
        if (minutes <= 0)
            return {};
        Decision d = decided(minutes, QStringLiteral("timeLimitComputedFromQuestions"), true);
        d.data.insert(QStringLiteral("questionCount"), list.size());
        return d;
    }

} // namespace

// A non-object value reads as an empty object with neither key, so it counts as metadata.
bool isMetadataElement(const QJsonValue& first)
{
    const QJsonObject object = first.toObject();
    if (object.value(kMetadata).isBool() && object.value(kMetadata).toBool())
        return true;
    return !object.contains(kQuestionText) && !object.contains(kAnswers);
}

QJsonArray questionsOf(const QJsonArray& list)
{
    if (list.isEmpty() || !isMetadataElement(list.first()))
        return list;
    QJsonArray questions = list;
    questions.removeFirst();
    return questions;
}

Decision explicitLimit(const QJsonArray& list)
{
    if (list.isEmpty())
        return {};
    const QJsonObject first = list.first().toObject();

    // A nested metadata object wins; otherwise the element itself is metadata when it has neither
    // question key.
    QJsonObject metadata;
    if (first.value(kMetadata).isObject())
        metadata = first.value(kMetadata).toObject();
    else if (!first.contains(kQuestionText) && !first.contains(kAnswers))
        metadata = first;
    if (!metadata.isEmpty() && minutesOf(metadata, kTimeLimit) > 0)
        return decided(minutesOf(metadata, kTimeLimit), QStringLiteral("timeLimitFromQcmMetadata"));

    // The first of these keys present decides alone: a non-positive qcm_time_limit ends the search
    // without trying the other two.
    if (first.contains(kQcmTimeLimit)) {
        const qint64 minutes = minutesOf(first, kQcmTimeLimit);
        return minutes > 0 ? decided(minutes, QStringLiteral("timeLimitFromQcmGlobal")) : Decision();
    }
    if (first.contains(kExamTimeLimit)) {
        const qint64 minutes = minutesOf(first, kExamTimeLimit);
        return minutes > 0 ? decided(minutes, QStringLiteral("timeLimitFromExamProperty")) : Decision();
    }
    if (first.contains(kTimeLimit)) {
        const qint64 minutes = minutesOf(first, kTimeLimit);
        // On an element with answers, or when not positive, time_limit is read as one question's
        // limit, so the list's limits are summed instead.
        if (minutes > 0 && !first.contains(kAnswers))
            return decided(minutes, QStringLiteral("timeLimitFromGlobalProperty"));
        return computedFromQuestions(list);
    }
    return {};
}

Decision defaultLimit(const QJsonArray& list)
{
    for (const QJsonValue& element : list) {
        const QJsonObject object = element.toObject();
        const QJsonValue metadata = object.value(kMetadata);
        qint64 minutes = 0;
        bool found = false;
        if (metadata.isObject() && metadata.toObject().contains(kQcmTimeLimit)) {
            minutes = minutesOf(metadata.toObject(), kQcmTimeLimit);
            found = true;
        } else if (object.contains(kTimeLimit) && !object.contains(kAnswers)) {
            minutes = minutesOf(object, kTimeLimit);
            found = true;
        }
        if (found) {
            Decision d = decided(minutes, QStringLiteral("timeLimitApplied"));
            d.data.insert(QStringLiteral("source"), QStringLiteral("metadata"));
            return d;
        }
    }
    Decision d = decided(60, QStringLiteral("timeLimitApplied"));
    d.data.insert(QStringLiteral("source"), QStringLiteral("default"));
    return d;
}

// Example: 90 gives 5400. The bound, INT_MAX / 60 + 1 = 35791395, times 60 is 2147483700, just
// past INT_MAX, so minutes beyond it end at INT_MAX, and below -bound at -INT_MAX.
int secondsFromMinutes(qint64 minutes)
{
    // A limit read from JSON can be any 64-bit value; clamping before multiplying keeps the
    // product itself in range.
    const qint64 bound = INT_MAX / 60 + 1;
    const qint64 seconds = std::clamp(minutes, -bound, bound) * 60;
    return int(std::clamp<qint64>(seconds, -qint64(INT_MAX), INT_MAX));
}

} // namespace ExamTimeLimit
