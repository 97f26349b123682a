#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>

// How a reply of "app/forbiddenProcesses" reads before the registry takes its items.
namespace ForbiddenProcessReply {

struct Parsed
{
    // False unless the body is a JSON object whose "items" is an array.
    bool readable = false;
    QJsonArray items;
    // "version" when it is text, else empty.
    QString version;
};

Parsed parse(const QByteArray& body);

} // namespace ForbiddenProcessReply
