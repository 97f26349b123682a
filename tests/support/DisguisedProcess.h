#pragma once

#include <QString>

class QProcess;

// A real child process whose command line reads as `commandLine` (one argument, spaces and all)
// while its command name stays "sleep": what a renamed program looks like to a process scan.
// False when the child did not start.
bool startDisguisedProcess(QProcess& process, const QString& commandLine);

// Kills the child and waits until it is gone, so that a later scan no longer sees it.
void stopDisguisedProcess(QProcess& process);
