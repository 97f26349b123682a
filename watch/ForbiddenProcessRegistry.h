#pragma once

#include <QJsonArray>
#include <QList>
#include <QMutex>
#include <QString>

// One program the exam server forbids during an exam. The label and category come from the server
// as they are: show them as plain text only and log them only inside JSON data.
struct ForbiddenProcessEntry
{
    QString name;
    QString label;
    QString category;
};

// One forbidden program found running; process is the running name that matched.
struct ForbiddenProcessMatch
{
    QString name;
    QString label;
    QString category;
    QString process;
};

// The process-wide forbidden-process list; every read and write holds the mutex for the copy only.
struct ForbiddenProcessRegistry
{
    QMutex mutex;
    QList<ForbiddenProcessEntry> entries;
    QString version;
    bool loaded = false;
};

// The storable entries of a server list, in the server's order, and how many items were left out.
struct ForbiddenProcessList
{
    QList<ForbiddenProcessEntry> entries;
    int dropped = 0;
};

namespace ForbiddenProcessLimits {
inline constexpr int maxNameLength = 100;
inline constexpr int maxLabelLength = 100;
inline constexpr int maxVersionLength = 64;
} // namespace ForbiddenProcessLimits

// Reads the "items" array of the server's list: a non-object reads as an empty object; an item whose
// normalised name is empty or too long is dropped; labels fall back to the name and are cut.
ForbiddenProcessList parseForbiddenProcessItems(const QJsonArray& items);

// For each entry in order, the first running name (in the given order) that matches it.
QList<ForbiddenProcessMatch> matchForbiddenProcesses(
    const QList<ForbiddenProcessEntry>& entries, const QStringList& running);
