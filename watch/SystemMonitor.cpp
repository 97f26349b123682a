#include "SystemMonitor.h"

#include "JsonLogger.h"

#include <QJsonObject>
#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>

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
    // Entries from the registry are stored normalised already, and normalising is not idempotent
    // ("app.exe.exe" is stored as "app.exe", ".exe.exe" as ".exe", which normalises to nothing):
    // the name as stored is compared as well as its normalised form.
    const QString normalised = normalizeProcessName(entry.name);
    const auto wanted = [&normalised, &entry](const QString& word) {
        return (!normalised.isEmpty() && word.compare(normalised, Qt::CaseInsensitive) == 0)
            || (!entry.name.isEmpty() && word.compare(entry.name, Qt::CaseInsensitive) == 0);
    };
    const QString program = running.mid(running.lastIndexOf(QLatin1Char('/')) + 1).trimmed();
    const QString base = normalizeProcessName(program);
    if (wanted(program) || wanted(base))
        return true;
    // Whole words only: "Web Content" matches "content", "obs-studio" does not match "obs".
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    const QStringList words = base.split(whiteSpace, Qt::SkipEmptyParts);
    return std::any_of(words.cbegin(), words.cend(), wanted);
}
