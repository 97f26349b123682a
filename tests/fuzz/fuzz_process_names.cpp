// A process's "comm" and "cmdline", bytes any local program chooses for itself, read by the scan
// from a prepared process tree as it reads /proc, then matched against a forbidden list made of
// the very names it found. The first input byte is the length of "comm", the rest after it is
// "cmdline".
#include "ForbiddenProcessRegistry.h"
#include "FuzzEnvironment.h"
#include "ProcessScan.h"
#include "SystemMonitor.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        FuzzEnvironment::fail("cannot write the prepared process tree");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input = FuzzEnvironment::bytes(data, size).mid(1);
    const QByteArray comm = input.left(data[0]);
    const QByteArray cmdline = input.mid(comm.size());

    static const QString root = QDir::homePath() + QStringLiteral("/scan"); // the run's private home
    static const bool prepared = QDir().mkpath(root + "/proc/4242") && QDir().mkpath(root + "/proc/self");
    if (!prepared)
        FuzzEnvironment::fail("cannot prepare the process tree");
    writeFile(root + "/proc/4242/comm", comm);
    writeFile(root + "/proc/4242/cmdline", cmdline);

    const QStringList names = ProcessScan::runningProcessNames(root + "/proc", root + "/sys/module");
    const QString fromComm = ProcessScan::nameFromComm(comm);
    const QString fromCmdline = ProcessScan::nameFromCmdline(cmdline.left(ProcessScan::cmdlineReadLimit));

    if (!fromComm.isEmpty() && !names.contains(fromComm))
        FuzzEnvironment::fail("the scan lost the comm name");
    if (!fromCmdline.isEmpty() && !names.contains(fromCmdline))
        FuzzEnvironment::fail("the scan lost the cmdline name");
    if (names.size() > 2)
        FuzzEnvironment::fail("one process gave more than two names");
    for (const QString& name : names) {
        if (name.isEmpty() || name != name.trimmed())
            FuzzEnvironment::fail("a scanned name is empty or untrimmed");
        if (name != fromComm && name != fromCmdline)
            FuzzEnvironment::fail("the scan made up a name");
    }
    if (fromCmdline.contains(QLatin1Char('/')) || fromCmdline.contains(QChar(0)))
        FuzzEnvironment::fail("a cmdline name kept a path or a NUL");

    // The server forbidding exactly what runs: every name it keeps must be found.
    QJsonArray items;
    for (const QString& name : names)
        items.append(QJsonObject { { QStringLiteral("name"), name } });
    SystemMonitor::setForbiddenProcesses(items, QStringLiteral("fuzz"));
    const QList<ForbiddenProcessMatch> matches = SystemMonitor::detectForbidden(names);
    const ForbiddenProcessList list = parseForbiddenProcessItems(items);
    for (const ForbiddenProcessEntry& entry : list.entries) {
        if (entry.name.contains(QLatin1Char('/')))
            continue; // a comm name with a slash is compared by its last part, as a path would be
        bool found = false;
        for (const ForbiddenProcessMatch& match : matches)
            found = found || match.name == entry.name;
        if (!found)
            FuzzEnvironment::fail("a forbidden name that runs was not detected");
    }
    if (matches.size() > list.entries.size())
        FuzzEnvironment::fail("more matches than forbidden entries");
    return 0;
}
