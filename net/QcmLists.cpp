/*
 * Turns the exam server's list and question replies into the flat JSON the client shows.
 * assignedCards picks a reader by whether "assignedQcms" is present: the current reader groups
 * repeated assignments under idText and counts them, and the legacy reader builds cards from
 * completed quizzes and then the purchased ids not yet completed. questionSet strips the keys in
 * answerRevealingKeys from each question and from each of its answers, and can put a metadata
 * element first. The shape checks are separate from the readers, so a caller can warn about an odd
 * reply and still read it. failureText and unreadableReplyText give the user-facing messages.
 */
#include "QcmLists.h"

#include "ServerNumber.h"

#include <QHash>
#include <QList>

namespace QcmLists {

namespace {

    // A missing member must show as null in the card, not be left out.
    QJsonValue present(const QJsonValue& value)
    {
        return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
    }

    // The card renames best_score to score and best_percentage to percentage. Any member missing
    // from the source becomes null through present. The status comes from the caller.
    QJsonObject cardFrom(const QJsonObject& source, const QString& status)
    {
        const auto copy = [&source](const char* key) { return present(source.value(QLatin1String(key))); };
        return { { QStringLiteral("id"), copy("id") }, { QStringLiteral("title"), copy("title") },
            { QStringLiteral("status"), status }, { QStringLiteral("score"), copy("best_score") },
            { QStringLiteral("percentage"), copy("best_percentage") },
            { QStringLiteral("description"), copy("description") },
            { QStringLiteral("time_limit"), copy("time_limit") },
            { QStringLiteral("questions_count"), copy("questions_count") } };
    }

    QString legacyTitle(const QJsonValue& id)
    {
        // Only a string id appears in the title. For example, "abc" gives "QCM abc", while a
        // numeric id such as 7 gives "QCM " with nothing after it.
        return QStringLiteral("QCM ") + (id.isString() ? id.toString() : QString());
    }

    QJsonArray currentForm(const QJsonObject& reply)
    {
        const QJsonArray assigned = reply.value(QLatin1String("assignedQcms")).toArray();
        const QJsonArray completed = reply.value(QLatin1String("completedQcms")).toArray();

        // QHash keeps no order, so order records each id at its first appearance. cards keeps the
        // card built from that first object, and passages counts every appearance. For example,
        // ids [A, B, A] give A with remaining_passages 2, then B with 1.
        QStringList order;
        QHash<QString, QJsonObject> cards;
        QHash<QString, int> passages;
        for (const QJsonValue& element : assigned) {
            const QJsonObject object = element.toObject();
            const QString id = idText(object.value(QLatin1String("id")));
            // Only an empty string id is skipped here. idText turns numbers that are not whole,
            // null and a missing id into "0", so all of those group under one card.
            if (id.isEmpty())
                continue;
            if (!cards.contains(id)) {
                // Only JSON true marks the card completed; 1 or "true" leave it available.
                const bool done = object.value(QLatin1String("is_completed")) == QJsonValue(true);
                cards.insert(id, cardFrom(object, done ? QStringLiteral("completed") : QStringLiteral("available")));
                order.append(id);
            }
            ++passages[id];
        }

        QJsonArray list;
        for (const QString& id : order) {
            QJsonObject card = cards.value(id);
            card.insert(QStringLiteral("remaining_passages"), passages.value(id));
            list.append(card);
        }
        // Completed entries are appended as they come, with no remaining_passages and no check
        // against the assigned ids.
        for (const QJsonValue& element : completed)
            list.append(cardFrom(element.toObject(), QStringLiteral("completed")));
        return list;
    }

    QJsonArray legacyForm(const QJsonObject& reply)
    {
        const QJsonArray completed = reply.value(QLatin1String("completedQuizzes")).toArray();
        const QJsonArray purchased = reply.value(QLatin1String("purchasedQuizIds")).toArray();

        QJsonArray list;
        QList<QJsonValue> completedIds;
        for (const QJsonValue& element : completed) {
            const QJsonObject object = element.toObject();
            // The raw quizId is kept, undefined when missing, and compared with purchased ids by
            // QJsonValue equality, so 5 and "5" do not match.
            completedIds.append(object.value(QLatin1String("quizId")));
            const QJsonValue id = present(completedIds.last());
            list.append(QJsonObject { { QStringLiteral("id"), id }, { QStringLiteral("title"), legacyTitle(id) },
                { QStringLiteral("status"), QStringLiteral("completed") },
                { QStringLiteral("score"), present(object.value(QLatin1String("score"))) },
                { QStringLiteral("percentage"), present(object.value(QLatin1String("percentage"))) } });
        }
        // Duplicates inside purchasedQuizIds are not merged; only ids already seen as completed
        // are skipped.
        for (const QJsonValue& id : purchased) {
            if (completedIds.contains(id))
                continue;
            // Available legacy cards get 0 for score and percentage, not null.
            list.append(QJsonObject { { QStringLiteral("id"), id }, { QStringLiteral("title"), legacyTitle(id) },
                { QStringLiteral("status"), QStringLiteral("available") }, { QStringLiteral("score"), 0 },
                { QStringLiteral("percentage"), 0 } });
        }
        return list;
    }

    // Keys are removed from the top level of this object only; nested objects are not scanned,
    // which is why questionSet cleans the answers separately.
    QJsonObject withoutRevealingKeys(QJsonObject object)
    {
        for (const QString& key : answerRevealingKeys())
            object.remove(key);
        return object;
    }

} // namespace

std::optional<int> wholeInt(const QJsonValue& value)
{
    // A number only: where text that spells a number counts too, callers read ServerNumber.
    return value.isDouble() ? ServerNumber::wholeInt(value) : std::nullopt;
}

QString idText(const QJsonValue& id)
{
    if (id.isString())
        return id.toString();
    const std::optional<int> number = wholeInt(id);
    // For example, 3.0 gives "3", while 3.5, true and null give "0".
    return number ? QString::number(*number) : QStringLiteral("0");
}

QJsonArray assignedCards(const QJsonObject& reply)
{
    // The presence of the key decides, even when its value is not an array; toArray then yields an
    // empty list, and isAssignedReplyShape reports that case.
    if (reply.contains(QLatin1String("assignedQcms")))
        return currentForm(reply);
    return legacyForm(reply);
}

bool isAssignedReplyShape(const QJsonDocument& reply)
{
    if (!reply.isObject())
        return false;
    const QJsonObject object = reply.object();
    const auto absentOrArray = [&object](const char* key) {
        return !object.contains(QLatin1String(key)) || object.value(QLatin1String(key)).isArray();
    };
    // Once "assignedQcms" is present, the legacy keys are not looked at.
    if (object.contains(QLatin1String("assignedQcms")))
        return object.value(QLatin1String("assignedQcms")).isArray() && absentOrArray("completedQcms");
    // The legacy form needs at least one of its two keys, so an empty object is not a known shape.
    return (object.contains(QLatin1String("completedQuizzes")) || object.contains(QLatin1String("purchasedQuizIds")))
        && absentOrArray("completedQuizzes") && absentOrArray("purchasedQuizIds");
}

bool isRefusal(const QJsonDocument& reply)
{
    // Only JSON false counts; a missing "success" or the string "false" is not a refusal.
    return reply.isObject() && reply.object().value(QLatin1String("success")) == QJsonValue(false);
}

bool isQuestionReplyShape(const QJsonDocument& reply)
{
    if (!reply.isObject())
        return false;
    const QJsonObject object = reply.object();
    // A reply whose "success" is not true passes whatever it holds; only a successful reply must
    // carry a "questions" array.
    return object.value(QLatin1String("success")) != QJsonValue(true)
        || object.value(QLatin1String("questions")).isArray();
}

const QStringList& answerRevealingKeys()
{
    static const QStringList keys { QStringLiteral("is_correct"), QStringLiteral("correct"),
        QStringLiteral("correct_answer"), QStringLiteral("answer_key"), QStringLiteral("solution"),
        QStringLiteral("explanation") };
    return keys;
}

QuestionSet questionSet(const QJsonObject& reply)
{
    QuestionSet set;
    // "success" must be JSON true; 1 or "true" yield an empty set.
    if (reply.value(QLatin1String("success")) != QJsonValue(true) || !reply.contains(QLatin1String("questions")))
        return set;

    QJsonArray questions;
    for (const QJsonValue& element : reply.value(QLatin1String("questions")).toArray()) {
        QJsonObject question = element.toObject();
        const QJsonValue answers = question.value(QLatin1String("answers"));
        // Answers are rebuilt only when they form an array. Non-object answers and questions turn
        // into empty objects through toObject.
        if (answers.isArray()) {
            QJsonArray cleaned;
            for (const QJsonValue& answer : answers.toArray())
                cleaned.append(withoutRevealingKeys(answer.toObject()));
            question.insert(QStringLiteral("answers"), cleaned);
        }
        questions.append(withoutRevealingKeys(question));
    }
    // The count excludes the metadata element added below.
    set.questionsCount = static_cast<int>(questions.size());

    // The metadata element copies time_limit as it came, plus title and description when present.
    // timeLimit reads it through ServerNumber, so "30" gives 30 and text that is not a number
    // gives 0.
    if (reply.contains(QLatin1String("time_limit"))) {
        const QJsonValue limit = reply.value(QLatin1String("time_limit"));
        QJsonObject metadata { { QStringLiteral("metadata"), true }, { QStringLiteral("time_limit"), limit } };
        for (const QLatin1String key : { QLatin1String("title"), QLatin1String("description") }) {
            if (reply.contains(key))
                metadata.insert(key, reply.value(key));
        }
        set.items.append(metadata);
        set.withMetadata = true;
        set.timeLimit = ServerNumber::wholeInt(limit).value_or(0);
    }
    for (const QJsonValue& question : std::as_const(questions))
        set.items.append(question);
    return set;
}

bool isSafeQcmId(const QString& id)
{
    if (id.isEmpty())
        return false;
    for (const QChar c : id) {
        // Each UTF-16 code unit is checked against ASCII letters, digits, '-' and '_', so any
        // non-ASCII character fails.
        const char16_t u = c.unicode();
        const bool ok
            = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '_';
        if (!ok)
            return false;
    }
    return true;
}

QString failureText(const QString& fallback, bool hasReply, int httpStatus, int networkError, const QString& errorText)
{
    if (!hasReply)
        return fallback;
    // A server status wins over a network error reported with it. For example, 503 gives "Erreur
    // serveur (503)"; with no reply at all the fallback is returned.
    if (httpStatus >= 400)
        return QStringLiteral("Erreur serveur (%1)").arg(httpStatus);
    if (networkError != 0)
        return QStringLiteral("Erreur réseau : %1").arg(errorText);
    return fallback;
}

QString unreadableReplyText()
{
    return QStringLiteral("Erreur lors du chargement des examens : la réponse du serveur est illisible");
}

} // namespace QcmLists
