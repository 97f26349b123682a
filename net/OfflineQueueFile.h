#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// One stored submission: what the sending layer gave up on for lack of network.
struct OfflineQueueEntry
{
    QString type;
    QJsonObject payload;
    qint64 queuedAtMs = 0;

    bool operator==(const OfflineQueueEntry& other) const
    {
        return type == other.type && payload == other.payload && queuedAtMs == other.queuedAtMs;
    }
    bool operator!=(const OfflineQueueEntry& other) const { return !(*this == other); }
};

// The format of "offline_queue.json": a compact JSON array of {"payload", "queuedAtMs" (decimal
// text), "type"} objects, in queue order.
namespace OfflineQueueFile {

struct Parsed
{
    // False when the content is not a JSON array at all (cut, garbage, an object).
    bool readable = false;
    QList<OfflineQueueEntry> entries;
    // Elements that were not objects, left out.
    int skippedElements = 0;
    // Entries whose "type", "payload" or "queuedAtMs" had the wrong type and took the default.
    int mendedEntries = 0;
};

Parsed parse(const QByteArray& content);
QByteArray serialize(const QList<OfflineQueueEntry>& entries);

// "queuedAtMs" from a number or from decimal text; nothing when it is neither or out of range.
bool readMilliseconds(const QJsonValue& value, qint64& out);

// The queue once a replay has settled: the replayed snapshot entries leave it (each once, so
// copies queued meanwhile by other submissions stay), entries queued meanwhile keep their place,
// and the snapshot entries whose replay failed go back at the end, once each.
QList<OfflineQueueEntry> settleReplay(const QList<OfflineQueueEntry>& current, const QList<OfflineQueueEntry>& snapshot,
    const QList<OfflineQueueEntry>& failed);

} // namespace OfflineQueueFile
