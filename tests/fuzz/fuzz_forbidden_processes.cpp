// The "app/forbiddenProcesses" reply, read as the server client reads it, into the process-wide
// registry, then matched against a few running names: what the registry holds is what the list's
// reader kept, and every match belongs to a held entry and a running name.
#include "ForbiddenProcessReply.h"
#include "FuzzEnvironment.h"
#include "SystemMonitor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ForbiddenProcessReply::Parsed reply = ForbiddenProcessReply::parse(FuzzEnvironment::bytes(data, size));
    if (!reply.readable)
        return 0;
    SystemMonitor::setForbiddenProcesses(reply.items, reply.version);
    const ForbiddenProcessList list = parseForbiddenProcessItems(reply.items);
    if (SystemMonitor::forbiddenProcessCount() != list.entries.size()
        || list.entries.size() + list.dropped != reply.items.size())
        FuzzEnvironment::fail("the registry does not hold what the list's reader kept");
    if (SystemMonitor::forbiddenProcessListVersion() != reply.version.left(ForbiddenProcessLimits::maxVersionLength))
        FuzzEnvironment::fail("the registry holds another version");
    for (const ForbiddenProcessEntry& entry : list.entries) {
        if (entry.name.isEmpty() || entry.name.size() > ForbiddenProcessLimits::maxNameLength || entry.label.isEmpty()
            || entry.label.size() > ForbiddenProcessLimits::maxLabelLength)
            FuzzEnvironment::fail("an entry outside the limits was kept");
    }

    static const QStringList running { QStringLiteral("obs"), QStringLiteral("Discord"),
        QStringLiteral("teamviewer.exe"), QStringLiteral("/usr/bin/anydesk"), QStringLiteral("Web Content"),
        QString() };
    const QList<ForbiddenProcessMatch> matches = SystemMonitor::detectForbidden(running);
    if (matches.size() > list.entries.size())
        FuzzEnvironment::fail("more matches than entries");
    for (const ForbiddenProcessMatch& match : matches) {
        if (!running.contains(match.process))
            FuzzEnvironment::fail("a match names a process that does not run");
    }
    return 0;
}
