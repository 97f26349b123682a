/*
 * Reads the pinned hosts and the pins from the build settings on the first call, then returns
 * copies of those cached values on every call after it.
 */
#include "TlsSettings.h"

#include "PellixBuildSettings.h"

namespace TlsSettings {

QSet<QString> pinnedHosts()
{
    static const QSet<QString> hosts = [] {
        QSet<QString> out;
        for (const QString& host : PellixBuildSettings::pinnedHosts())
            out.insert(host.toLower());
        return out;
    }();
    return hosts;
}

QStringList certificatePins()
{
    static const QStringList pins = PellixBuildSettings::certificatePins();
    return pins;
}

} // namespace TlsSettings
