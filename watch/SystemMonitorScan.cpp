/*
 * Runs the live scan over the real /proc and /sys/module trees and feeds the result to the
 * matching and logging helpers. Each call scans again.
 */
#include "SystemMonitor.h"

#include "JsonLogger.h"
#include "ProcessScan.h"
#include "ProctoringEventNames.h"

#include <QJsonObject>

QStringList SystemMonitor::runningProcessNames()
{
    return ProcessScan::runningProcessNames(QStringLiteral("/proc"), QStringLiteral("/sys/module"));
}

QStringList SystemMonitor::detectRunningForbiddenProcesses()
{
    return detectForbiddenProcessNames(runningProcessNames());
}

bool SystemMonitor::isProcessRunning(const QString& name)
{
    const QStringList running = runningProcessNames();
    for (const QString& candidate : running) {
        // A substring test, unlike processMatches: "obs" is found in "obs-studio".
        if (candidate.contains(name, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void SystemMonitor::logForbiddenProcesses()
{
    const QStringList detected = detectRunningForbiddenProcesses();
    // One security event per matched entry, so a process matching two entries is logged twice.
    for (const QString& process : detected)
        JsonLogger::security(
            ProctoringEventNames::forbiddenProcessDetected, { { QStringLiteral("process"), process } });
}
