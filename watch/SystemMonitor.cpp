#include "SystemMonitor.h"

#include "JsonLogger.h"

#include <QJsonObject>
#include <QMutexLocker>
#include <QRegularExpression>

ForbiddenProcessRegistry& SystemMonitor::forbiddenProcessRegistry()
{
    static ForbiddenProcessRegistry registry;
    return registry;
}

void SystemMonitor::setForbiddenProcesses(const QJsonArray& items, const QString& version)
{
    ForbiddenProcessList list = parseForbiddenProcessItems(items);
    const bool nothingUsable = list.entries.isEmpty() && list.dropped > 0;
    {
        ForbiddenProcessRegistry& registry = forbiddenProcessRegistry();
        QMutexLocker lock(&registry.mutex);
        registry.entries = std::move(list.entries);
        registry.version = version.left(ForbiddenProcessLimits::maxVersionLength);
        registry.loaded = true;
    }
    // A list in which no item survives still counts as loaded and lets every check pass: say so,
    // since it most likely means the server sent a list this client cannot read.
    if (nothingUsable) {
        JsonLogger::warn(QStringLiteral("exam"), QStringLiteral("forbiddenProcessListUnusable"),
            { { QStringLiteral("dropped"), list.dropped },
                { QStringLiteral("version"), version.left(ForbiddenProcessLimits::maxVersionLength) } });
    }
}

bool SystemMonitor::isForbiddenProcessListLoaded()
{
    ForbiddenProcessRegistry& registry = forbiddenProcessRegistry();
    QMutexLocker lock(&registry.mutex);
    return registry.loaded;
}

QString SystemMonitor::forbiddenProcessListVersion()
{
    ForbiddenProcessRegistry& registry = forbiddenProcessRegistry();
    QMutexLocker lock(&registry.mutex);
    return registry.version;
}

int SystemMonitor::forbiddenProcessCount()
{
    ForbiddenProcessRegistry& registry = forbiddenProcessRegistry();
    QMutexLocker lock(&registry.mutex);
    return static_cast<int>(registry.entries.size());
}

QList<ForbiddenProcessMatch> SystemMonitor::detectForbidden(const QStringList& running)
{
    QList<ForbiddenProcessEntry> entries;
    {
        ForbiddenProcessRegistry& registry = forbiddenProcessRegistry();
        QMutexLocker lock(&registry.mutex);
        entries = registry.entries;
    }
    return matchForbiddenProcesses(entries, running);
}

QStringList SystemMonitor::detectForbiddenProcessNames(const QStringList& running)
{
    QStringList names;
    const QList<ForbiddenProcessMatch> matches = detectForbidden(running);
    names.reserve(matches.size());
    for (const ForbiddenProcessMatch& match : matches)
        names.append(match.process);
    return names;
}

QString SystemMonitor::normalizeProcessName(QString name)
{
    name = name.trimmed();
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

bool SystemMonitor::processMatches(const QString& running, const ForbiddenProcessEntry& entry)
{
    const QString wanted = normalizeProcessName(entry.name);
    if (wanted.isEmpty())
        return false;
    const QString base = normalizeProcessName(running.mid(running.lastIndexOf(QLatin1Char('/')) + 1));
    // Entries from the registry are stored normalised already, and normalising is not idempotent
    // ("app.exe.exe", "x .exe"): the name as stored is compared as well as its normalised form.
    if (base.compare(wanted, Qt::CaseInsensitive) == 0 || base.compare(entry.name, Qt::CaseInsensitive) == 0)
        return true;
    // Whole words only: "Web Content" matches "content", "obs-studio" does not match "obs".
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    const QStringList words = base.split(whiteSpace, Qt::SkipEmptyParts);
    for (const QString& word : words) {
        if (word.compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
