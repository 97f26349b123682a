// Version gate and forbidden-process list.
#include "NetworkManager.h"

#include "ForbiddenProcessReply.h"
#include "JsonLogger.h"
#include "SystemMonitor.h"
#include "VersionGate.h"

#include <QNetworkReply>

namespace {

const QString kComponent = QStringLiteral("net");

} // namespace

// Every path out of this request emits appVersionChecked exactly once. An unparsable body or a
// failed request yields Unknown with an empty message and URL, so a listener never waits for a
// verdict that does not come.
void NetworkManager::checkAppVersion()
{
    RequestContext request
        = newRequest(QStringLiteral("app/version"), QStringLiteral("GET"), sessionCorrelationId(), false, false);
    // The platform header is set on the raw request before send().
    request.request.setRawHeader("X-Client-Platform", "linux");
    request.onSuccess = [this](QNetworkReply* reply) {
        const VersionGate::Reply parsed = VersionGate::parse(bodyOf(reply));
        if (!parsed.readable) {
            JsonLogger::warn(kComponent, QStringLiteral("appVersionUnparsable"), {}, QString());
            emit appVersionChecked(Unknown, QString(), QString());
            return;
        }
        // A rejected download URL is only logged with its scheme. The verdict is still emitted
        // below, carrying parsed.downloadUrl.kept, which may then be empty.
        if (parsed.downloadUrl.rejected) {
            JsonLogger::warn(kComponent, QStringLiteral("appVersionUrlRejected"),
                { { QStringLiteral("scheme"), parsed.downloadUrl.rejectedScheme } }, QString());
        }
        JsonLogger::info(kComponent, QStringLiteral("appVersionChecked"),
            { { QStringLiteral("status"), parsed.status },
                { QStringLiteral("hasUrl"), !parsed.downloadUrl.kept.isEmpty() } },
            QString());
        emit appVersionChecked(parsed.verdict, parsed.message, parsed.downloadUrl.kept);
    };
    request.onError = [this](QNetworkReply* reply) {
        // The error text is read only when hasReplyIn says there is a reply to read; otherwise
        // "unknown" is logged.
        const QString error = hasReplyIn(reply) ? errorTextOf(reply) : QStringLiteral("unknown");
        JsonLogger::warn(
            kComponent, QStringLiteral("appVersionCheckFailed"), { { QStringLiteral("error"), error } }, QString());
        emit appVersionChecked(Unknown, QString(), QString());
    };
    send(request);
}

// Requires a session token: without one the failure signal fires at once and no request is made.
void NetworkManager::fetchForbiddenProcesses()
{
    if (m_authToken.isEmpty()) {
        emit forbiddenProcessesFailed(QStringLiteral("Non authentifié"));
        return;
    }
    // A call while a fetch is outstanding returns without any signal; the listener hears from the
    // first fetch only.
    if (m_forbiddenFetchInFlight)
        return;
    m_forbiddenFetchInFlight = true;

    RequestContext request = newRequest(
        QStringLiteral("app/forbiddenProcesses"), QStringLiteral("GET"), sessionCorrelationId(), true, false);
    request.request.setRawHeader("X-Client-Platform", "linux");
    request.onSuccess = [this](QNetworkReply* reply) {
        // The in-flight flag is cleared first in both callbacks, so a slot reacting to the signals
        // below can start a new fetch.
        m_forbiddenFetchInFlight = false;
        const ForbiddenProcessReply::Parsed parsed = ForbiddenProcessReply::parse(bodyOf(reply));
        if (!parsed.readable) {
            JsonLogger::warn(kComponent, QStringLiteral("forbiddenProcessesUnparsable"), {}, QString());
            emit forbiddenProcessesFailed(QStringLiteral("Réponse illisible"));
            return;
        }
        // The registry warns on its own when not one item of the list is usable.
        SystemMonitor::setForbiddenProcesses(parsed.items, parsed.version);
        JsonLogger::info(kComponent, QStringLiteral("forbiddenProcessesLoaded"),
            { { QStringLiteral("version"), SystemMonitor::forbiddenProcessListVersion() },
                { QStringLiteral("count"), SystemMonitor::forbiddenProcessCount() } },
            QString());
        emit forbiddenProcessesReady();
    };
    // The log records whether an earlier list is loaded; nothing on this path clears it.
    request.onError = [this](QNetworkReply* reply) {
        m_forbiddenFetchInFlight = false;
        const QString error = hasReplyIn(reply) ? errorTextOf(reply) : QStringLiteral("unknown");
        JsonLogger::warn(kComponent, QStringLiteral("forbiddenProcessesFetchFailed"),
            { { QStringLiteral("error"), error },
                { QStringLiteral("keptPrevious"), SystemMonitor::isForbiddenProcessListLoaded() } },
            QString());
        emit forbiddenProcessesFailed(error);
    };
    send(request);
}
