#pragma once

// The shared objects the test process has mapped, for the tests that check what loads when
// (header only).
#include <QFile>
#include <QString>
#include <QStringList>

// By file name, each once.
inline QStringList mappedLibraries()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int slash = line.lastIndexOf('/');
        if (slash < 0)
            continue;
        const QString name = QString::fromUtf8(line.mid(slash + 1));
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

// Those whose file name begins with one of the patterns.
inline QStringList mappedMatching(const QStringList& patterns)
{
    QStringList out;
    for (const QString& name : mappedLibraries()) {
        for (const QString& pattern : patterns) {
            if (name.startsWith(pattern))
                out.append(name);
        }
    }
    return out;
}
