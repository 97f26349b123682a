#include "OfflineQueue.h"

#include "JsonLogger.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString kComponent = QStringLiteral("net");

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
    QSaveFile file(m_filePath);
    const auto fail = [this, &file](const QString& step) {
        JsonLogger::warn(kComponent, QStringLiteral("offlineQueueSaveFailed"),
            { { QStringLiteral("path"), m_filePath }, { QStringLiteral("step"), step },
                { QStringLiteral("error"), file.errorString() }, { QStringLiteral("queueSize"), size() } },
            QString());
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("open"));
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail(QStringLiteral("permissions"));
    const QByteArray content = OfflineQueueFile::serialize(m_entries);
    if (file.write(content) != content.size())
        return fail(QStringLiteral("write"));
    if (!file.commit())
        return fail(QStringLiteral("commit"));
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
