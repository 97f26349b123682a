// Sending, reply classification, retries with back-off, and the interceptor path.
#include "NetworkManager.h"

#include "JsonLogger.h"
#include "PellixBuildSettings.h"
#include "RequestRules.h"
#include "RetryTimer.h"
#include "TransferWatch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// Component tag passed to each JsonLogger call in this file.
const QString kComponent = QStringLiteral("net");

void mergeInto(QJsonObject& data, const QJsonObject& extra)
{
    // insert() overwrites, so a key in logContext replaces the same key already set in the log
    // entry, such as "attempt".
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        data.insert(it.key(), it.value());
}

bool isSuccessfulReply(int networkError, int httpStatus)
{
    // Both conditions are needed: a 200 whose transfer the watch timed out has a non-zero error
    // from networkErrorOf() and fails, while 204 with no error succeeds.
    return networkError == 0 && httpStatus >= 200 && httpStatus <= 299;
}

// What the retry decision needs of a failed attempt; a null header means none was sent.
RetryInput retryInputFor(
    const NetworkManager::RequestContext& request, int networkError, int httpStatus, const QByteArray* retryAfter)
{
    RetryInput input;
    input.attempt = request.attempt;
    input.networkError = networkError;
    input.httpStatus = httpStatus;
    input.cumulativeDelayMs = request.cumulativeDelayMs;
    // When the header is absent, retryAfterSeconds keeps its default. A header that is present but
    // empty is still parsed.
    if (retryAfter)
        input.retryAfterSeconds = parseRetryAfterSeconds(*retryAfter);
    return input;
}

// The record of the next attempt: its number, the latency it may report, the delay spent so far,
// and a body the factory builds again.
NetworkManager::RequestContext nextAttempt(
    const NetworkManager::RequestContext& request, const RetryDecision& decision, qint64 latencyMs)
{
    // The copy keeps the callbacks, correlation id and offlineReplayTag, so each retry of a
    // replayed submission still reports under that replay's tag.
    NetworkManager::RequestContext next = request;
    next.attempt = request.attempt + 1;
    next.lastLatencyMs = latencyMs;
    next.cumulativeDelayMs = decision.newTotalMs;
    // With a factory the body is cleared, so send() rebuilds it for the new attempt number and
    // latency; without one the same body is sent again.
    if (next.bodyFactory)
        next.body.clear();
    return next;
}

} // namespace

// In order: correlation id, replay tag, body, headers, URL check, interceptor, then the real
// network.
void NetworkManager::send(NetworkManager::RequestContext request)
{
    if (request.correlationId.isEmpty())
        request.correlationId = sessionCorrelationId();
    // The tag goes to the first /submit request sent while advanceReplay() has one pending and is
    // cleared here. advanceReplay() then sees it consumed, which tells it the submission reached
    // this layer.
    if (m_issuingReplayTag != 0 && request.endpoint.endsWith(QLatin1String("/submit"))) {
        request.offlineReplayTag = m_issuingReplayTag;
        m_issuingReplayTag = 0;
    }
    // A body is built only when empty, that is on a first attempt with a factory or on a retry
    // from nextAttempt().
    if (request.body.isEmpty() && request.bodyFactory)
        request.body = request.bodyFactory(request.attempt, request.lastLatencyMs);
    request.request.setRawHeader("X-Correlation-Id", request.correlationId.toUtf8());
    request.request.setRawHeader("X-Client-Version", PellixBuildSettings::applicationVersion().toUtf8());
    // An Authorization header already on the request is kept and not replaced.
    if (!m_authToken.isEmpty() && !request.request.rawHeaderList().contains(QByteArrayLiteral("Authorization")))
        request.request.setRawHeader("Authorization", "Bearer " + m_authToken.toUtf8());

    // Never put the password or the bearer token on a clear-text link to a remote host.
    const QUrl url = request.request.url();
    // A refused request goes through onError, the same as a network failure.
    if (!RequestRules::isAllowedServerUrl(url)) {
        JsonLogger::error(kComponent, QStringLiteral("insecureServerUrlRefused"),
            { { QStringLiteral("endpoint"), request.endpoint }, { QStringLiteral("scheme"), url.scheme() },
                { QStringLiteral("host"), url.host() },
                { QStringLiteral("reason"), QStringLiteral("https_required") } },
            request.correlationId);
        // Delivered like any other outcome, after the endpoint has returned to its caller.
        QTimer::singleShot(0, this, [this, request] { refuseInsecureRequest(request); });
        // Returns before the interceptor, so a refused URL is never simulated either.
        return;
    }

    if (m_interceptor) {
        InterceptedResponse response;
        // The interceptor may decline by returning false, and the request then goes to the
        // network.
        if (m_interceptor->intercept(request, request.method, request.attempt, response)) {
            sendIntercepted(request, response);
            return;
        }
    }

    // Only POST carries the body; any other method is sent as GET.
    QNetworkReply* reply = request.method == QLatin1String("POST")
        ? m_accessManager->post(request.request, request.body)
        : m_accessManager->get(request.request);
    // The elapsed timer is keyed on the reply, and handleReply() removes its entry.
    m_replyTimers[reply].start();
    // A per-request timeout can only shorten the manager's: 10000 against 30000 gives 10000, and 0
    // or less falls back to the manager value.
    const int timeoutMs = request.transferTimeoutMs > 0 ? std::min(request.transferTimeoutMs, m_transferTimeoutMs)
                                                        : m_transferTimeoutMs;
    watchTransfer(reply, timeoutMs, { request.body.size(), m_transferDeadlineFloorMs, m_transferDeadlineRate });

    QJsonObject data { { QStringLiteral("endpoint"), request.endpoint }, { QStringLiteral("method"), request.method },
        { QStringLiteral("attempt"), request.attempt } };
    mergeInto(data, request.logContext);
    JsonLogger::debug(kComponent, QStringLiteral("requestSent"), data, request.correlationId);

    // With the reply as context the connection goes away with the reply. The request is copied
    // into the lambda, so the caller's object need not outlive the call.
    connect(
        reply, &QNetworkReply::finished, reply, [this, reply, request] { handleReply(reply, request); },
        Qt::DirectConnection);
}

void NetworkManager::watchTransfer(QNetworkReply* reply, int timeoutMs, const TransferWatch::Deadline& deadline)
{
    // The reply-size cap kMaxReplyBytes is applied to every watched reply.
    TransferWatch::watch(reply, timeoutMs, kMaxReplyBytes, deadline);
}

void NetworkManager::handleReply(QNetworkReply* reply, NetworkManager::RequestContext request)
{
    // Stays -1 when no timer entry is found for this reply.
    qint64 latency = -1;
    const auto timer = m_replyTimers.constFind(reply);
    if (timer != m_replyTimers.constEnd()) {
        latency = timer->elapsed();
        m_replyTimers.erase(timer);
    }
    // Stored on the reply so that callbacks can read the latency.
    reply->setProperty("latencyMs", latency);

    // With no HTTP status, as on a pure network failure, toInt() gives 0, which is never a
    // success.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // networkErrorOf() reports the watch's timeout and size limit even when reply->error() alone
    // does not.
    const int error = networkErrorOf(reply);
    const bool success = isSuccessfulReply(error, status);

    QJsonObject base { { QStringLiteral("endpoint"), request.endpoint }, { QStringLiteral("method"), request.method },
        { QStringLiteral("latencyMs"), latency }, { QStringLiteral("httpCode"), status },
        { QStringLiteral("attempt"), request.attempt } };
    mergeInto(base, request.logContext);

    if (success) {
        base.insert(QStringLiteral("status"), QStringLiteral("ok"));
        JsonLogger::info(kComponent, QStringLiteral("responseReceived"), base, request.correlationId);
        runCallback(request, request.onSuccess, reply);
        reply->deleteLater();
        return;
    }

    // Only logged: whether to retry is still left to decideRetry.
    if (TransferWatch::tooLarge(reply)) {
        JsonLogger::warn(kComponent, QStringLiteral("replyTooLarge"),
            { { QStringLiteral("endpoint"), request.endpoint }, { QStringLiteral("limitBytes"), kMaxReplyBytes } },
            request.correlationId);
    }

    // rawHeader() is empty when the header is missing, so hasRawHeader() separates an absent
    // header from an empty one.
    const QByteArray retryAfter = reply->rawHeader("Retry-After");
    const RetryInput input
        = retryInputFor(request, error, status, reply->hasRawHeader("Retry-After") ? &retryAfter : nullptr);
    const RetryDecision decision = retryDecisionFor(request, input);
    const QString errorText = errorTextOf(reply);

    if (decision.retry) {
        QJsonObject data { { QStringLiteral("endpoint"), request.endpoint },
            { QStringLiteral("method"), request.method }, { QStringLiteral("attempt"), request.attempt + 1 },
            { QStringLiteral("delayMs"), decision.delayMs }, { QStringLiteral("networkError"), errorText } };
        // The status is added only for HTTP errors: 503 is added, 0 is not.
        if (status > 399)
            data.insert(QStringLiteral("httpCode"), status);
        data.insert(QStringLiteral("cumulativeDelayMs"), decision.newTotalMs);
        mergeInto(data, request.logContext);
        JsonLogger::warn(kComponent, QStringLiteral("retryScheduled"), data, request.correlationId);

        // The failed attempt's latency goes to the body factory of the next one.
        scheduleRetry(static_cast<int>(decision.delayMs), nextAttempt(request, decision, latency));
        // Each attempt gets a new reply; this one is freed once control returns to the event loop.
        reply->deleteLater();
        return;
    }

    base.insert(QStringLiteral("status"), QStringLiteral("error"));
    base.insert(QStringLiteral("networkError"), errorText);
    // For example, attempt 3 is logged as 2 retries.
    if (request.attempt > 1)
        base.insert(QStringLiteral("retries"), request.attempt - 1);
    JsonLogger::error(kComponent, QStringLiteral("responseReceived"), base, request.correlationId);
    JsonLogger::error(kComponent, QStringLiteral("retryGiveUp"),
        { { QStringLiteral("endpoint"), request.endpoint }, { QStringLiteral("attempts"), request.attempt },
            { QStringLiteral("networkError"), errorText }, { QStringLiteral("httpCode"), status } },
        request.correlationId);
    // onError reads this reply before it is scheduled for deletion.
    runCallback(request, request.onError, reply);
    reply->deleteLater();
}

// Mirrors handleReply() with a null reply; the callbacks read status, body and headers through
// m_currentIntercepted.
void NetworkManager::sendIntercepted(NetworkManager::RequestContext request, const InterceptedResponse& response)
{
    QJsonObject sent { { QStringLiteral("endpoint"), request.endpoint }, { QStringLiteral("method"), request.method },
        { QStringLiteral("attempt"), request.attempt }, { QStringLiteral("simulated"), true } };
    mergeInto(sent, request.logContext);
    JsonLogger::debug(kComponent, QStringLiteral("requestSent"), sent, request.correlationId);

    QJsonObject base { { QStringLiteral("endpoint"), request.endpoint }, { QStringLiteral("method"), request.method },
        { QStringLiteral("latencyMs"), 0 }, { QStringLiteral("httpCode"), response.httpStatus },
        { QStringLiteral("attempt"), request.attempt }, { QStringLiteral("simulated"), true } };
    mergeInto(base, request.logContext);

    const bool success = isSuccessfulReply(response.networkError, response.httpStatus);
    // Points m_currentIntercepted at this response for the callback's duration and then restores
    // the previous value, so a nested interception inside the callback reads its own response.
    const auto withResponse = [this, &response, &request](const std::function<void(QNetworkReply*)>& callback) {
        if (!callback)
            return;
        const InterceptedResponse* previous = m_currentIntercepted;
        m_currentIntercepted = &response;
        runCallback(request, callback, nullptr);
        m_currentIntercepted = previous;
    };

    if (success) {
        base.insert(QStringLiteral("status"), QStringLiteral("ok"));
        JsonLogger::info(kComponent, QStringLiteral("responseReceived"), base, request.correlationId);
        withResponse(request.onSuccess);
        return;
    }

    // Read here too: only an interceptor can produce a 429 without a network error, so this is
    // the one place where the rule can be exercised.
    const auto retryAfter = response.headers.constFind(QByteArrayLiteral("Retry-After"));
    // Looked up with exact case, unlike headerOf(), which ignores case.
    const RetryInput input = retryInputFor(request, response.networkError, response.httpStatus,
        retryAfter != response.headers.constEnd() ? &retryAfter.value() : nullptr);
    const RetryDecision decision = retryDecisionFor(request, input);

    if (decision.retry) {
        QJsonObject data { { QStringLiteral("endpoint"), request.endpoint },
            { QStringLiteral("method"), request.method }, { QStringLiteral("attempt"), request.attempt + 1 },
            { QStringLiteral("delayMs"), decision.delayMs }, { QStringLiteral("simulated"), true },
            { QStringLiteral("cumulativeDelayMs"), decision.newTotalMs } };
        if (response.httpStatus > 399)
            data.insert(QStringLiteral("httpCode"), response.httpStatus);
        JsonLogger::warn(kComponent, QStringLiteral("retryScheduled"), data, request.correlationId);
        // Sent at once: the delay is only logged, but the cumulative delay still grows toward the
        // budget, and the latency reported to the body factory is 0.
        send(nextAttempt(request, decision, 0));
        return;
    }

    base.insert(QStringLiteral("status"), QStringLiteral("error"));
    if (request.attempt > 1)
        base.insert(QStringLiteral("retries"), request.attempt - 1);
    JsonLogger::error(kComponent, QStringLiteral("responseReceived"), base, request.correlationId);
    JsonLogger::error(kComponent, QStringLiteral("retryGiveUp"),
        { { QStringLiteral("endpoint"), request.endpoint }, { QStringLiteral("attempts"), request.attempt },
            { QStringLiteral("httpCode"), response.httpStatus }, { QStringLiteral("simulated"), true } },
        request.correlationId);
    withResponse(request.onError);
}

RetryDecision NetworkManager::retryDecisionFor(
    const NetworkManager::RequestContext& request, const RetryInput& input) const
{
    RetryPolicy policy = m_retryPolicy;
    // A per-request value above 0 overrides the policy: startExamSession() sets 1, and 0 keeps the
    // manager's policy.
    if (request.maxAttempts > 0)
        policy.maxAttempts = request.maxAttempts;
    return decideRetry(policy, m_rateLimitBaseDelayMs, m_retryBudgetMs, input);
}

void NetworkManager::scheduleRetry(int delayMs, NetworkManager::RequestContext next)
{
    auto fire = [this, next] { send(next); };
    // An injected RetryTimer schedules the retry when present. Otherwise singleShot with this as
    // context, which drops the retry if the manager is destroyed first.
    if (m_retryTimer)
        m_retryTimer->schedule(delayMs, this, fire);
    else
        QTimer::singleShot(delayMs, this, fire);
}

void NetworkManager::runCallback(const NetworkManager::RequestContext& request,
    const std::function<void(QNetworkReply*)>& callback, QNetworkReply* reply)
{
    if (!callback)
        return;
    // Saved and restored so that a callback run inside another keeps the outer tag afterwards;
    // onQcmSubmitted() compares this tag with the one it awaits.
    const quint64 previous = m_callbackReplayTag;
    m_callbackReplayTag = request.offlineReplayTag;
    callback(reply);
    m_callbackReplayTag = previous;
}

void NetworkManager::refuseInsecureRequest(const NetworkManager::RequestContext& request)
{
    // A nested event loop inside an intercepted callback can run this refusal: its callback must
    // not read that other request's response as its own.
    // A submission's answers wait in the queue, as for a lost network: the replay sends them once
    // the URL is mended.
    const InterceptedResponse* outer = std::exchange(m_currentIntercepted, nullptr);
    // Run with a null reply and no intercepted response, so the callback reads status 0, network
    // error 0 and empty text.
    runCallback(request, request.onError, nullptr);
    m_currentIntercepted = outer;
}

QByteArray NetworkManager::bodyOf(QNetworkReply* reply) const
{
    // readAll() consumes the buffered data, so a second call on the same reply returns less or
    // nothing.
    if (reply)
        return reply->readAll();
    return m_currentIntercepted ? m_currentIntercepted->body : QByteArray();
}

int NetworkManager::httpStatusOf(QNetworkReply* reply) const
{
    if (reply)
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Neither a reply nor an intercepted response gives 0.
    return m_currentIntercepted ? m_currentIntercepted->httpStatus : 0;
}

QByteArray NetworkManager::headerOf(QNetworkReply* reply, const QByteArray& name) const
{
    if (reply)
        return reply->rawHeader(name);
    if (!m_currentIntercepted)
        return {};
    // Names are compared ignoring case, as HTTP header names are.
    for (auto it = m_currentIntercepted->headers.constBegin(); it != m_currentIntercepted->headers.constEnd(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return {};
}

int NetworkManager::networkErrorOf(QNetworkReply* reply) const
{
    if (!reply)
        return m_currentIntercepted ? m_currentIntercepted->networkError : 0;
    // A timeout is checked before the size limit, so a reply that hits both reports TimeoutError.
    if (TransferWatch::timedOut(reply))
        return QNetworkReply::TimeoutError;
    if (TransferWatch::tooLarge(reply))
        return QNetworkReply::UnknownContentError;
    return reply->error();
}

QString NetworkManager::errorTextOf(QNetworkReply* reply) const
{
    if (!reply)
        return m_currentIntercepted ? QStringLiteral("simulated error %1").arg(m_currentIntercepted->networkError)
                                    : QString();
    const QString watched = TransferWatch::failureText(reply);
    // The watch's own text takes precedence over Qt's error string when the watch stopped the
    // transfer.
    return watched.isEmpty() ? reply->errorString() : watched;
}
