#include "OfflineQueue.h"

#include "JsonLogger.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString kComponent = QStringLiteral("net");

// Replaces the file in one step, readable by the user alone: it holds answers and a session
// token. Returns the failed step, or an empty text.
QString writePrivately(const QString& path, const QByteArray& content, QString& error)
{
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
    QDir().mkpath(directory);
    load();
}

bool OfflineQueue::load()
{
    QFile file(m_filePath);
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly)) {
        moveAside(QStringLiteral("unopenable"));
        return false;
    }
    const QByteArray content = file.readAll();
    file.close();

    OfflineQueueFile::Parsed parsed = OfflineQueueFile::parse(content);
    if (!parsed.readable) {
        moveAside(content.isEmpty() ? QStringLiteral("empty") : QStringLiteral("not_a_json_array"));
        return false;
    }
    if (parsed.skippedElements > 0 || parsed.mendedEntries > 0) {
        JsonLogger::warn(kComponent, QStringLiteral("offlineQueueDamagedEntries"),
            { { QStringLiteral("skipped"), parsed.skippedElements },
                { QStringLiteral("mended"), parsed.mendedEntries } },
            QString());
    }
    m_entries.append(parsed.entries);
    emit queueChanged(size());
    JsonLogger::info(kComponent, QStringLiteral("offlineLoad"), { { QStringLiteral("queueSize"), size() } }, QString());
    return true;
}

void OfflineQueue::moveAside(const QString& reason)
{
    const QFileInfo info(m_filePath);
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"));
    const QString target
        = info.dir().filePath(QStringLiteral("%1.unreadable-%2.json").arg(info.completeBaseName(), stamp));
    const bool moved = QFile::rename(m_filePath, target);
    JsonLogger::warn(kComponent, QStringLiteral("offlineQueueUnreadable"),
        { { QStringLiteral("path"), m_filePath }, { QStringLiteral("reason"), reason },
            { QStringLiteral("movedTo"), moved ? target : QString() }, { QStringLiteral("moved"), moved } },
        QString());
}

bool OfflineQueue::save()
{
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
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("_rejected.json"));
}

bool OfflineQueue::keepRejected(const QList<OfflineQueue::Entry>& refused)
{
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
        // Earlier refusals are never overwritten by a file we could not read.
        if (!existing.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("read"), existing.errorString());
        const OfflineQueueFile::Parsed parsed = OfflineQueueFile::parse(existing.readAll());
        existing.close();
        if (!parsed.readable)
            return fail(QStringLiteral("parse"), QString());
        all = parsed.entries;
    }
    all.append(refused);
    QString error;
    const QString step = writePrivately(path, OfflineQueueFile::serialize(all), error);
    if (!step.isEmpty())
        return fail(step, error);
    return true;
}

void OfflineQueue::enqueue(const OfflineQueue::Entry& entry)
{
    m_entries.append(entry);
    emit queueChanged(size());
    save();
    JsonLogger::info(kComponent, QStringLiteral("offlineEnqueue"),
        { { QStringLiteral("type"), entry.type }, { QStringLiteral("queueSize"), size() } }, QString());
}

QList<OfflineQueue::Entry> OfflineQueue::drain()
{
    QList<Entry> taken;
    taken.swap(m_entries);
    emit queueChanged(0);
    save();
    JsonLogger::info(kComponent, QStringLiteral("offlineDrain"),
        { { QStringLiteral("drained"), static_cast<int>(taken.size()) }, { QStringLiteral("remaining"), 0 } },
        QString());
    return taken;
}

void OfflineQueue::settleReplay(const QList<OfflineQueue::Entry>& snapshot, const QList<OfflineQueue::Entry>& failed)
{
    const int before = size();
    m_entries = OfflineQueueFile::settleReplay(m_entries, snapshot, failed);
    emit queueChanged(size());
    save();
    const int drained = before + static_cast<int>(failed.size()) - size();
    JsonLogger::info(kComponent, QStringLiteral("offlineDrain"),
        { { QStringLiteral("drained"), drained }, { QStringLiteral("remaining"), before - drained } }, QString());
    int queueSize = before - drained;
    for (const Entry& entry : failed) {
        ++queueSize;
        JsonLogger::info(kComponent, QStringLiteral("offlineEnqueue"),
            { { QStringLiteral("type"), entry.type }, { QStringLiteral("queueSize"), queueSize } }, QString());
    }
}
