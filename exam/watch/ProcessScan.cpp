#include "ProcessScan.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace ProcessScan {

bool isProcessIdEntry(const QString& entryName)
{
    if (entryName.isEmpty())
        return false;
    for (const QChar c : entryName) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    bool ok = false;
    entryName.toInt(&ok, 10);
    return ok;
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

namespace {

    // Unreadable files belong to processes that ended during the scan or to other users: skip them.
    bool readProcFile(const QString& path, qint64 limit, QByteArray* out)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return false;
        *out = limit > 0 ? file.read(limit) : file.readAll();
        return true;
    }

} // namespace

QStringList runningProcessNames(const QString& procRoot, const QString& moduleRoot)
{
    QSet<QString> names;
    QByteArray bytes;
    // Only the numeric directory name goes into the paths read below; nothing a process chose
    // for its own name ever does.
    QDirIterator it(procRoot, QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString entry = it.fileName();
        if (!isProcessIdEntry(entry))
            continue;
        const QString dir = procRoot + QLatin1Char('/') + entry;
        if (readProcFile(dir + QLatin1String("/comm"), 0, &bytes)) {
            const QString name = nameFromComm(bytes);
            if (!name.isEmpty())
                names.insert(name);
        }
        if (readProcFile(dir + QLatin1String("/cmdline"), cmdlineReadLimit, &bytes) && !bytes.isEmpty()) {
            const QString name = nameFromCmdline(bytes);
            if (!name.isEmpty())
                names.insert(name);
        }
    }
    if (QFileInfo::exists(moduleRoot + QLatin1Char('/') + virtualCameraModule))
        names.insert(virtualCameraModule);
    return QStringList(names.cbegin(), names.cend());
}

} // namespace ProcessScan
