#include "MediaSpool.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

QFileInfoList countedEntries(const QString& directory)
{
    return QDir(directory).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

constexpr QFileDevice::Permissions kOwnerOnlyDirectory
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

} // namespace

bool MediaSpool::preparePrivateDirectory(const QString& directory)
{
    if (!QDir().mkpath(directory))
        return false;
    // Webcam photos and screen captures of a candidate: other accounts on a shared machine must not
    // browse them, whatever mode an older version left the folder in.
    return QFile::setPermissions(directory, kOwnerOnlyDirectory);
}

MediaSpool::MediaSpool(const QString& directory, int capacity)
    : m_directory(directory)
    , m_capacity(capacity)
{
}

QString MediaSpool::directory() const
{
    return m_directory;
}

int MediaSpool::capacity() const
{
    return m_capacity;
}

int MediaSpool::fileCount() const
{
    return countedEntries(m_directory).size();
}

bool MediaSpool::isPlainFileName(const QString& fileName)
{
    return !fileName.isEmpty() && fileName != QLatin1String(".") && fileName != QLatin1String("..")
        && !fileName.contains(QLatin1Char('/')) && !fileName.contains(QChar(0));
}

MediaSpool::WriteResult MediaSpool::write(const QByteArray& data, const QString& fileName) const
{
    const bool directoryReady = preparePrivateDirectory(m_directory);
    // The bound is judged first: a full spool drops every further capture as full, whatever its name.
    if (fileCount() >= m_capacity)
        return WriteResult::Full;
    if (!directoryReady || !isPlainFileName(fileName))
        return WriteResult::WriteFailed;
    // A crash mid-write must not leave a truncated capture that looks like a real one.
    QSaveFile file(QDir(m_directory).filePath(fileName));
    if (!file.open(QIODevice::WriteOnly))
        return WriteResult::WriteFailed;
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return WriteResult::WriteFailed;
    if (file.write(data) != data.size() || !file.commit())
        return WriteResult::WriteFailed;
    return WriteResult::Written;
}

int MediaSpool::purge() const
{
    int removed = 0;
    for (const QFileInfo& entry : countedEntries(m_directory))
        removed += QFile::remove(entry.absoluteFilePath()) ? 1 : 0;
    return removed;
}
