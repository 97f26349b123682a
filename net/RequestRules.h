#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

// Rules of the exam-server client that need no Qt objects, kept apart so they can be checked with
// tables.
namespace RequestRules {

// The request URL for an endpoint: on a base holding "index.php" the endpoint travels in the
// "endpoint" query item (path left as it is); on any other base it is appended as a path.
QString endpointUrlText(const QString& baseUrl, const QString& endpoint);

// True for "localhost" and for loopback addresses (127.0.0.0/8, ::1).
bool isLoopbackHost(const QString& host);

// The password and the bearer token never travel in clear: only https, or any scheme to a
// loopback host (development servers and tests).
bool isAllowedServerUrl(const QUrl& url);

// Network errors after which a failed submission is worth keeping for a later replay.
bool isOfflineQueueableError(int networkError);

// What a failed submission leaves for the offline queue: its final body plus "examId" from the
// "qcm/<id>/submit" endpoint; nothing when the body is not a JSON object.
std::optional<QJsonObject> offlineSubmissionPayload(const QString& endpoint, const QByteArray& body);

} // namespace RequestRules
