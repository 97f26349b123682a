/*
 * Reads a JSON-lines log back: records() parses each non-empty line, and events() and first() look
 * at the "evt" field of those objects.
 */
#include "LogFile.h"

#include <QFile>
#include <QJsonDocument>

namespace LogFile {

QList<QJsonObject> records(const QString& path)
{
    QList<QJsonObject> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // A line that is not a JSON object gives an empty object, so non-empty lines and records
        // still pair up one to one.
        if (!line.isEmpty())
            out.append(QJsonDocument::fromJson(line).object());
    }
    return out;
}

QStringList events(const QString& path)
{
    QStringList out;
    for (const QJsonObject& record : records(path))
        out.append(record.value(QStringLiteral("evt")).toString());
    return out;
}

QJsonObject first(const QList<QJsonObject>& records, const QString& event)
{
    for (const QJsonObject& record : records) {
        if (record.value(QStringLiteral("evt")).toString() == event)
            return record;
    }
    return {};
}

} // namespace LogFile
