// Exam sessions, the supervisor screen's calls and the small forwarders.
#include "NetworkManager.h"

#include "ExamSessionRules.h"
#include "JsonLogger.h"
#include "QcmLists.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTimer>

namespace {

const QString kComponent = QStringLiteral("net");
constexpr int kStartTransferTimeoutMs = 10000;

} // namespace

// Without an auth token it fails at once and sends nothing; otherwise both the success and the
// error callback end in examSessionStarted, carrying either the server's session token or one made
// locally.
void NetworkManager::startExamSession(const QString& qcmId)
{
    // This is the only path that emits examSessionFailed.
    if (m_authToken.isEmpty()) {
        JsonLogger::warn(
            kComponent, QStringLiteral("examSessionAuthMissing"), { { QStringLiteral("qcmId"), qcmId } }, QString());
        emit examSessionFailed(QStringLiteral("Non authentifié"));
        return;
    }

    // The session correlation id ties this request's log lines to the rest of the session's.
    RequestContext request
        = newRequest(QStringLiteral("exam/start"), QStringLiteral("POST"), sessionCorrelationId(), true, true);
    // The body carries the client's current time in epoch milliseconds.
    request.body = ExamSessionRules::startBody(qcmId, QDateTime::currentMSecsSinceEpoch());
    // An attempt never waits on the server to begin: a stalled server gets one short try before
    // the local session takes over.
    request.maxAttempts = 1;
    // send() takes the smaller of this and the manager-wide timeout: against 30000 ms this gives
    // 10000 ms, against 5000 ms it gives 5000 ms.
    request.transferTimeoutMs = kStartTransferTimeoutMs;
    // Copied so that the callbacks' log lines carry the same id as the request.
    const QString corr = request.correlationId;
    request.onSuccess = [this, qcmId, corr](QNetworkReply* reply) {
        // bodyOf() reads either the network reply or an intercepted response, so this callback
        // serves both paths.
        const QJsonDocument doc = QJsonDocument::fromJson(bodyOf(reply));
        // A body that is not a JSON object, such as an array, an HTML page or nothing, gives an
        // empty token and takes the local branch below.
        QString token = doc.isObject() ? ExamSessionRules::findSessionToken(doc.object()) : QString();
        if (token.isEmpty()) {
            token = ExamSessionRules::newLocalSessionToken();
            JsonLogger::warn(kComponent, QStringLiteral("examSessionLocalFallback"),
                { { QStringLiteral("qcmId"), qcmId },
                    { QStringLiteral("reason"), QStringLiteral("no_token_in_response") } },
                corr);
        }
        JsonLogger::info(
            kComponent, QStringLiteral("examSessionStarted"), { { QStringLiteral("qcmId"), qcmId } }, corr);
        // Listeners get the same signal whether the token came from the server or was made here.
        emit examSessionStarted(token, qcmId);
    };
    request.onError = [this, qcmId, corr](QNetworkReply* reply) {
        // The candidate never sees this: the attempt goes on under a local session.
        const QString message = QcmLists::failureText(QStringLiteral("Impossible de démarrer la session d'examen"),
            hasReplyIn(reply), httpStatusOf(reply), networkErrorOf(reply), errorTextOf(reply));
        // The failure text above is built only for the log line.
        const QString token = ExamSessionRules::newLocalSessionToken();
        JsonLogger::warn(kComponent, QStringLiteral("examSessionNetworkFallback"),
            { { QStringLiteral("qcmId"), qcmId }, { QStringLiteral("error"), message } }, corr);
        emit examSessionStarted(token, qcmId);
    };
    send(request);
}

void NetworkManager::sendHeartbeat(const QString& sessionToken, const QString& qcmId, int remainingSeconds)
{
    // Sends nothing when not signed in or when ExamSessionRules does not accept the token as a
    // server one, and the caller gets no signal either way.
    if (m_authToken.isEmpty() || !ExamSessionRules::isServerSessionToken(sessionToken))
        return;
    RequestContext request
        = newRequest(QStringLiteral("exam/heartbeat"), QStringLiteral("POST"), sessionCorrelationId(), true, true);
    request.body
        = ExamSessionRules::heartbeatBody(sessionToken, qcmId, remainingSeconds, QDateTime::currentMSecsSinceEpoch());
    // No callbacks are set, so runCallback() returns at once and the outcome appears only in
    // send()'s logs.
    send(request);
}

void NetworkManager::abortExamSession(const QString& sessionToken)
{
    // Same guard as the heartbeat.
    if (m_authToken.isEmpty() || !ExamSessionRules::isServerSessionToken(sessionToken))
        return;
    RequestContext request
        = newRequest(QStringLiteral("exam/abort"), QStringLiteral("POST"), sessionCorrelationId(), true, true);
    request.body = ExamSessionRules::abortBody(sessionToken, QDateTime::currentMSecsSinceEpoch());
    send(request);
}

void NetworkManager::fetchActiveExams()
{
    emit activeExamsReady(QJsonArray());
}

void NetworkManager::fetchExamDetails(const QString& examId)
{
    Q_UNUSED(examId)
    emit examDetailsReady(QJsonObject());
}

void NetworkManager::sendMessageToStudent(const QString& examId, const QString& message)
{
    Q_UNUSED(message)
    emit messageToStudentSent(false, examId);
}

void NetworkManager::finishExam(const QString& examId)
{
    emit examFinished(false, examId);
}

void NetworkManager::saveAdminConfig(const QJsonObject& config)
{
    Q_UNUSED(config)
    emit adminConfigSaved(false);
}

void NetworkManager::uploadSurveillancePhoto(const QString& examId, const QByteArray& jpeg)
{
    Q_UNUSED(jpeg)
    emit surveillancePhotoUploaded(false, examId);
}

// Only stops the timer; it stays allocated and can be started again. A null timer means none was
// ever created.
void NetworkManager::stopTokenRefresh()
{
    if (m_refreshTimer)
        m_refreshTimer->stop();
}

void NetworkManager::notifyLoginSucceeded(const QString& token)
{
    // Two signals with the same token, emitted in this order, so listeners of either name are
    // told.
    emit loginSuccess(token);
    emit authSuccess(token);
}

void NetworkManager::notifyLoginFailed(const QString& error)
{
    emit loginError(error);
    // Same pairing as on success: loginError first, then authFailed.
    emit authFailed(error);
}

void NetworkManager::notifyUserTokens(int tokens)
{
    // The same count goes out under both signal names.
    emit userTokensReady(tokens);
    emit userDataReady(tokens);
}

void NetworkManager::notifyMarketplaceQcms(const QJsonArray& list)
{
    // The order here is the reverse of the one fetchMarketplaceQcms() uses.
    emit marketplaceQcmsReady(list);
    emit marketplaceReady(list);
}

void NetworkManager::refreshUserData()
{
    fetchUserData();
}

void NetworkManager::refreshMarketplaceQcms()
{
    fetchMarketplaceQcms();
}
