// Sign-in, token refresh and account data.
#include "NetworkManager.h"

#include "AuthReplies.h"
#include "ConfigManager.h"
#include "JsonLogger.h"
#include "QcmLists.h"
#include "RequestRules.h"
#include "SignInReply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTimer>

#include <utility>

namespace {

const QString kComponent = QStringLiteral("net");
constexpr int kRefreshIntervalMs = 2700000; // 45 minutes

} // namespace

void NetworkManager::authenticate(const QString& email, const QString& password)
{
    // Sign-in carries no bearer token, even if one is held, but it does send a JSON body.
    RequestContext request
        = newRequest(QStringLiteral("auth/login"), QStringLiteral("POST"), sessionCorrelationId(), false, true);
    request.body
        = QJsonDocument(QJsonObject { { QStringLiteral("email"), email }, { QStringLiteral("password"), password } })
              .toJson(QJsonDocument::Indented);
    // Copies are captured by the callbacks because the request itself is handed to send() by
    // value.
    const QString correlationId = request.correlationId;
    const QUrl url = request.request.url();
    // The account is fixed from the email when the request is made, so the reply is filed under
    // the account that asked, whatever signs in meanwhile.
    const QString account = RequestRules::accountKey(email);
    request.onSuccess
        = [this, correlationId, account](QNetworkReply* reply) { onSignInReply(reply, correlationId, account); };
    // The URL is kept so that a failure with no reply can tell a server URL refused as insecure
    // from a plain network error.
    request.onError = [this, url](QNetworkReply* reply) { onSignInFailed(reply, url); };
    send(request);
}

void NetworkManager::onSignInReply(QNetworkReply* reply, const QString& corr, const QString& account)
{
    const QByteArray body = bodyOf(reply);
    const QString contentType = QString::fromUtf8(headerOf(reply, QByteArrayLiteral("Content-Type")));
    // The raw text of a reply that is not clean JSON may hold the token and the proctoring key in
    // clear, out of reach of the logger's masking: only its size and type are written.
    const QJsonObject shape { { QStringLiteral("contentType"), contentType },
        { QStringLiteral("bodyBytes"), body.size() } };
    JsonLogger::debug(kComponent, QStringLiteral("authRawResponse"), shape, corr);

    // SignInReply works in stages: a strict parse, a lenient parse when that fails, and a raw scan
    // for the token. The logging below follows those stages, recording errors, shapes and key
    // names but never the body text.
    const SignInReply parsed = SignInReply::parse(body);
    JsonLogger::debug(kComponent, QStringLiteral("authParseAttempt"),
        { { QStringLiteral("parseError"), parsed.firstParseError },
            { QStringLiteral("isObject"), parsed.firstIsObject } },
        corr);
    // Keys only: a member the logger does not know as secret could still carry one.
    const auto keysOf = [](const QJsonObject& o) {
        return QJsonObject { { QStringLiteral("keys"), QJsonArray::fromStringList(o.keys()) } };
    };
    if (parsed.firstIsObject)
        JsonLogger::debug(kComponent, QStringLiteral("authParsedObject"), keysOf(parsed.object), corr);
    if (parsed.lenientAttempted) {
        JsonLogger::debug(kComponent, QStringLiteral("authLenientParseAttempt"),
            { { QStringLiteral("parseError"), parsed.lenientParseError },
                { QStringLiteral("isObject"), parsed.lenientIsObject } },
            corr);
        if (parsed.lenientIsObject) {
            QJsonObject data = shape;
            data.insert(QStringLiteral("firstError"), parsed.firstParseError);
            JsonLogger::warn(kComponent, QStringLiteral("authParseLenient"), data, corr);
            JsonLogger::debug(kComponent, QStringLiteral("authLenientParsedObject"), keysOf(parsed.object), corr);
        }
    }
    JsonLogger::debug(kComponent, QStringLiteral("authTokenCandidate"),
        { { QStringLiteral("tokenCandidate"), parsed.tokenCandidate } }, corr);
    if (parsed.rawScanned) {
        JsonLogger::debug(kComponent, QStringLiteral("authRawTokenExtractAttempt"),
            { { QStringLiteral("tokenExtracted"), parsed.rawExtracted } }, corr);
        if (!parsed.rawExtracted.isEmpty())
            JsonLogger::warn(kComponent, QStringLiteral("authTokenExtractedFromRaw"), shape, corr);
    }
    JsonLogger::debug(kComponent, QStringLiteral("authFinalToken"),
        { { QStringLiteral("token"), parsed.token }, { QStringLiteral("usedLenient"), parsed.lenient } }, corr);

    // Without a token, nothing changes: the previous token, account and refresh timer stay as they
    // were, and both failure signal pairs fire with the same message.
    if (parsed.token.isEmpty()) {
        if (!parsed.firstIsObject) {
            QJsonObject data = shape;
            data.insert(QStringLiteral("parseError"), parsed.firstParseError);
            JsonLogger::error(kComponent, QStringLiteral("authParseError"), data, corr);
        }
        JsonLogger::error(kComponent, QStringLiteral("authTokenMissing"), shape, corr);
        const QString message = QStringLiteral("Réponse serveur invalide");
        emit authFailed(message);
        emit loginError(message);
        return;
    }

    // A replay running for the previous account would go on with this token and file its answers
    // under this account: it stops, and its entries wait for their owner.
    if (account != m_account) {
        stopReplay(QStringLiteral("account_changed"));
        abandonTokenRenewal();
    }
    m_authToken = parsed.token;
    // Set with the token: the replay that follows and every submission from now on belong to it.
    m_account = account;
    // Restarts the refresh countdown from now, so each successful sign-in pushes the next refresh
    // a full interval away.
    armTokenRefresh();
    if (parsed.lenient)
        JsonLogger::info(
            kComponent, QStringLiteral("authSuccessLenient"), { { QStringLiteral("usedLenient"), true } }, corr);

    // A proctoring key is taken only from a reply that parsed to a non-empty object and only while
    // a configuration is attached. Without a configuration, no warning is logged either.
    if (!parsed.object.isEmpty() && m_config) {
        if (!parsed.proctoringKey.isEmpty()) {
            m_config->setProctoringKey(parsed.proctoringKey);
            JsonLogger::info(kComponent, QStringLiteral("proctoringKeyProvisioned"),
                { { QStringLiteral("source"), QStringLiteral("auth_response") } }, corr);
        } else {
            JsonLogger::warn(kComponent, QStringLiteral("proctoringKeyMissing"),
                { { QStringLiteral("hint"), QStringLiteral("server should return proctoring_key in auth response") } },
                corr);
        }
    }

    // Both signals are emitted from a local copy, so they carry the same token even if a slot of
    // the first one changes m_authToken.
    const QString token = m_authToken;
    emit authSuccess(token);
    emit loginSuccess(token);
    // Queued answers are replayed under the account just stored, and the forbidden-process list is
    // fetched with the new token.
    flushOfflineQueue();
    fetchForbiddenProcesses();
}

void NetworkManager::onSignInFailed(QNetworkReply* reply, const QUrl& url)
{
    QString message;
    // With a reply, real or intercepted, the message comes from its HTTP status and network error.
    // Without one, the request either was refused before sending for a non-https server or never
    // got an answer.
    if (hasReplyIn(reply))
        message = QcmLists::failureText(
            QStringLiteral("Erreur inconnue"), true, httpStatusOf(reply), networkErrorOf(reply), errorTextOf(reply));
    else if (!RequestRules::isAllowedServerUrl(url))
        message = QStringLiteral("Connexion refusée : le serveur doit utiliser une adresse https");
    else
        message = QStringLiteral("Erreur réseau");
    emit authFailed(message);
    emit loginError(message);
}

void NetworkManager::armTokenRefresh()
{
    // No token means nothing to refresh: an existing timer is left exactly as it is.
    if (m_authToken.isEmpty())
        return;
    // The timer is created once, parented to the manager. A coarse timer is enough for a 45-minute
    // period.
    if (!m_refreshTimer) {
        m_refreshTimer = new QTimer(this);
        m_refreshTimer->setTimerType(Qt::VeryCoarseTimer);
        connect(m_refreshTimer, &QTimer::timeout, this, &NetworkManager::refreshAuthToken);
    }
    // start() on a running timer restarts it, so repeated calls never stack refreshes.
    m_refreshTimer->start(kRefreshIntervalMs);
    JsonLogger::debug(kComponent, QStringLiteral("tokenRefreshArmed"),
        { { QStringLiteral("intervalMs"), kRefreshIntervalMs } }, QString());
}

void NetworkManager::refreshAuthToken()
{
    // A timer-driven refresh has no waiter. Its outcome only updates m_authToken.
    renewAuthToken({});
}

void NetworkManager::renewAuthToken(std::function<void(bool renewed)> done)
{
    // Signed out: the periodic refresh stops and a caller learns at once that no token came,
    // without a request being sent.
    if (m_authToken.isEmpty()) {
        if (m_refreshTimer)
            m_refreshTimer->stop();
        if (done)
            done(false);
        return;
    }
    // One refresh at a time: a caller arriving while one is out waits for its outcome.
    if (done)
        m_refreshWaiters.append(std::move(done));
    if (m_refreshInFlight)
        return;
    m_refreshInFlight = true;
    // The run number as it was at sending. abandonTokenRenewal increments m_refreshRun, which
    // makes this request's callbacks return without touching any state.
    const quint64 run = m_refreshRun;

    RequestContext request
        = newRequest(QStringLiteral("auth/refresh"), QStringLiteral("POST"), sessionCorrelationId(), true, true);
    request.body = QByteArrayLiteral("{}");
    // A token renewed for an account signed out since would replace the token of the one signed
    // in now, and its requests would go out under the previous account.
    const auto abandoned = [this, run] {
        if (run == m_refreshRun)
            return false;
        JsonLogger::warn(kComponent, QStringLiteral("tokenRefreshDropped"),
            { { QStringLiteral("reason"), QStringLiteral("account_changed") } }, QString());
        return true;
    };
    request.onSuccess = [this, abandoned](QNetworkReply* reply) {
        if (abandoned())
            return;
        // The flag is cleared before the waiters run, so a waiter that calls renewAuthToken again
        // starts a fresh request.
        m_refreshInFlight = false;
        // Neither a network reply nor an intercepted one: there is no body to read, so the renewal
        // counts as failed.
        if (!reply && !m_currentIntercepted) {
            settleTokenRenewal(false);
            return;
        }
        const AuthReplies::Refresh refreshed = AuthReplies::parseRefresh(bodyOf(reply));
        if (!refreshed.readable) {
            settleTokenRenewal(false);
            return;
        }
        // A readable reply with an empty token keeps the old token, and the waiters are told no
        // renewal came.
        if (!refreshed.token.isEmpty()) {
            m_authToken = refreshed.token;
            JsonLogger::debug(kComponent, QStringLiteral("tokenRefreshed"), {}, QString());
        } else {
            JsonLogger::warn(kComponent, QStringLiteral("tokenRefreshEmpty"), {}, QString());
        }
        settleTokenRenewal(!refreshed.token.isEmpty());
    };
    request.onError = [this, abandoned](QNetworkReply* reply) {
        if (abandoned())
            return;
        m_refreshInFlight = false;
        if (hasReplyIn(reply)) {
            JsonLogger::warn(kComponent, QStringLiteral("tokenRefreshFailed"),
                { { QStringLiteral("httpCode"), httpStatusOf(reply) } }, QString());
        }
        settleTokenRenewal(false);
    };
    send(request);
}

void NetworkManager::settleTokenRenewal(bool renewed)
{
    // The list is swapped out before the calls, so a waiter that registers again lands in the new
    // list and is not run by this loop.
    const QList<std::function<void(bool)>> waiters = std::exchange(m_refreshWaiters, {});
    for (const auto& waiter : waiters)
        waiter(renewed);
}

void NetworkManager::abandonTokenRenewal()
{
    // With no refresh out, nothing happens and the run counter does not move.
    if (!m_refreshInFlight)
        return;
    ++m_refreshRun;
    m_refreshInFlight = false;
    settleTokenRenewal(false);
}

void NetworkManager::fetchUserData()
{
    // Signed out: both count signals report 0 at once and no request is sent, while userInfoReady
    // is not emitted.
    if (m_authToken.isEmpty()) {
        emit userDataReady(0);
        emit userTokensReady(0);
        return;
    }
    RequestContext request
        = newRequest(QStringLiteral("auth/me"), QStringLiteral("GET"), sessionCorrelationId(), true, true);
    request.onSuccess = [this](QNetworkReply* reply) {
        const AuthReplies::UserData parsed = AuthReplies::parseUserData(bodyOf(reply));
        // A reply that names no user emits nothing at all, so listeners keep their previous
        // values.
        if (parsed.kind == AuthReplies::UserData::Kind::NoUser)
            return;
        emit userDataReady(parsed.tokens);
        emit userTokensReady(parsed.tokens);
        emit userInfoReady(parsed.user);
    };
    send(request);
}
