/*
 * Keeps queued submissions in one JSON file and in two parallel in-memory lists, entries and the
 * handles that name them. Every change that must survive a restart goes through save(), which
 * replaces the file in one step or deletes it when the queue is empty. Refused entries go to a
 * separate rejected file, merged with whatever that file already holds. A file that cannot be
 * opened or parsed is renamed aside rather than overwritten, so it stays available to recover by
 * hand.
 */
#include "OfflineQueue.h"

#include "JsonLogger.h"
#include "MediaSpool.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <utility>

namespace {

const QString kComponent = QStringLiteral("net");

// Replaces the file in one step, readable by the user alone: it holds answers and a session
// token. Returns the failed step, or an empty text.
QString writePrivately(const QString& path, const QByteArray& content, QString& error)
{
    // QSaveFile writes to a temporary file and renames it over the target only on commit(). When
    // any step fails it is never committed, and its destructor throws the temporary file away,
    // leaving the old file untouched.
    QSaveFile file(path);
    QString step;
    if (!file.open(QIODevice::WriteOnly))
        step = QStringLiteral("open");
    else if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        step = QStringLiteral("permissions");
    else if (file.write(content) != content.size())
        step = QStringLiteral("write");
    else if (!file.commit())
        step = QStringLiteral("commit");
    if (!step.isEmpty())
        error = file.errorString();
    return step;
}

} // namespace

OfflineQueue::OfflineQueue(const QString& directory, QObject* parent)
    : QObject(parent)
    , m_filePath(QDir(directory).filePath(QStringLiteral("offline_queue.json")))
{
    // A folder that cannot be made private is only logged; the queue still loads and writes there.
    if (!MediaSpool::preparePrivateDirectory(directory)) {
        JsonLogger::warn(kComponent, QStringLiteral("offlineQueueFolderNotPrivate"),
            { { QStringLiteral("path"), directory } }, QString());
    }
    load();
}

// Returns false when there is no file, when it cannot be opened, or when it does not parse. In the
// last two cases the file is first moved aside, so the next save does not overwrite it.
bool OfflineQueue::load()
{
    QFile file(m_filePath);
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly)) {
        moveAside(m_filePath, QStringLiteral("unopenable"));
        return false;
    }
    const QByteArray content = file.readAll();
    file.close();

    OfflineQueueFile::Parsed parsed = OfflineQueueFile::parse(content);
    if (!parsed.readable) {
        moveAside(m_filePath, content.isEmpty() ? QStringLiteral("empty") : QStringLiteral("not_a_json_array"));
        return false;
    }
    if (parsed.skippedElements > 0 || parsed.mendedEntries > 0) {
        JsonLogger::warn(kComponent, QStringLiteral("offlineQueueDamagedEntries"),
            { { QStringLiteral("skipped"), parsed.skippedElements },
                { QStringLiteral("mended"), parsed.mendedEntries } },
            QString());
    }
    // Each loaded entry gets a fresh handle; handles are never read from the file.
    for (const Entry& entry : std::as_const(parsed.entries))
        append(entry);
    emit queueChanged(size());
    JsonLogger::info(kComponent, QStringLiteral("offlineLoad"), { { QStringLiteral("queueSize"), size() } }, QString());
    return true;
}

// For "offline_queue.json" the target is "offline_queue.unreadable-<UTC time to the
// millisecond>.json" in the same folder. QFile::rename does not replace an existing file, so a
// clash shows up as moved=false in the log.
void OfflineQueue::moveAside(const QString& path, const QString& reason)
{
    const QFileInfo info(path);
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"));
    const QString target
        = info.dir().filePath(QStringLiteral("%1.unreadable-%2.json").arg(info.completeBaseName(), stamp));
    const bool moved = QFile::rename(path, target);
    JsonLogger::warn(kComponent, QStringLiteral("offlineQueueUnreadable"),
        { { QStringLiteral("path"), path }, { QStringLiteral("reason"), reason },
            { QStringLiteral("movedTo"), moved ? target : QString() }, { QStringLiteral("moved"), moved } },
        QString());
}

// If the empty queue's file exists and cannot be removed, the code falls through and writes an
// empty array instead.
bool OfflineQueue::save()
{
    // An empty queue is no file at all, as before the first submission: the common ending, one
    // submission accepted, then costs one unlink instead of a second synced write while the
    // candidate waits for the verdict.
    if (m_entries.isEmpty() && (!QFileInfo::exists(m_filePath) || QFile::remove(m_filePath)))
        return true;
    QString error;
    const QString step = writePrivately(m_filePath, OfflineQueueFile::serialize(m_entries), error);
    if (step.isEmpty())
        return true;
    JsonLogger::warn(kComponent, QStringLiteral("offlineQueueSaveFailed"),
        { { QStringLiteral("path"), m_filePath }, { QStringLiteral("step"), step }, { QStringLiteral("error"), error },
            { QStringLiteral("queueSize"), size() } },
        QString());
    return false;
}

QString OfflineQueue::rejectedFilePath() const
{
    const QFileInfo info(m_filePath);
    // Built from the queue's base name, so it gives "offline_queue_rejected.json".
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("_rejected.json"));
}

bool OfflineQueue::keepRejected(const QList<OfflineQueue::Entry>& refused)
{
    // An empty list counts as kept, without touching the disk.
    if (refused.isEmpty())
        return true;
    const QString path = rejectedFilePath();
    const auto fail = [&path, &refused](const QString& step, const QString& error) {
        JsonLogger::warn(kComponent, QStringLiteral("offlineRejectedSaveFailed"),
            { { QStringLiteral("path"), path }, { QStringLiteral("step"), step }, { QStringLiteral("error"), error },
                { QStringLiteral("count"), static_cast<int>(refused.size()) } },
            QString());
        return false;
    };
    QList<Entry> all;
    QFile existing(path);
    if (existing.exists()) {
        // Earlier refusals are never overwritten by a file we could not read: it is kept aside for
        // a person, and a new one takes the refusals from now on.
        if (!existing.open(QIODevice::ReadOnly)) {
            // After a move aside, `all` stays empty, so the new file holds only these refusals.
            moveAside(path, QStringLiteral("unopenable"));
        } else {
            const QByteArray content = existing.readAll();
            existing.close();
            const OfflineQueueFile::Parsed parsed = OfflineQueueFile::parse(content);
            if (parsed.readable)
                all = parsed.entries;
            else
                moveAside(path, content.isEmpty() ? QStringLiteral("empty") : QStringLiteral("not_a_json_array"));
        }
    }
    // Earlier refusals come first and the new ones follow.
    all.append(refused);
    QString error;
    const QString step = writePrivately(path, OfflineQueueFile::serialize(all), error);
    if (!step.isEmpty())
        return fail(step, error);
    return true;
}

OfflineQueue::Handle OfflineQueue::append(const OfflineQueue::Entry& entry)
{
    m_entries.append(entry);
    // Handles count up from 1 and are never reused while this object lives, not even after
    // drain(). This step neither writes nor emits.
    m_handles.append(++m_lastHandle);
    return m_lastHandle;
}

void OfflineQueue::takeAt(qsizetype index)
{
    m_entries.removeAt(index);
    m_handles.removeAt(index);
}

OfflineQueue::Handle OfflineQueue::add(const OfflineQueue::Entry& entry)
{
    const Handle handle = append(entry);
    if (!save()) {
        // append() put the entry last, so dropping the last index undoes exactly that entry.
        takeAt(m_entries.size() - 1);
        return 0;
    }
    emit queueChanged(size());
    JsonLogger::info(kComponent, QStringLiteral("offlineEnqueue"),
        { { QStringLiteral("type"), entry.type }, { QStringLiteral("queueSize"), size() } }, QString());
    return handle;
}

bool OfflineQueue::enqueue(const OfflineQueue::Entry& entry)
{
    return add(entry) != 0;
}

OfflineQueue::Entry OfflineQueue::entry(OfflineQueue::Handle handle) const
{
    const qsizetype at = m_handles.indexOf(handle);
    // The handle is found by a linear search in m_handles, and that index is used in m_entries.
    return at >= 0 ? m_entries.at(at) : Entry();
}

bool OfflineQueue::remove(OfflineQueue::Handle handle)
{
    const qsizetype at = m_handles.indexOf(handle);
    if (at < 0)
        return false;
    // The entry leaves memory and the size is signalled before the write. A false return can
    // therefore mean the entry is gone here but still in the file.
    takeAt(at);
    emit queueChanged(size());
    const bool saved = save();
    JsonLogger::info(kComponent, QStringLiteral("offlineDrain"),
        { { QStringLiteral("drained"), 1 }, { QStringLiteral("remaining"), size() } }, QString());
    return saved;
}

void OfflineQueue::setAsideRefused(OfflineQueue::Handle handle)
{
    const qsizetype at = m_handles.indexOf(handle);
    // Handles that are unknown, for example already removed, are ignored.
    if (at < 0)
        return;
    // Written to the rejected file before they leave the queue: a crash in between leaves them in
    // both places rather than in neither.
    if (keepRejected({ m_entries.at(at) })) {
        remove(handle);
        return;
    }
    // When the rejected file cannot take the entry, it stays here flagged refused, and the outcome
    // of this save is not checked.
    m_entries[at].refused = true;
    save();
}

QList<OfflineQueue::Entry> OfflineQueue::drain()
{
    QList<Entry> taken;
    // Swapping hands the entries to the caller and leaves the queue empty. The save that follows
    // then deletes the file, so entries the caller does not store again are no longer on disk.
    taken.swap(m_entries);
    m_handles.clear();
    emit queueChanged(0);
    save();
    JsonLogger::info(kComponent, QStringLiteral("offlineDrain"),
        { { QStringLiteral("drained"), static_cast<int>(taken.size()) }, { QStringLiteral("remaining"), 0 } },
        QString());
    return taken;
}
