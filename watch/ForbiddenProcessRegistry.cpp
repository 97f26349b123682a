/*
 * Turns the server's item array into normalised entries, and checks those entries against running
 * process names. Neither function touches the shared registry.
 */
#include "ForbiddenProcessRegistry.h"

#include "SystemMonitor.h"

#include <QJsonObject>
#include <QJsonValue>

ForbiddenProcessList parseForbiddenProcessItems(const QJsonArray& items)
{
    ForbiddenProcessList list;
    list.entries.reserve(items.size());
    for (const QJsonValue& item : items) {
        const QJsonObject object = item.toObject();
        ForbiddenProcessEntry entry;
        entry.name = SystemMonitor::normalizeProcessName(object.value(QLatin1String("name")).toString());
        // The length limit applies after normalisation: " app.exe " is kept as "app", three
        // characters.
        if (entry.name.isEmpty() || entry.name.size() > ForbiddenProcessLimits::maxNameLength) {
            ++list.dropped;
            continue;
        }
        entry.label = object.value(QLatin1String("label")).toString().trimmed();
        // The label is trimmed, falls back to the name and is then cut to the limit; the category
        // is kept untrimmed and uncut.
        if (entry.label.isEmpty())
            entry.label = entry.name;
        entry.label.truncate(ForbiddenProcessLimits::maxLabelLength);
        entry.category = object.value(QLatin1String("category")).toString();
        list.entries.append(entry);
    }
    return list;
}

QList<ForbiddenProcessMatch> matchForbiddenProcesses(
    const QList<ForbiddenProcessEntry>& entries, const QStringList& running)
{
    QList<ForbiddenProcessMatch> matches;
    for (const ForbiddenProcessEntry& entry : entries) {
        for (const QString& name : running) {
            if (SystemMonitor::processMatches(name, entry)) {
                matches.append({ entry.name, entry.label, entry.category, name });
                // Each entry yields at most one match; a running name can still match several
                // entries.
                break;
            }
        }
    }
    return matches;
}
