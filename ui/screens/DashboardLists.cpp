/*
 * Pure helpers that read the server's JSON for the dashboard. They split assigned QCMs by status,
 * merge each completed QCM with its attempt data for the history, default a card's difficulty, and
 * derive the displayed name and avatar letter from the email. None of them keeps state.
 */
#include "DashboardLists.h"

#include <QJsonValue>
#include <QStringList>

namespace DashboardLists {

Split splitAssigned(const QJsonArray& qcms)
{
    Split split;
    for (const QJsonValue& value : qcms) {
        // A non-object entry reads as an empty object, has no status, and therefore stays on the
        // dashboard.
        const QJsonObject qcm = value.toObject();
        if (qcm.value(QStringLiteral("status")).toString() == QLatin1String("completed"))
            split.completed.append(qcm);
        else
            split.available.append(qcm);
    }
    return split;
}

QJsonArray mergeCompletedAttempts(const QJsonObject& data)
{
    const QJsonArray completed = data.value(QStringLiteral("completedQcms")).toArray();
    const QJsonArray attempts = data.value(QStringLiteral("completedQuizzes")).toArray();
    QJsonArray history;
    for (const QJsonValue& value : completed) {
        QJsonObject qcm = value.toObject();
        // A missing or non-integer "id" reads as 0, so it matches an attempt whose "quizId" is
        // also missing or 0. Only the first matching attempt is used, and a QCM with no match
        // enters the history unchanged.
        const int id = qcm.value(QStringLiteral("id")).toInt(0);
        for (const QJsonValue& attemptValue : attempts) {
            const QJsonObject attempt = attemptValue.toObject();
            if (attempt.value(QStringLiteral("quizId")).toInt(0) != id)
                continue;
            // A key missing from the attempt is written as null, never left out.
            auto copy = [&](const char* to, const char* from) {
                const QJsonValue v = attempt.value(QLatin1String(from));
                qcm.insert(QLatin1String(to), v.isUndefined() ? QJsonValue(QJsonValue::Null) : v);
            };
            copy("completed_at", "completedAt");
            copy("time_spent", "timeSpent");
            copy("best_score", "score");
            copy("best_percentage", "percentage");
            break;
        }
        history.append(qcm);
    }
    return history;
}

QJsonObject withDefaultDifficulty(const QJsonObject& qcm)
{
    QJsonObject copy = qcm;
    // Only a missing key is defaulted; a "difficulty" that is present but null is kept as it is.
    if (!copy.contains(QStringLiteral("difficulty")))
        copy.insert(QStringLiteral("difficulty"), QStringLiteral("Débutant"));
    return copy;
}

QString userNameFromEmail(const QString& email)
{
    const QString local = email.split(QLatin1Char('@'), Qt::KeepEmptyParts, Qt::CaseSensitive).first();
    return local.isEmpty() ? email : local;
}

QString avatarInitial(const QString& userName)
{
    // left(1) takes the first UTF-16 code unit.
    return userName.isEmpty() ? QStringLiteral("U") : userName.left(1).toUpper();
}

} // namespace DashboardLists
