#pragma once

#include <QByteArray>
#include <QString>

// A bounded directory of captures whose upload failed. It keeps them on disk for the running
// attempt only; nothing reads them back.
class MediaSpool
{
public:
    enum class WriteResult { Written, Full, WriteFailed };

    static constexpr int defaultCapacity = 100;

    explicit MediaSpool(const QString& directory, int capacity = defaultCapacity);

    QString directory() const;
    int capacity() const;

    // Non-hidden regular files only; sub-directories do not count.
    int fileCount() const;
    // Creates the directory when missing; a file of the same name is replaced; files are 0600.
    WriteResult write(const QByteArray& data, const QString& fileName) const;
    // Removes every counted file; returns how many removals succeeded.
    int purge() const;

    // Creates the directory when missing and leaves it readable by its owner alone.
    static bool preparePrivateDirectory(const QString& directory);

    // A name that stays inside the spool: no separators, not "." or "..", not empty.
    static bool isPlainFileName(const QString& fileName);

private:
    QString m_directory;
    int m_capacity;
};
