#pragma once

#include "OfflineQueue.h"
#include "RetryPolicy.h"
#include "SubmissionBody.h"
#include "TransferWatch.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSslError>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ConfigManager;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class RetryTimer;

// The client of the exam server's REST API. Every endpoint fills a RequestContext and hands it to
// send(), which adds the common headers, retries with back-off and reports once through the
// record's callbacks.
class NetworkManager : public QObject
{
    Q_OBJECT

public:
    enum VersionVerdict { Supported = 0, Deprecated = 1, Obsolete = 2, Unknown = 3 };
    Q_ENUM(VersionVerdict)

    using RetryPolicy = ::RetryPolicy;
    using SubmissionMeta = ::SubmissionMeta;

    struct RequestContext
    {
        QString endpoint;
        QString method;
        QByteArray body;
        std::function<QByteArray(int attempt, qint64 lastLatencyMs)> bodyFactory;
        QNetworkRequest request;
        int attempt = 1;
        qint64 lastLatencyMs = 0;
        qint64 cumulativeDelayMs = 0;
        QString correlationId;
        QJsonObject logContext;
        // Both may receive a null reply when an interceptor answered: read the reply only
        // through bodyOf(), httpStatusOf() and the other helpers below.
        std::function<void(QNetworkReply*)> onSuccess;
        std::function<void(QNetworkReply*)> onError;
        // Non-zero on a submission sent by the offline replay: its outcome belongs to the replay's
        // bookkeeping.
        quint64 offlineReplayTag = 0;
        // The signed-in account a submission is made for: a queued copy belongs to it alone.
        QString account;
        // When above 0: attempts allowed to this request, in place of the retry policy's.
        int maxAttempts = 0;
        // When above 0: this request's inactivity time-out, if shorter than the manager's.
        int transferTimeoutMs = 0;
    };

    struct InterceptedResponse
    {
        int httpStatus = 200;
        QByteArray body;
        QHash<QByteArray, QByteArray> headers;
        int networkError = 0;
    };

    // Answers requests in place of the network, for the cases a real socket cannot produce.
    class RequestInterceptor
    {
    public:
        virtual ~RequestInterceptor() = default;
        virtual bool intercept(
            const RequestContext& request, const QString& method, int attempt, InterceptedResponse& response)
            = 0;
    };

    explicit NetworkManager(QObject* parent = nullptr);
    ~NetworkManager() override;

    void setConfigManager(ConfigManager* config);
    ConfigManager* configManager() const;
    QString sessionCorrelationId();
    QNetworkRequest buildRequest(const QString& endpoint, const QString& method, const QString& correlationId,
        bool withAuth, bool jsonContentType) const;
    void send(NetworkManager::RequestContext request);
    // A request record for one endpoint, its correlation id and the common headers filled in.
    RequestContext newRequest(const QString& endpoint, const QString& method, const QString& correlationId,
        bool withAuth, bool jsonContentType) const;

    void setRequestInterceptor(std::shared_ptr<RequestInterceptor> interceptor);
    void setRetryTimer(std::shared_ptr<RetryTimer> timer);
    // Longest silence allowed on a transfer before it counts as a network time-out (30 s).
    void setTransferTimeout(int ms);
    int transferTimeout() const { return m_transferTimeoutMs; }
    // Shortest time a whole request may take, however it progresses (60 s); every byte of its body
    // and of its reply adds to it at the rate of a slow line.
    void setTransferDeadlineFloor(int ms);
    int transferDeadlineFloor() const { return m_transferDeadlineFloorMs; }
    // That slow line's rate (1 KiB/s).
    void setTransferDeadlineRate(int bytesPerSecond);
    int transferDeadlineRate() const { return m_transferDeadlineRate; }
    QNetworkAccessManager* accessManager() const { return m_accessManager; }

    // Sign-in, token refresh and account data.
    void authenticate(const QString& email, const QString& password);
    void refreshAuthToken();
    void fetchUserData();
    void armTokenRefresh();
    QString authToken() const { return m_authToken; }
    QTimer* refreshTimer() const { return m_refreshTimer; }
    bool isRefreshInFlight() const { return m_refreshInFlight; }

    // Version gate and forbidden-process list.
    void checkAppVersion();
    void fetchForbiddenProcesses();
    bool isForbiddenFetchInFlight() const { return m_forbiddenFetchInFlight; }

    // QCM lists and questions. A QCM id that could change the request URL is refused before
    // anything is sent.
    void fetchAssignedQcms();
    void fetchQcmQuestions(const QString& qcmId);
    void fetchMarketplaceQcms();

    // Exam sessions: a local "local_" token stands in whenever the server gives none.
    void startExamSession(const QString& qcmId);
    void sendHeartbeat(const QString& sessionToken, const QString& qcmId, int remainingSeconds);
    void abortExamSession(const QString& sessionToken);

    // Answer submission; each attempt's body is built afresh with its own retry count and latency.
    void submitQcmAnswers(const QString& examId, const QList<int>& answers, const QString& integrityHash,
        qint64 examStartTs, const NetworkManager::SubmissionMeta& meta);
    void submitQcmAnswers(
        const QString& examId, const QList<int>& answers, const QString& integrityHash, qint64 examStartTs);

    // Supervisor screen: the server offers none of these yet, so each answers at once, sending nothing.
    void fetchActiveExams();
    void fetchExamDetails(const QString& examId);
    void sendMessageToStudent(const QString& examId, const QString& message);
    void finishExam(const QString& examId);
    void saveAdminConfig(const QJsonObject& config);
    void uploadSurveillancePhoto(const QString& examId, const QByteArray& jpeg);

    void stopTokenRefresh();
    void notifyLoginSucceeded(const QString& token);
    void notifyLoginFailed(const QString& error);
    void notifyUserTokens(int tokens);
    void notifyMarketplaceQcms(const QJsonArray& list);
    void refreshUserData();
    void refreshMarketplaceQcms();

    // Reading a reply in a callback, whether it came from the network or from the interceptor.
    QByteArray bodyOf(QNetworkReply* reply) const;
    int httpStatusOf(QNetworkReply* reply) const;
    QByteArray headerOf(QNetworkReply* reply, const QByteArray& name) const;
    // The network error, with a stalled transfer reported as a time-out.
    int networkErrorOf(QNetworkReply* reply) const;
    QString errorTextOf(QNetworkReply* reply) const;

    static bool isOfflineQueueableError(int networkError);

    // Offline queue of submissions awaiting a verdict, and its replay.
    void flushOfflineQueue();
    // The period of the replay timer (15 s); no effect when timers are off for tests.
    void setOfflineFlushInterval(int ms);
    // The account of the last successful sign-in (trimmed, lower case).
    QString signedInAccount() const { return m_account; }
    OfflineQueue* offlineQueue() const { return m_offlineQueue; }
    bool isOfflineFlushInProgress() const { return m_replay.inProgress; }
    // Whether the queue entry is the answers of a request that has not ended yet.
    bool isOutboxEntryInFlight(OfflineQueue::Handle handle) const { return m_outboxInFlight.contains(handle); }

    // TLS checks and certificate pinning.
    static bool readDerHeader(
        const QByteArray& der, int offset, int& tag, int& contentStart, int& contentLength, int& end);
    static QByteArray extractSubjectPublicKeyInfo(const QByteArray& certificateDer);
    static QSet<QString> pinnedHosts();
    static QStringList certificatePins();
    static QString extractQuotedValue(const QByteArray& body, const QByteArray& quotedKey);
    static constexpr qint64 kMaxReplyBytes = 16 * 1024 * 1024;

signals:
    void appVersionChecked(NetworkManager::VersionVerdict verdict, QString message, QString downloadUrl);
    void forbiddenProcessesReady();
    void forbiddenProcessesFailed(QString error);
    void authSuccess(QString token);
    void authFailed(QString error);
    void loginSuccess(QString token);
    void loginError(QString error);
    void userDataReady(int tokens);
    void userInfoReady(QJsonObject userInfo);
    void qcmDataReady(QJsonObject data);
    void assignedQcmsReady(QJsonArray qcms);
    void assignedQcmsFailed(QString error);
    void marketplaceReady(QJsonArray qcms);
    void qcmQuestionsReady(QJsonArray questions);
    // The same list, with the exam it was asked for, so that a late reply finds its own exam.
    void qcmQuestionsLoaded(QString qcmId, QJsonArray questions);
    void qcmQuestionsFailed(QString qcmId, QString error);
    void qcmSubmitted(bool success, QJsonObject result);
    void userTokensReady(int tokens);
    void marketplaceQcmsReady(QJsonArray qcms);
    void examSessionStarted(QString sessionToken, QString qcmId);
    void examSessionFailed(QString error);
    void activeExamsReady(QJsonArray exams);
    void examDetailsReady(QJsonObject details);
    void messageToStudentSent(bool success, QString examId);
    void examFinished(bool success, QString examId);
    void surveillancePhotoUploaded(bool success, QString examId);
    void adminConfigSaved(bool success);

private slots:
    void onSslErrors(QNetworkReply* reply, const QList<QSslError>& errors);
    void onEncrypted(QNetworkReply* reply);
    void onQcmSubmitted(bool success, const QJsonObject& result);

private:
    Q_DISABLE_COPY(NetworkManager)

    struct ReplayState
    {
        bool inProgress = false;
        // Tells this replay's deferred steps from those of a replay stopped before it.
        quint64 run = 0;
        // The entries to send, with copies of them for the records: an entry leaves the queue as
        // soon as the server gives its verdict.
        QList<OfflineQueue::Handle> handles;
        QList<OfflineQueue::Entry> snapshot;
        int nextIndex = 0;
        int successCount = 0;
        int failureCount = 0;
        int refusedCount = 0;
        // Tag of the replayed submission whose outcome is awaited; 0 while none is in flight.
        quint64 awaitedTag = 0;
    };

    void setupOfflineQueue();
    // One step of the replay chain: records the outcome of the entry just tried (when any), then
    // sends the next one or settles the queue.
    // `refusedWithStatus` is the HTTP status of a definite refusal by the server, 0 for any other
    // outcome.
    void advanceReplay(bool hasOutcome, bool success, int refusedWithStatus = 0);
    void finishReplay();
    // Abandons the running replay; the entries not yet sent stay for the next one.
    void stopReplay(const QString& reason);
    // Runs a request's callback with its replay tag visible to onQcmSubmitted().
    void runCallback(const NetworkManager::RequestContext& request, const std::function<void(QNetworkReply*)>& callback,
        QNetworkReply* reply);

    // Sends the answers of `account`, which callers make sure is the one signed in. With no
    // `stored` entry they are first written to the offline queue under it; a replay passes the
    // entry it sends.
    // `afterRenewal` marks the one resend that follows a token refresh: a second 401 is not
    // refreshed again.
    void sendSubmission(const QString& examId, const SubmissionBody::Input& input, OfflineQueue::Handle stored,
        const QString& account, bool afterRenewal = false);
    // A submission of `account` met a 401: the token is refreshed once and the same answers (the
    // same queue entry) sent again while that account is still signed in; when no token comes,
    // they wait on disk for its next sign-in.
    void resendAfterRenewal(const QString& examId, const SubmissionBody::Input& input, OfflineQueue::Handle handle,
        const QString& account, const QJsonObject& result, const QString& correlationId);
    // Runs the refresh and tells `done` whether a new token came; callers share a refresh in flight.
    void renewAuthToken(std::function<void(bool renewed)> done);
    void settleTokenRenewal(bool renewed);
    // Another account signed in: the refresh in flight was asked with the previous account's token,
    // so its reply is dropped and those waiting on it learn now that no renewal came.
    void abandonTokenRenewal();
    // Writes the first attempt's body to the offline queue under the request's account; 0 when it
    // could not be written.
    OfflineQueue::Handle storeBeforeSending(const NetworkManager::RequestContext& request, qint64 timeSpentSeconds);
    // The verdict "accepted": the entry leaves the disk.
    void forgetAccepted(OfflineQueue::Handle handle);
    // The verdict "refused": the entry (or, when it could not be stored, `unstored`) goes to the
    // rejected file.
    void setAsideRefused(OfflineQueue::Handle handle, const OfflineQueue::Entry& unstored);
    // No verdict: the result says whether the answers wait on disk, and, with `awaitingSignIn`,
    // that they wait for the next sign-in.
    void reportNoVerdict(
        QJsonObject result, OfflineQueue::Handle handle, const QString& correlationId, bool awaitingSignIn = false);

    void handleReply(QNetworkReply* reply, NetworkManager::RequestContext request);
    void sendIntercepted(NetworkManager::RequestContext request, const InterceptedResponse& response);
    void scheduleRetry(int delayMs, NetworkManager::RequestContext next);
    void watchTransfer(QNetworkReply* reply, int timeoutMs, const TransferWatch::Deadline& deadline);
    RetryDecision retryDecisionFor(const NetworkManager::RequestContext& request, const RetryInput& input) const;
    // A request whose server URL may not carry it fails without being sent.
    void refuseInsecureRequest(const NetworkManager::RequestContext& request);
    // Emits qcmSubmitted for a failed submission, telling the replay whether the server refused it.
    void reportSubmissionFailure(const QJsonObject& result, int refusedWithStatus);
    void onSignInReply(QNetworkReply* reply, const QString& correlationId, const QString& account);
    void onSignInFailed(QNetworkReply* reply, const QUrl& url);
    // True when a callback has a reply to read (from the network or from the interceptor).
    bool hasReplyIn(QNetworkReply* reply) const { return reply || m_currentIntercepted; }

    QNetworkAccessManager* m_accessManager = nullptr;
    QString m_authToken;
    bool m_forbiddenFetchInFlight = false;
    QString m_baseUrl;
    QPointer<ConfigManager> m_config;
    QHash<QNetworkReply*, QElapsedTimer> m_replyTimers;
    QString m_sessionCorrelationId;
    RetryPolicy m_retryPolicy;
    int m_retryBudgetMs = 30000;
    int m_rateLimitBaseDelayMs = 2000;
    QTimer* m_refreshTimer = nullptr;
    bool m_refreshInFlight = false;
    // Tells the refresh in flight from one abandoned at a sign-in under another account.
    quint64 m_refreshRun = 0;
    QList<std::function<void(bool)>> m_refreshWaiters;
    std::shared_ptr<RequestInterceptor> m_interceptor;
    std::shared_ptr<RetryTimer> m_retryTimer;
    int m_transferTimeoutMs = 30000;
    int m_transferDeadlineFloorMs = TransferWatch::kDeadlineFloorMs;
    int m_transferDeadlineRate = TransferWatch::kSlowLineBytesPerSecond;
    // The intercepted response whose callback is running, read by the reply helpers.
    const InterceptedResponse* m_currentIntercepted = nullptr;
    OfflineQueue* m_offlineQueue = nullptr;
    ReplayState m_replay;
    quint64 m_lastReplayTag = 0;
    quint64 m_lastReplayRun = 0;
    // Tag stamped by send() on the submission the replay is issuing right now.
    quint64 m_issuingReplayTag = 0;
    // Replay tag of the request whose callback is running.
    quint64 m_callbackReplayTag = 0;
    // Queue entries whose request has not ended: no replay sends them meanwhile.
    QSet<OfflineQueue::Handle> m_outboxInFlight;
    // HTTP status of the definite refusal being reported by qcmSubmitted; 0 for other outcomes.
    int m_reportedRefusalStatus = 0;
    QString m_account;
    QTimer* m_flushTimer = nullptr;
};

Q_DECLARE_METATYPE(NetworkManager::VersionVerdict)
