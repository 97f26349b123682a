/*
 * Reads and writes the offline queue file. `parse` turns a JSON array of objects into entries,
 * keeping each object even when some fields have the wrong type, and counts the elements it had to
 * skip or mend. `serialize` writes entries back in the compact form `parse` reads, with 64-bit
 * values as decimal text. `belongsTo` and `isReplayable` decide which stored entries a replay may
 * send for the signed-in account.
 */
#include "OfflineQueueFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace OfflineQueueFile {

// `out` is written only on success, so a failed read leaves the caller's field at its prior value;
// in `parse` that is the entry's default. The text "1700" gives 1700, the number 1.5 fails, and
// 1e19 fails.
bool readMilliseconds(const QJsonValue& value, qint64& out)
{
    if (value.isString()) {
        bool ok = false;
        // Text that is not a whole decimal number, or that overflows a qint64, fails here: "12.0"
        // is refused.
        const qint64 parsed = value.toString().toLongLong(&ok);
        if (!ok)
            return false;
        out = parsed;
        return true;
    }
    if (value.isDouble()) {
        const double d = value.toDouble();
        // 2^63 is exactly representable; anything at or beyond it does not fit a qint64.
        if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) >= 9223372036854775808.0)
            return false;
        out = static_cast<qint64>(d);
        return true;
    }
    return false;
}

Parsed parse(const QByteArray& content)
{
    Parsed out;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(content, &error);
    // A cut or non-array document yields `readable` false with no entries. This is how a broken
    // file differs from "[]", which is readable with zero entries.
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return out;
    out.readable = true;
    const QJsonArray array = doc.array();
    for (const QJsonValue& element : array) {
        if (!element.isObject()) {
            ++out.skippedElements;
            continue;
        }
        const QJsonObject object = element.toObject();
        OfflineQueueEntry entry;
        // One flag per entry, so an entry with several bad fields adds 1 to `mendedEntries`; a
        // mended entry is still queued, with defaults in the bad fields.
        bool mended = false;
        const QJsonValue type = object.value(QLatin1String("type"));
        if (type.isString())
            entry.type = type.toString();
        else
            mended = true;
        const QJsonValue payload = object.value(QLatin1String("payload"));
        if (payload.isObject())
            entry.payload = payload.toObject();
        else
            mended = true;
        if (!readMilliseconds(object.value(QLatin1String("queuedAtMs")), entry.queuedAtMs))
            mended = true;
        const QJsonValue account = object.value(QLatin1String("account"));
        // A missing "account" is normal for older files; only a present value that is not text
        // counts as mended.
        if (account.isString())
            entry.account = account.toString();
        else if (!account.isUndefined())
            mended = true;
        const QJsonValue timeSpent = object.value(QLatin1String("timeSpent"));
        // "timeSpent" holds seconds but uses the same reader. A negative value such as "-5" parses
        // and is then reset to -1 and mended, so an invalid value reads the same as an absent one.
        if (!timeSpent.isUndefined()
            && (!readMilliseconds(timeSpent, entry.timeSpentSeconds) || entry.timeSpentSeconds < 0)) {
            entry.timeSpentSeconds = -1;
            mended = true;
        }
        const QJsonValue refused = object.value(QLatin1String("refused"));
        if (refused.isBool())
            entry.refused = refused.toBool();
        else if (!refused.isUndefined())
            mended = true;
        if (mended)
            ++out.mendedEntries;
        out.entries.append(entry);
    }
    return out;
}

QByteArray serialize(const QList<OfflineQueueEntry>& entries)
{
    QJsonArray array;
    for (const OfflineQueueEntry& entry : entries) {
        QJsonObject object { { QStringLiteral("type"), entry.type }, { QStringLiteral("payload"), entry.payload },
            { QStringLiteral("queuedAtMs"), QString::number(entry.queuedAtMs) } };
        // Optional fields are left out at their defaults, so parsing the output restores the same
        // empty account, -1 time and false refusal.
        if (!entry.account.isEmpty())
            object.insert(QStringLiteral("account"), entry.account);
        if (entry.timeSpentSeconds >= 0)
            object.insert(QStringLiteral("timeSpent"), QString::number(entry.timeSpentSeconds));
        if (entry.refused)
            object.insert(QStringLiteral("refused"), true);
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

bool belongsTo(const OfflineQueueEntry& entry, const QString& account)
{
    // An entry with no account matches every signed-in account.
    return entry.account.isEmpty() || entry.account == account;
}

bool isReplayable(const OfflineQueueEntry& entry, const QString& account)
{
    // A refused entry is never replayable, even under its own account.
    return !entry.refused && belongsTo(entry, account);
}

} // namespace OfflineQueueFile
