#pragma once

#include "NetworkManager.h"

#include <QByteArray>
#include <QString>

// How a reply of "app/version" reads: the verdict, the server's message and a download link that
// is safe to hand to the desktop's URL opener.
namespace VersionGate {

// Exact, case-sensitive: "supported", "deprecated", "obsolete"; anything else is Unknown.
NetworkManager::VersionVerdict verdictFromStatus(const QString& status);

struct DownloadUrl
{
    QString kept;
    // Set when a non-empty text was refused; the scheme as the URL parser read it (maybe empty).
    bool rejected = false;
    QString rejectedScheme;
};

// Only a valid https URL with a host is kept; the scheme is compared after the parser lower-cased it.
DownloadUrl checkDownloadUrl(const QString& text);

struct Reply
{
    bool readable = false;
    QString status;
    NetworkManager::VersionVerdict verdict = NetworkManager::Unknown;
    QString message;
    DownloadUrl downloadUrl;
};

// A body that is not a JSON object is unreadable; missing or non-text members read as empty.
Reply parse(const QByteArray& body);

} // namespace VersionGate
