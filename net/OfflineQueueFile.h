#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <utility>

// One stored submission: what the sending layer gave up on for lack of network.
struct OfflineQueueEntry
{
    OfflineQueueEntry() = default;
    // The account is optional so that a record without one reads as before.
    OfflineQueueEntry(QString type, QJsonObject payload, qint64 queuedAtMs, QString account = QString())
        : type(std::move(type))
        , payload(std::move(payload))
        , queuedAtMs(queuedAtMs)
        , account(std::move(account))
    {
    }

    QString type;
    QJsonObject payload;
    qint64 queuedAtMs = 0;
    // The signed-in account the answers belong to (see RequestRules::accountKey); empty in files
    // written before entries carried one.
    QString account;
    // Whole seconds the attempt took, fixed when the answers were stored: a replay sends this
    // rather than the time elapsed since the exam began. -1 in files written before entries
    // carried it.
    qint64 timeSpentSeconds = -1;
    // The server refused these answers but the rejected file could not take them: they stay here,
    // never sent again.
    bool refused = false;

    bool operator==(const OfflineQueueEntry& other) const
    {
        return type == other.type && payload == other.payload && queuedAtMs == other.queuedAtMs
            && account == other.account && timeSpentSeconds == other.timeSpentSeconds && refused == other.refused;
    }
    bool operator!=(const OfflineQueueEntry& other) const { return !(*this == other); }
};

// The format of "offline_queue.json": a compact JSON array of {"account" (only when known),
// "payload", "queuedAtMs" (decimal text), "refused" (only when true), "timeSpent" (only when
// known), "type"} objects, in queue order.
namespace OfflineQueueFile {

struct Parsed
{
    // False when the content is not a JSON array at all (cut, garbage, an object).
    bool readable = false;
    QList<OfflineQueueEntry> entries;
    // Elements that were not objects, left out.
    int skippedElements = 0;
    // Entries whose "type", "payload", "queuedAtMs", "account", "timeSpent" or "refused" had the
    // wrong type and took the default.
    int mendedEntries = 0;
};

Parsed parse(const QByteArray& content);
QByteArray serialize(const QList<OfflineQueueEntry>& entries);

// "queuedAtMs" from a number or from decimal text; nothing when it is neither or out of range.
bool readMilliseconds(const QJsonValue& value, qint64& out);

// Whether an entry may be replayed under the signed-in account `account`: its own entries, and
// those of files older than the account field.
bool belongsTo(const OfflineQueueEntry& entry, const QString& account);

// Whether a replay may send the entry now: a submission of the signed-in account (or of a file
// older than the account field) that the server has not refused.
bool isReplayable(const OfflineQueueEntry& entry, const QString& account);

} // namespace OfflineQueueFile
