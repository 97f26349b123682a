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

// How a submission that was not accepted ended, for what becomes of its answers.
enum class SubmissionFailure {
    // The server answered with a verdict on the answers (a 4xx other than 401, 408 and 429, or a
    // readable 2xx without "success": true): reported, never sent again.
    Refused,
    // Anything else: the network, a time-out, 5xx, 408, 429, 401, a redirect not followed, a TLS
    // handshake or pin failure, a proxy or protocol failure, a reply over the size cap. The
    // answers stay in the offline queue for the replay.
    NoVerdict,
};

// `readable2xx` tells whether a 2xx reply's body was a JSON object; a proxy's page is no verdict.
SubmissionFailure classifySubmissionFailure(int networkError, int httpStatus, bool readable2xx = true);

// The account an offline entry belongs to: the sign-in e-mail, trimmed and in lower case.
QString accountKey(const QString& email);

// What a failed submission leaves for the offline queue: its final body plus "examId" from the
// "qcm/<id>/submit" endpoint; nothing when the body is not a JSON object.
std::optional<QJsonObject> offlineSubmissionPayload(const QString& endpoint, const QByteArray& body);

} // namespace RequestRules
