#pragma once

#include "OfflineQueueFile.h"

#include <QList>
#include <QObject>
#include <QString>

// Submissions kept in "offline_queue.json" from before their first request until the server gives
// a verdict on them. The file is replaced atomically on every change and readable by the user
// alone, in a folder only the user can list: it holds answers and a session token.
class OfflineQueue : public QObject
{
    Q_OBJECT

public:
    using Entry = OfflineQueueEntry;
    // Names one stored entry for as long as this object lives; never 0. Not written to the file.
    using Handle = quint64;

    // Creates the directory when missing, closes it to other users and loads the file at once.
    explicit OfflineQueue(const QString& directory, QObject* parent = nullptr);

    bool load();
    bool save();
    // Stores the entry and writes the file; 0 when the file could not be written, and the entry is
    // then not kept either (nothing here claims answers that a restart would not find).
    OfflineQueue::Handle add(const OfflineQueue::Entry& entry);
    // add() for callers that need no handle: true when the entry is on disk.
    bool enqueue(const OfflineQueue::Entry& entry);
    // Takes the entry out and writes the file. False when it was not there or the write failed.
    bool remove(OfflineQueue::Handle handle);
    // Moves the entry the server refused to the rejected file, or, when that file cannot take it,
    // keeps it here marked refused so that no replay sends it again.
    void setAsideRefused(OfflineQueue::Handle handle);
    QList<OfflineQueue::Entry> drain();
    QList<OfflineQueue::Entry> entries() const { return m_entries; }
    QList<OfflineQueue::Handle> handles() const { return m_handles; }
    bool contains(OfflineQueue::Handle handle) const { return m_handles.contains(handle); }
    // The entry behind a handle; a default entry when it is gone.
    OfflineQueue::Entry entry(OfflineQueue::Handle handle) const;
    int size() const { return static_cast<int>(m_entries.size()); }
    QString filePath() const { return m_filePath; }

    // Appends entries the server refused to the "rejected" file beside the queue, in the queue's
    // format, so that they are kept for a person to look at rather than sent again. A rejected
    // file that cannot be read is moved aside first and a new one started. False when they could
    // not be written.
    bool keepRejected(const QList<OfflineQueue::Entry>& refused);
    QString rejectedFilePath() const;

signals:
    void queueChanged(int size);

private:
    Q_DISABLE_COPY(OfflineQueue)

    // Keeps a file we cannot read out of the way of the next save, so that it can still be
    // recovered by hand.
    static void moveAside(const QString& path, const QString& reason);
    OfflineQueue::Handle append(const OfflineQueue::Entry& entry);
    // Takes the entry at `index` out of the list, without writing.
    void takeAt(qsizetype index);

    QString m_filePath;
    // Parallel lists: the entry at i is named by the handle at i.
    QList<OfflineQueue::Entry> m_entries;
    QList<OfflineQueue::Handle> m_handles;
    OfflineQueue::Handle m_lastHandle = 0;
};
