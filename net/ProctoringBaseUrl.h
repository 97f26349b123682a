#pragma once

#include <QString>
#include <QUrl>

// Where proctoring requests go. Captures and signed events must never travel in clear text to a
// remote host, so plain http is tolerated for the loopback names alone.
namespace ProctoringBaseUrl {

struct Resolution
{
    QString url; // empty when nothing is configured or the candidate was refused
    bool rejected = false;
    QString candidate; // the trimmed text that was examined (what a refusal reports)
};

// The first non-empty of: explicit base, configured proctoring base, exam server URL.
QString pickCandidate(const QString& explicitBase, const QString& configuredProctoring, const QString& serverUrl);

// Applies the host and scheme rules to one candidate. `ownHost` is the proctoring service's own
// host (lower case); it gets a trailing "/" and no "index.php", and only over https.
Resolution resolve(const QString& candidate, const QString& ownHost);

// "index.php" stays; otherwise "/" (unless present) and "index.php" are appended.
QString applyIndexRule(const QString& text);

// The resolved base with `endpoint` appended as further path segments; scheme, host, port and
// query of the base stay.
QUrl endpointUrl(const QString& resolvedBase, const QString& endpoint);

} // namespace ProctoringBaseUrl
