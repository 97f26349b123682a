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

    bool operator==(const OfflineQueueEntry& other) const
    {
        return type == other.type && payload == other.payload && queuedAtMs == other.queuedAtMs
            && account == other.account;
    }
    bool operator!=(const OfflineQueueEntry& other) const { return !(*this == other); }
};

// The format of "offline_queue.json": a compact JSON array of {"account" (only when known),
// "payload", "queuedAtMs" (decimal text), "type"} objects, in queue order.
namespace OfflineQueueFile {

struct Parsed
{
    // False when the content is not a JSON array at all (cut, garbage, an object).
    bool readable = false;
    QList<OfflineQueueEntry> entries;
    // Elements that were not objects, left out.
    int skippedElements = 0;
    // Entries whose "type", "payload", "queuedAtMs" or "account" had the wrong type and took the
    // default.
    int mendedEntries = 0;
};

Parsed parse(const QByteArray& content);
QByteArray serialize(const QList<OfflineQueueEntry>& entries);

// "queuedAtMs" from a number or from decimal text; nothing when it is neither or out of range.
bool readMilliseconds(const QJsonValue& value, qint64& out);

// Whether an entry may be replayed under the signed-in account `account`: its own entries, and
// those of files older than the account field.
bool belongsTo(const OfflineQueueEntry& entry, const QString& account);

// The queue once a replay has settled: the replayed snapshot entries leave it (each once, so
// copies queued meanwhile by other submissions stay), entries queued meanwhile keep their place,
// and the snapshot entries whose replay failed go back at the end, once each.
QList<OfflineQueueEntry> settleReplay(const QList<OfflineQueueEntry>& current, const QList<OfflineQueueEntry>& snapshot,
    const QList<OfflineQueueEntry>& failed);

} // namespace OfflineQueueFile
