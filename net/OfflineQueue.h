#pragma once

#include "OfflineQueueFile.h"

#include <QList>
#include <QObject>
#include <QString>

// Submissions that failed for lack of network, kept in "offline_queue.json" until a replay gets
// them through. The file is replaced atomically on every change and readable by the user alone:
// it holds answers and a session token.
class OfflineQueue : public QObject
{
    Q_OBJECT

public:
    using Entry = OfflineQueueEntry;

    // Creates the directory when missing and loads the file at once.
    explicit OfflineQueue(const QString& directory, QObject* parent = nullptr);

    bool load();
    bool save();
    void enqueue(const OfflineQueue::Entry& entry);
    QList<OfflineQueue::Entry> drain();
    QList<OfflineQueue::Entry> entries() const { return m_entries; }
    int size() const { return static_cast<int>(m_entries.size()); }
    QString filePath() const { return m_filePath; }

    // Ends a replay in one write: the snapshot's entries leave, the failed ones come back at the
    // end. A crash at any moment leaves either the old or the new list on disk.
    void settleReplay(const QList<OfflineQueue::Entry>& snapshot, const QList<OfflineQueue::Entry>& failed);

    // Appends entries the server refused to the "rejected" file beside the queue, in the queue's
    // format, so that they are kept for a person to look at rather than sent again. False when
    // they could not be written (they then belong in the queue still).
    bool keepRejected(const QList<OfflineQueue::Entry>& refused);
    QString rejectedFilePath() const;

signals:
    void queueChanged(int size);

private:
    Q_DISABLE_COPY(OfflineQueue)

    // Keeps a file we cannot read out of the way of the next save, so that it can still be
    // recovered by hand.
    void moveAside(const QString& reason);

    QString m_filePath;
    QList<OfflineQueue::Entry> m_entries;
};
