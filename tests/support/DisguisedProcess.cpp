#include "DisguisedProcess.h"

#include <QProcess>

bool startDisguisedProcess(QProcess& process, const QString& commandLine)
{
    // The command line is bash's $0, never part of the script: no name can change what runs.
    process.start(
        QStringLiteral("bash"), { QStringLiteral("-c"), QStringLiteral("exec -a \"$0\" sleep 30"), commandLine });
    return process.waitForStarted();
}

void stopDisguisedProcess(QProcess& process)
{
    process.kill();
    process.waitForFinished();
}
