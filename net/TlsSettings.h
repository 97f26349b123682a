#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// The pinned hosts and pins of this build. Kept in a source file of their own so that a test can
// link the same checks against another build's settings.
namespace TlsSettings {

// Host names in lower case.
QSet<QString> pinnedHosts();
QStringList certificatePins();

} // namespace TlsSettings
