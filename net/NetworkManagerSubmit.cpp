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
    request.account = m_account;

    SubmissionBody::Input input;
    input.answers = answers;
    input.integrityHash = integrityHash;
    input.examStartTs = examStartTs;
    input.meta = meta;
    request.bodyFactory = [input](int attempt, qint64 lastLatencyMs) {
        return QJsonDocument(SubmissionBody::build(input, attempt, lastLatencyMs, QDateTime::currentMSecsSinceEpoch()))
            .toJson(QJsonDocument::Indented);
    };

    request.onSuccess = [this, meta, examId, corr](QNetworkReply* reply) {
        const QByteArray body = bodyOf(reply);
        const bool accepted = SubmissionBody::isAccepted(networkErrorOf(reply), body);
        if (!QJsonDocument::fromJson(body).isObject()) {
            JsonLogger::warn(kComponent, QStringLiteral("submissionReplyUnparsable"),
                { { QStringLiteral("examId"), examId }, { QStringLiteral("bodyBytes"), body.size() } }, corr);
        }
        const QJsonObject result
            = SubmissionBody::result(body, latencyOf(reply), SubmissionBody::echoedRetries(body), meta);
        if (!accepted) {
            // A 2xx without "success": true is the server's verdict: sending it again would be
            // refused the same way.
            reportSubmissionFailure(result, httpStatusOf(reply));
            return;
        }
        emit qcmSubmitted(true, result);
        fetchAssignedQcms();
    };
    request.onError = [this, meta](QNetworkReply* reply) {
        const QByteArray body = bodyOf(reply);
        QJsonObject result = SubmissionBody::result(body, latencyOf(reply), meta.retriesCount, meta);
        // The sending layer has already decided: the exam screen can tell the candidate that the
        // answers are saved on this machine.
        if (m_callbackKeptOffline)
            result.insert(QStringLiteral("offlineQueued"), true);
        const int status = httpStatusOf(reply);
        const bool refused = RequestRules::classifySubmissionFailure(networkErrorOf(reply), status)
            == RequestRules::SubmissionFailure::Refused;
        reportSubmissionFailure(result, refused ? status : 0);
    };
    send(request);
}

void NetworkManager::reportSubmissionFailure(const QJsonObject& result, int refusedWithStatus)
{
    const int previous = std::exchange(m_reportedRefusalStatus, refusedWithStatus);
    emit qcmSubmitted(false, result);
    m_reportedRefusalStatus = previous;
}
