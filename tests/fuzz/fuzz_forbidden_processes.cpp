// The "app/forbiddenProcesses" reply, read as the server client reads it ("items" and "version" of
// an object) into the process-wide registry, then matched against a few running names.
#include "FuzzEnvironment.h"
#include "SystemMonitor.h"

#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonDocument doc = QJsonDocument::fromJson(FuzzEnvironment::bytes(data, size));
    const QJsonValue items = doc.object().value(QLatin1String("items"));
    if (!doc.isObject() || !items.isArray())
        return 0;
    SystemMonitor::setForbiddenProcesses(items.toArray(), doc.object().value(QLatin1String("version")).toString());
    static const QStringList running { QStringLiteral("obs"), QStringLiteral("Discord"),
        QStringLiteral("teamviewer.exe"), QStringLiteral("/usr/bin/anydesk"), QString() };
    SystemMonitor::detectForbidden(running);
    return 0;
}
