#include "ProcessScan.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace ProcessScan {

namespace {

    bool isProcessIdBytes(const char* name, qsizetype length)
    {
        if (length <= 0)
            return false;
        qint64 value = 0;
        for (qsizetype i = 0; i < length; ++i) {
            const char c = name[i];
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
            if (value > INT_MAX)
                return false;
        }
        return true;
    }

    // One open and a few reads per file, relative to the open process directory: the scan runs on
    // the GUI thread of a running exam, where every status call per process adds up. A file that
    // does not open belongs to a process that ended during the scan, to another user, or to an entry
    // that is no process directory at all: it is skipped. limit 0 reads the whole file.
    bool readProcFile(int dirFd, const QByteArray& relativePath, qint64 limit, QByteArray* out)
    {
        const int fd = ::openat(dirFd, relativePath.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            return false;
        out->clear();
        char chunk[4096];
        for (;;) {
            qint64 room = qint64(sizeof chunk);
            if (limit > 0)
                room = qMin(room, limit - out->size());
            if (room <= 0)
                break;
            const ssize_t got = ::read(fd, chunk, size_t(room));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            out->append(chunk, qsizetype(got));
        }
        ::close(fd);
        return true;
    }

} // namespace

bool isProcessIdEntry(const QString& entryName)
{
    const QByteArray latin = entryName.toLatin1();
    // toLatin1 turns anything outside Latin-1 into '?', which is no digit.
    return isProcessIdBytes(latin.constData(), latin.size());
}

QString nameFromComm(const QByteArray& comm)
{
    return QString::fromUtf8(comm).trimmed();
}

QString nameFromCmdline(const QByteArray& cmdline)
{
    QByteArray first = cmdline;
    const qsizetype nul = first.indexOf('\0');
    if (nul >= 0)
        first.truncate(nul);
    // Programs that rewrite their argv into one string ("/opt/tool/bin/recorder --flag") keep the
    // program in the first word.
    const qsizetype space = first.indexOf(' ');
    if (space > 0)
        first.truncate(space);
    const QString text = QString::fromUtf8(first);
    return text.mid(text.lastIndexOf(QLatin1Char('/')) + 1).trimmed();
}

QStringList runningProcessNames(const QString& procRoot, const QString& moduleRoot)
{
    QSet<QString> names;
    DIR* dir = ::opendir(QFile::encodeName(procRoot).constData());
    if (dir) {
        const int dirFd = ::dirfd(dir);
        QByteArray bytes;
        QByteArray path;
        // Only the numeric directory name goes into the paths read below; nothing a process chose
        // for its own name ever does.
        while (const dirent* entry = ::readdir(dir)) {
            const qsizetype length = qsizetype(::strlen(entry->d_name));
            if (!isProcessIdBytes(entry->d_name, length))
                continue;
            path.truncate(0);
            path.append(entry->d_name, length);
            path.append("/comm");
            if (readProcFile(dirFd, path, 0, &bytes)) {
                const QString name = nameFromComm(bytes);
                if (!name.isEmpty())
                    names.insert(name);
            }
            path.truncate(length);
            path.append("/cmdline");
            if (readProcFile(dirFd, path, cmdlineReadLimit, &bytes) && !bytes.isEmpty()) {
                const QString name = nameFromCmdline(bytes);
                if (!name.isEmpty())
                    names.insert(name);
            }
        }
        ::closedir(dir);
    }
    if (QFileInfo::exists(moduleRoot + QLatin1Char('/') + virtualCameraModule))
        names.insert(virtualCameraModule);
    return QStringList(names.cbegin(), names.cend());
}

} // namespace ProcessScan
