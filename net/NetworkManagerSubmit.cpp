// Answer submission.
#include "NetworkManager.h"

#include "JsonLogger.h"
#include "QcmLists.h"
#include "RequestRules.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QNetworkReply>

#include <utility>

namespace {

const QString kComponent = QStringLiteral("net");

qint64 latencyOf(QNetworkReply* reply)
{
    return reply ? reply->property("latencyMs").toLongLong() : 0;
}

} // namespace

void NetworkManager::submitQcmAnswers(
    const QString& examId, const QList<int>& answers, const QString& integrityHash, qint64 examStartTs)
{
    submitQcmAnswers(examId, answers, integrityHash, examStartTs, SubmissionMeta());
}

void NetworkManager::submitQcmAnswers(const QString& examId, const QList<int>& answers, const QString& integrityHash,
    qint64 examStartTs, const NetworkManager::SubmissionMeta& meta)
{
    SubmissionBody::Input input;
    input.answers = answers;
    input.integrityHash = integrityHash;
    input.examStartTs = examStartTs;
    input.meta = meta;
    sendSubmission(examId, input, 0, m_account);
}

void NetworkManager::sendSubmission(const QString& examId, const SubmissionBody::Input& input,
    OfflineQueue::Handle stored, const QString& account, bool afterRenewal)
{
    const SubmissionMeta& meta = input.meta;
    const QString corr = meta.correlationId.isEmpty() ? sessionCorrelationId() : meta.correlationId;
    if (!QcmLists::isSafeQcmId(examId)) {
        // Sent as it is, such an id would rewrite the request and could post the answers elsewhere.
        JsonLogger::warn(kComponent, QStringLiteral("qcmIdRejected"),
            { { QStringLiteral("operation"), QStringLiteral("submit") }, { QStringLiteral("qcmId"), examId.left(64) } },
            corr);
        QJsonObject result = SubmissionBody::result(QByteArray(), 0, meta.retriesCount, meta);
        result.insert(QStringLiteral("success"), false);
        result.insert(QStringLiteral("message"), QStringLiteral("Identifiant d'examen invalide"));
        reportSubmissionFailure(result, 0);
        return;
    }

    RequestContext request = newRequest(
        QStringLiteral("qcm/") + examId + QStringLiteral("/submit"), QStringLiteral("POST"), corr, true, true);
    request.logContext
        = { { QStringLiteral("examId"), examId }, { QStringLiteral("focusLossCount"), meta.focusLossCount } };
    request.account = account;
    request.bodyFactory = [input](int attempt, qint64 lastLatencyMs) {
        return QJsonDocument(SubmissionBody::build(input, attempt, lastLatencyMs, QDateTime::currentMSecsSinceEpoch()))
            .toJson(QJsonDocument::Indented);
    };
    // The first attempt's body is built here, so that what is stored is exactly what leaves.
    const QJsonObject firstBody = SubmissionBody::build(input, 1, 0, QDateTime::currentMSecsSinceEpoch());
    request.body = QJsonDocument(firstBody).toJson(QJsonDocument::Indented);

    // The time the attempt took, as the first body says it: stored with the answers, and kept for
    // a resend after a refresh rather than the time until that resend.
    const qint64 timeSpent = firstBody.value(QLatin1String("timeSpent")).toInteger();
    OfflineQueue::Handle handle = stored;
    if (handle == 0)
        handle = storeBeforeSending(request, timeSpent);
    if (handle != 0)
        m_outboxInFlight.insert(handle);
    // Kept for the rejected file when the queue could not take the answers.
    OfflineQueue::Entry unstored;
    if (handle == 0) {
        unstored = { QStringLiteral("qcm_submission"),
            RequestRules::offlineSubmissionPayload(request.endpoint, request.body).value_or(QJsonObject()),
            QDateTime::currentMSecsSinceEpoch(), request.account };
    }

    request.onSuccess = [this, meta, examId, corr, handle, unstored](QNetworkReply* reply) {
        const QByteArray body = bodyOf(reply);
        const QJsonObject result
            = SubmissionBody::result(body, latencyOf(reply), SubmissionBody::echoedRetries(body), meta);
        if (!QJsonDocument::fromJson(body).isObject()) {
            // A proxy's page or a cut reply: nobody can tell whether the server took the answers.
            JsonLogger::warn(kComponent, QStringLiteral("submissionReplyUnparsable"),
                { { QStringLiteral("examId"), examId }, { QStringLiteral("bodyBytes"), body.size() } }, corr);
            m_outboxInFlight.remove(handle);
            reportNoVerdict(result, handle, corr);
            return;
        }
        if (!SubmissionBody::isAccepted(networkErrorOf(reply), body)) {
            // A 2xx without "success": true is the server's verdict: sending it again would be
            // refused the same way.
            m_outboxInFlight.remove(handle);
            setAsideRefused(handle, unstored);
            reportSubmissionFailure(result, httpStatusOf(reply));
            return;
        }
        // Off the disk before anything hears of the acceptance: whatever the report sets off (a
        // dialog's own event loop, a quit) cannot leave the answers behind to be sent again.
        forgetAccepted(handle);
        m_outboxInFlight.remove(handle);
        emit qcmSubmitted(true, result);
        fetchAssignedQcms();
    };
    SubmissionBody::Input stable = input;
    if (stable.timeSpentSeconds < 0)
        stable.timeSpentSeconds = timeSpent;
    request.onError = [this, examId, stable, corr, handle, account, unstored, afterRenewal](QNetworkReply* reply) {
        m_outboxInFlight.remove(handle);
        const SubmissionMeta& meta = stable.meta;
        const QByteArray body = bodyOf(reply);
        const QJsonObject result = SubmissionBody::result(body, latencyOf(reply), meta.retriesCount, meta);
        const int status = httpStatusOf(reply);
        if (RequestRules::classifySubmissionFailure(networkErrorOf(reply), status)
            == RequestRules::SubmissionFailure::Refused) {
            setAsideRefused(handle, unstored);
            reportSubmissionFailure(result, status);
            return;
        }
        if (status == 401) {
            // The token expired during the attempt: without a new one every replay would meet the
            // same refusal until the candidate signs in again.
            if (!afterRenewal) {
                resendAfterRenewal(examId, stable, handle, account, result, corr);
                return;
            }
            JsonLogger::warn(kComponent, QStringLiteral("submissionAwaitingSignIn"),
                { { QStringLiteral("examId"), examId }, { QStringLiteral("renewed"), true } }, corr);
            reportNoVerdict(result, handle, corr, true);
            return;
        }
        reportNoVerdict(result, handle, corr);
    };
    send(request);
}

OfflineQueue::Handle NetworkManager::storeBeforeSending(
    const NetworkManager::RequestContext& request, qint64 timeSpentSeconds)
{
    if (!m_offlineQueue)
        return 0;
    const auto payload = RequestRules::offlineSubmissionPayload(request.endpoint, request.body);
    if (!payload)
        return 0;
    OfflineQueue::Entry entry { QStringLiteral("qcm_submission"), *payload, QDateTime::currentMSecsSinceEpoch(),
        request.account };
    entry.timeSpentSeconds = timeSpentSeconds;
    const OfflineQueue::Handle handle = m_offlineQueue->add(entry);
    if (handle != 0) {
        JsonLogger::info(kComponent, QStringLiteral("offlineEnqueuedSubmission"),
            { { QStringLiteral("endpoint"), request.endpoint },
                { QStringLiteral("queueSize"), m_offlineQueue->size() } },
            request.correlationId);
    }
    return handle;
}

void NetworkManager::forgetAccepted(OfflineQueue::Handle handle)
{
    if (handle != 0 && m_offlineQueue)
        m_offlineQueue->remove(handle);
}

void NetworkManager::setAsideRefused(OfflineQueue::Handle handle, const OfflineQueue::Entry& unstored)
{
    if (!m_offlineQueue)
        return;
    if (handle != 0)
        m_offlineQueue->setAsideRefused(handle);
    else if (!unstored.payload.isEmpty())
        m_offlineQueue->keepRejected({ unstored });
}

void NetworkManager::resendAfterRenewal(const QString& examId, const SubmissionBody::Input& input,
    OfflineQueue::Handle handle, const QString& account, const QJsonObject& result, const QString& correlationId)
{
    // Which replay sent them, read while the failed request's callback still runs.
    const quint64 replayTag = m_callbackReplayTag;
    if (account != m_account) {
        // The 401 was for a token given up at a later sign-in: a refresh now would renew the token
        // of the account signed in since, which has nothing to do with these answers.
        JsonLogger::warn(kComponent, QStringLiteral("submissionAwaitingSignIn"),
            { { QStringLiteral("examId"), examId }, { QStringLiteral("reason"), QStringLiteral("account_changed") } },
            correlationId);
        reportNoVerdict(result, handle, correlationId, true);
        return;
    }
    // Out on the wire until the resend ends: no replay may send the same entry meanwhile.
    if (handle != 0)
        m_outboxInFlight.insert(handle);
    JsonLogger::info(
        kComponent, QStringLiteral("submissionTokenRenewal"), { { QStringLiteral("examId"), examId } }, correlationId);
    renewAuthToken([this, examId, input, handle, result, correlationId, account, replayTag](bool renewed) {
        m_outboxInFlight.remove(handle);
        // Answers are never sent under the token of an account signed in since.
        if (renewed && account == m_account) {
            m_issuingReplayTag = replayTag;
            sendSubmission(examId, input, handle, account, true);
            if (m_issuingReplayTag == replayTag)
                m_issuingReplayTag = 0;
            return;
        }
        JsonLogger::warn(kComponent, QStringLiteral("submissionAwaitingSignIn"),
            { { QStringLiteral("examId"), examId }, { QStringLiteral("renewed"), renewed } }, correlationId);
        const quint64 previous = std::exchange(m_callbackReplayTag, replayTag);
        reportNoVerdict(result, handle, correlationId, true);
        m_callbackReplayTag = previous;
    });
}

void NetworkManager::reportNoVerdict(
    QJsonObject result, OfflineQueue::Handle handle, const QString& correlationId, bool awaitingSignIn)
{
    if (handle != 0 && m_offlineQueue && m_offlineQueue->contains(handle)) {
        // The exam screen can tell the candidate that the answers are saved on this computer, and
        // when only a new sign-in will send them.
        result.insert(QStringLiteral("offlineQueued"), true);
        if (awaitingSignIn)
            result.insert(QStringLiteral("awaitingSignIn"), true);
    } else {
        result.insert(QStringLiteral("offlineSaveFailed"), true);
        JsonLogger::error(kComponent, QStringLiteral("submissionNotStored"),
            { { QStringLiteral("reason"),
                  m_offlineQueue ? QStringLiteral("queue_file_not_written") : QStringLiteral("no_queue") },
                { QStringLiteral("queuePath"), m_offlineQueue ? m_offlineQueue->filePath() : QString() } },
            correlationId);
    }
    reportSubmissionFailure(result, 0);
}

void NetworkManager::reportSubmissionFailure(const QJsonObject& result, int refusedWithStatus)
{
    const int previous = std::exchange(m_reportedRefusalStatus, refusedWithStatus);
    emit qcmSubmitted(false, result);
    m_reportedRefusalStatus = previous;
}
