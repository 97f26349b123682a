// Answer submission.
#include "NetworkManager.h"

#include "JsonLogger.h"
#include "QcmLists.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QNetworkReply>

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
        emit qcmSubmitted(false, result);
        return;
    }

    RequestContext request = newRequest(
        QStringLiteral("qcm/") + examId + QStringLiteral("/submit"), QStringLiteral("POST"), corr, true, true);
    request.logContext
        = { { QStringLiteral("examId"), examId }, { QStringLiteral("focusLossCount"), meta.focusLossCount } };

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
        emit qcmSubmitted(accepted, result);
        if (accepted)
            fetchAssignedQcms();
    };
    request.onError = [this, meta](QNetworkReply* reply) {
        const QByteArray body = bodyOf(reply);
        emit qcmSubmitted(false, SubmissionBody::result(body, latencyOf(reply), meta.retriesCount, meta));
    };
    send(request);
}
