#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// Reading a JSON-lines log file back, for tests that check what a program (or the logger) wrote.
namespace LogFile {

// Every record of the file, in order; an unreadable file gives none.
QList<QJsonObject> records(const QString& path);
// The "evt" of every record, in order.
QStringList events(const QString& path);
// The first record with this event name; an empty object when there is none.
QJsonObject first(const QList<QJsonObject>& records, const QString& event);

} // namespace LogFile
