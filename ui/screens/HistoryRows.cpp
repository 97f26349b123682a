/*
 * Turns one history entry's JSON into the table's cell texts and the colours of its percentage
 * band. Numbers are read through ServerNumber, with 0 as the fallback when a value is missing or
 * unreadable. The band and the pass mark both depend only on the best percentage, and 60 is both a
 * band threshold and the pass mark.
 */
#include "HistoryRows.h"

#include "ServerNumber.h"

#include <QDateTime>
#include <QJsonValue>
#include <QObject>

namespace HistoryRows {

namespace {
    // Falls back to listKey only when key is entirely absent; a key that is present with a null or
    // other value is returned as it stands.
    QJsonValue eitherOf(const QJsonObject& entry, const char* key, const char* listKey)
    {
        const QJsonValue value = entry.value(QLatin1String(key));
        return value.isUndefined() ? entry.value(QLatin1String(listKey)) : value;
    }
} // namespace

int bestScoreOf(const QJsonObject& entry)
{
    return ServerNumber::wholeInt(eitherOf(entry, "best_score", "score")).value_or(0);
}

double bestPercentageOf(const QJsonObject& entry)
{
    return ServerNumber::decimal(eitherOf(entry, "best_percentage", "percentage")).value_or(0);
}

int questionsOf(const QJsonObject& entry)
{
    const int count = ServerNumber::wholeInt(entry.value(QStringLiteral("questions_count"))).value_or(0);
    return count == 0 ? 1 : count;
}

// An empty string shows "Non disponible". Text that does not parse as ISO 8601 is shown unchanged.
// Otherwise the date is rewritten day first, followed by the time.
QString dateText(const QString& completedAt)
{
    if (completedAt.isEmpty())
        return QObject::tr("Non disponible");
    const QDateTime when = QDateTime::fromString(completedAt, Qt::ISODate);
    if (!when.isValid())
        return completedAt;
    return when.toString(QStringLiteral("dd/MM/yyyy à hh:mm"));
}

QString scoreText(const QJsonObject& entry)
{
    return QStringLiteral("%1/%2").arg(bestScoreOf(entry)).arg(questionsOf(entry));
}

Band bandOf(double percentage)
{
    // Each threshold is an inclusive lower bound; for example, 69.99 falls in the 60 band, and
    // exactly 85 is already in the top band.
    if (percentage >= 85)
        return { QStringLiteral("🟢 "), QColor(0xd4, 0xed, 0xda), QColor(0x19, 0x87, 0x54) };
    if (percentage >= 70)
        return { QStringLiteral("🔵 "), QColor(0xd9, 0xed, 0xf7), QColor(0x0d, 0x6e, 0xfd) };
    if (percentage >= 60)
        return { QStringLiteral("🟡 "), QColor(0xff, 0xf3, 0xcd), QColor(0xb2, 0x71, 0x18) };
    if (percentage >= 40)
        return { QStringLiteral("🟠 "), QColor(0xff, 0xe2, 0xdd), QColor(0xdc, 0x35, 0x45) };
    return { QStringLiteral("🔴 "), QColor(0xf8, 0xd7, 0xda), QColor(0x72, 0x1c, 0x24) };
}

QString percentageText(double percentage)
{
    return bandOf(percentage).marker + QStringLiteral("%1%").arg(QString::number(percentage, 'f', 1));
}

// Zero or a negative value shows as unavailable. For example, 3725 s gives 1 hour, 125 % 60
// minutes' remainder 2 minutes and 5 seconds, so "1h 2m 5s"; 125 s gives "2m 5s".
QString timeSpentText(int seconds)
{
    if (seconds <= 0)
        return QObject::tr("⏱️ Non disponible");
    const int hours = seconds / 3600;
    const int minutes = (seconds % 3600) / 60;
    const int rest = seconds % 60;
    if (seconds >= 3600)
        return QStringLiteral("%1h %2m %3s").arg(hours).arg(minutes).arg(rest);
    if (seconds >= 60)
        return QStringLiteral("%1m %2s").arg(minutes).arg(rest);
    return QStringLiteral("%1s").arg(rest);
}

QString questionsText(const QJsonObject& entry)
{
    return QObject::tr("%1 questions").arg(questionsOf(entry));
}

QString statusText(double percentage)
{
    return percentage >= 60 ? QObject::tr("✅ Réussi") : QObject::tr("❌ Échoué");
}

QString attemptsText(int attempts)
{
    // The plural "s" is added only above 1, so both 0 and 1 read in the singular.
    return QObject::tr("%1 tentative%2").arg(attempts).arg(attempts > 1 ? QStringLiteral("s") : QString());
}

} // namespace HistoryRows
