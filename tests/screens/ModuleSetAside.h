#pragma once

// Taking a module away from beside the test program and putting it back, for the tests of what the
// program does without it (header only). What goes back is the copy the build placed beside this
// program when it was linked, the one that matches the digests it carries: the module as built may
// already be a later one, built for another program.
#include <QFile>
#include <QString>

// Where the module waits while it is away: beside the program still, so that a run cut short
// leaves it to the next one.
inline QString setAsideModulePath(const QString& modulePath)
{
    return modulePath + QStringLiteral(".aside");
}

inline bool setModuleAside(const QString& modulePath)
{
    QFile::remove(setAsideModulePath(modulePath));
    return QFile::rename(modulePath, setAsideModulePath(modulePath));
}

// True once the module is beside the program. One placed there by a build since it was set aside
// is the one that matches the program now.
inline bool putModuleBack(const QString& modulePath)
{
    if (QFile::exists(modulePath)) {
        QFile::remove(setAsideModulePath(modulePath));
        return true;
    }
    return QFile::rename(setAsideModulePath(modulePath), modulePath);
}
