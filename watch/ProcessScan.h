#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The Linux process-table scan behind SystemMonitor::runningProcessNames, with its roots as
// arguments so that it can read a prepared tree as well as the real one.
namespace ProcessScan {

inline constexpr qint64 cmdlineReadLimit = 4096;
inline const QString virtualCameraModule = QStringLiteral("v4l2loopback");

// True for a directory name that is a whole decimal number fitting in 32 bits (a process id).
bool isProcessIdEntry(const QString& entryName);

// The name a "comm" file gives: decoded, trimmed; empty when there is none.
QString nameFromComm(const QByteArray& comm);

// The name a "cmdline" file gives: the first argument, up to its first space unless the text starts
// with one, reduced to the part after its last "/", trimmed; empty when there is none.
QString nameFromCmdline(const QByteArray& cmdline);

// Each name once, in no particular order. procRoot is normally "/proc", moduleRoot "/sys/module".
QStringList runningProcessNames(const QString& procRoot, const QString& moduleRoot);

} // namespace ProcessScan
