#pragma once

#include "ForbiddenProcessRegistry.h"

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// Which programs run on the workstation and which of them the exam server forbids. Never
// instantiated: the scan keeps no state and the forbidden list lives in one process-wide registry.
class SystemMonitor : public QObject
{
    Q_OBJECT

public:
    // Names of running programs: each process's command name and the base name of the first word
    // of its command line, plus "v4l2loopback" while that virtual camera module is loaded.
    static QStringList runningProcessNames();

    static void setForbiddenProcesses(const QJsonArray& items, const QString& version);
    static bool isForbiddenProcessListLoaded();
    static QString forbiddenProcessListVersion();
    static int forbiddenProcessCount();

    static QList<ForbiddenProcessMatch> detectForbidden(const QStringList& running);
    static QStringList detectForbiddenProcessNames(const QStringList& running);

    static QString normalizeProcessName(QString name);
    static bool processMatches(const QString& running, const ForbiddenProcessEntry& entry);

    static ForbiddenProcessRegistry& forbiddenProcessRegistry();

    static QStringList detectRunningForbiddenProcesses();
    static bool isProcessRunning(const QString& name);
    static void logForbiddenProcesses();

private:
    SystemMonitor() = delete;
    Q_DISABLE_COPY(SystemMonitor)
};
