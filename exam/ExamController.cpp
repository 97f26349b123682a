// Exam controller: binding, start, the attempt's beginning and end, countdown, heartbeat and
// question navigation.
#include "ExamController.h"

#include "CaptureExclusion.h"
#include "ConfigManager.h"
#include "ExamCamera.h"
#include "FocusWatcher.h"
#include "JsonLogger.h"
#include "SystemMonitor.h"

#include <QDateTime>
#include <QTimer>
#include <QUuid>

namespace {

const QString kExam = QStringLiteral("exam");

QString newIdentifier()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QTimer* makeTimer(QObject* owner, const char* name, int intervalMs)
{
    auto* timer = new QTimer(owner);
    timer->setObjectName(QLatin1String(name));
    if (intervalMs > 0)
        timer->setInterval(intervalMs);
    return timer;
}

} // namespace

ExamController::ExamController(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<ExamController::SecurityCheck>();
    qRegisterMetaType<QList<ExamController::SecurityCheck>>();

    m_processScanTimer = makeTimer(this, "processScanTimer", 0);
    connect(m_processScanTimer, &QTimer::timeout, m_processScanTimer, [this] { scanForbiddenProcesses(); });
    m_countdownTimer = makeTimer(this, "countdownTimer", 1000);
    connect(m_countdownTimer, &QTimer::timeout, this, &ExamController::updateTimer);
    m_photoTimer = makeTimer(this, "photoTimer", 0);
    connect(m_photoTimer, &QTimer::timeout, this, &ExamController::takePhoto);
    m_processScanTimer->start(30000);
    m_deescalationTimer = makeTimer(this, "deescalationTimer", 0);
    m_deescalationTimer->setSingleShot(true);
    connect(m_deescalationTimer, &QTimer::timeout, this, [this] { deescalateCapture(); });
    m_burstTimer = makeTimer(this, "burstTimer", m_burstSpacingMs);
    connect(m_burstTimer, &QTimer::timeout, this, [this] { onBurstTick(); });
}

ExamController::~ExamController() = default;

void ExamController::setClock(std::function<qint64()> nowMs)
{
    m_clock = std::move(nowMs);
}

qint64 ExamController::now() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

void ExamController::sendEvent(const QString& type, const QJsonObject& payload)
{
    m_proctoringClient.sendEvent(type, payload, m_correlationId);
}

void ExamController::setNetworkManager(NetworkManager* client)
{
    m_networkManager = client;
    if (!client)
        return;
    connect(client, &NetworkManager::qcmQuestionsReady, this, &ExamController::onQcmQuestionsReady);
    connect(client, &NetworkManager::qcmSubmitted, this, &ExamController::onQcmSubmitted);
    connect(client, &NetworkManager::examSessionStarted, this, &ExamController::onExamSessionStarted);
    connect(client, &NetworkManager::examSessionFailed, this, &ExamController::onExamSessionFailed);
    connect(client, &NetworkManager::forbiddenProcessesReady, this, [this] { onPolicyReady(); });
    if (client->configManager())
        m_proctoringClient.setConfigSource(client->configManager());
}

void ExamController::startExam()
{
    if (m_running || m_startPending) {
        // A second start would open a second session for the same candidate.
        JsonLogger::warn(kExam, QStringLiteral("startIgnored"),
            { { QStringLiteral("examId"), m_examId }, { QStringLiteral("running"), m_running },
                { QStringLiteral("pending"), m_startPending } },
            m_correlationId);
        return;
    }
    if (m_networkManager) {
        m_startPending = true;
        emit examStartPending();
        m_networkManager->startExamSession(m_examId);
        return;
    }
    m_sessionToken = QStringLiteral("demo_") + newIdentifier();
    beginExam();
}

void ExamController::onExamSessionStarted(const QString& token, const QString& qcmId)
{
    if (qcmId != m_examId) {
        JsonLogger::warn(kExam, QStringLiteral("sessionStartedWrongExam"),
            { { QStringLiteral("expected"), m_examId }, { QStringLiteral("got"), qcmId } }, m_correlationId);
        return;
    }
    m_startPending = false;
    if (m_running)
        return;
    m_sessionToken = token;
    beginExam();
}

void ExamController::onExamSessionFailed(const QString& error)
{
    m_startPending = false;
    JsonLogger::error(
        kExam, QStringLiteral("sessionStartFailed"), { { QStringLiteral("error"), error } }, m_correlationId);
    emit examStartFailed(error);
}

void ExamController::resetAttemptState()
{
    m_submitting = false;
    m_submissionInFlight = false;
    m_finished = false;
    m_outcome = {};
    m_focusLosses = {};
    m_infractions = {};
    m_focusLossCount = 0;
    m_fullscreenExitCount = 0;
    m_screenshotAttemptCount = 0;
    m_blockedShortcutCount = 0;
    m_forbiddenProcessDetections = 0;
    m_reportedForbiddenProcesses.clear();
    m_escalated = false;
    m_escalationReason.clear();
    m_burstSequenceId.clear();
    m_burstFramesRemaining = m_burstTotalFrames = m_burstIndex = 0;
    m_webcamInitAttempts = 0;
    m_surveillanceCapturePending = false;
    m_rechallengePending = false;
    m_cameraPausedForRechallenge = false;
    m_remainingSeconds = m_timeLimitSeconds;
    m_questionsHash.clear();
    m_startedAtMs = 0;
    m_attemptSummarySent = false;
    m_escalationCount = m_burstCount = 0;
    m_monotonicCaptureId = 0;
    m_lastAnswerPhotoAtMs = 0;
    m_pendingAnswerPhotos.clear();
}

void ExamController::beginExam()
{
    ProctoringClient::purgePendingMedia();
    m_captureExclusionActive = false;
    if (m_examWindow)
        m_captureExclusionActive = CaptureExclusion::enable(m_examWindow);
    m_running = true;
    m_correlationId = newIdentifier();
    m_attemptId = newIdentifier();
    m_proctoringClient.setAttemptId(m_attemptId);
    resetAttemptState();

    if (!m_focusWatcher) {
        m_focusWatcher = new FocusWatcher(this);
        connect(m_focusWatcher, &FocusWatcher::focusLost, this, &ExamController::onFocusLost);
    }
    m_focusWatcher->start();

    if (m_networkManager && m_networkManager->configManager()) {
        ConfigManager* config = m_networkManager->configManager();
        m_proctoringClient.setConfigSource(config);
        if (!config->proctoringBaseUrl().isEmpty())
            m_proctoringClient.setBaseUrl(config->proctoringBaseUrl());
        if (!config->proctoringKey().isEmpty())
            m_proctoringClient.setSigningKey(config->proctoringKey());
    }

    sendEvent(QStringLiteral("exam_start"),
        { { QStringLiteral("examId"), m_examId }, { QStringLiteral("attemptId"), m_attemptId },
            { QStringLiteral("sessionToken"), m_sessionToken } });
    JsonLogger::security(QStringLiteral("exam_start"),
        { { QStringLiteral("examId"), m_examId }, { QStringLiteral("attemptId"), m_attemptId },
            { QStringLiteral("corr"), m_correlationId }, { QStringLiteral("sessionToken"), m_sessionToken } },
        m_correlationId);
    if (m_metricsDeferred)
        reportHumanValidationMetrics(m_deferredBlinkCount, m_deferredMicroMotionScore);
    JsonLogger::info(kExam, QStringLiteral("processPolicyInForce"),
        { { QStringLiteral("version"), SystemMonitor::forbiddenProcessListVersion() },
            { QStringLiteral("count"), SystemMonitor::forbiddenProcessCount() } },
        m_correlationId);

    const QJsonObject guard { { QStringLiteral("examId"), m_examId }, { QStringLiteral("attemptId"), m_attemptId },
        { QStringLiteral("active"), m_captureExclusionActive },
        { QStringLiteral("supported"), CaptureExclusion::isSupported() },
        { QStringLiteral("detail"), CaptureExclusion::lastError() } };
    JsonLogger::security(QStringLiteral("screen_capture_guard_status"), guard, m_correlationId);
    sendEvent(QStringLiteral("screen_capture_guard_status"), guard);

    JsonLogger::info(kExam, QStringLiteral("fullscreen_enable"), {}, m_correlationId);
    emit fullscreenModeRequested(true);

    if (m_timeLimitSeconds > 0) {
        m_remainingSeconds = m_timeLimitSeconds;
        m_countdownTimer->start();
    }
    if (m_photoSurveillanceEnabled)
        wirePhotoTimer(true);
    if (!m_screenTimer) {
        m_screenTimer = makeTimer(this, "screenTimer", 0);
        connect(m_screenTimer, &QTimer::timeout, this, &ExamController::captureScreen);
    }
    m_screenTimer->start(m_screenIntervalSeconds * 1000);
    setupWebcam();
    if (!m_photoTimer->isActive())
        wirePhotoTimer(false);

    m_questionsHash = computeQuestionsHash();
    m_startedAtMs = now();
    if (!m_heartbeatTimer) {
        m_heartbeatTimer = makeTimer(this, "heartbeatTimer", 0);
        connect(m_heartbeatTimer, &QTimer::timeout, this, &ExamController::onHeartbeatTick);
    }
    m_heartbeatTimer->start(30000);
    if (!m_rechallengeTimer) {
        m_rechallengeTimer = makeTimer(this, "rechallengeTimer", 0);
        connect(m_rechallengeTimer, &QTimer::timeout, this, &ExamController::onRechallengeTick);
    }
    m_rechallengeTimer->start(900000);

    emit examStarted();
    emit questionChanged(m_currentQuestionIndex);
}

void ExamController::updateTimer()
{
    if (m_remainingSeconds > 0) {
        --m_remainingSeconds;
        emit timerTick(m_remainingSeconds);
        return;
    }
    m_countdownTimer->stop();
    // The answers leave before the screen tells the candidate they were sent: the notice is modal
    // and would otherwise hold the submission for as long as it stays open.
    submitAnswers();
    emit timeExpired();
    finishExam();
}

void ExamController::onHeartbeatTick()
{
    if (!m_running || m_sessionToken.isEmpty() || !m_networkManager)
        return;
    m_networkManager->sendHeartbeat(m_sessionToken, m_examId, m_countdownTimer->isActive() ? m_remainingSeconds : 0);
}

void ExamController::finishExam()
{
    if (m_finished) {
        // A rechallenge failure after the end, or the time running out under a modal dialog.
        JsonLogger::debug(
            kExam, QStringLiteral("finishIgnored"), { { QStringLiteral("examId"), m_examId } }, m_correlationId);
        return;
    }
    m_finished = true;
    m_running = false;
    m_rechallengePending = false;
    m_cameraPausedForRechallenge = false;
    if (m_focusWatcher)
        m_focusWatcher->stop();

    m_outcome = AttemptOutcome::atFinish(
        m_outcome, m_submitting, m_focusLosses.spikeReported(), m_forbiddenProcessDetections);
    const qint64 nowMs = now();

    if (!m_attemptSummarySent) {
        sendEvent(QStringLiteral("exam_attempt_summary"),
            { { QStringLiteral("examId"), m_examId }, { QStringLiteral("attemptId"), m_attemptId },
                { QStringLiteral("correlationId"), m_correlationId }, { QStringLiteral("startTs"), m_startedAtMs },
                { QStringLiteral("endTs"), nowMs },
                { QStringLiteral("durationMs"), m_startedAtMs > 0 ? nowMs - m_startedAtMs : 0 },
                { QStringLiteral("focusLossCount"), m_focusLossCount },
                { QStringLiteral("fullscreenExitCount"), m_fullscreenExitCount },
                { QStringLiteral("forbiddenProcessDetections"), m_forbiddenProcessDetections },
                { QStringLiteral("screenshotAttemptCount"), m_screenshotAttemptCount },
                { QStringLiteral("blockedShortcutCount"), m_blockedShortcutCount },
                { QStringLiteral("escalationCount"), m_escalationCount },
                { QStringLiteral("burstCount"), m_burstCount },
                { QStringLiteral("suppressedFocusLoss"), m_focusLosses.suppressedCount() },
                { QStringLiteral("outcome"), m_outcome.outcome },
                { QStringLiteral("outcomeReason"), m_outcome.reason } });
        m_attemptSummarySent = true;
    }
    sendEvent(QStringLiteral("exam_finish"),
        { { QStringLiteral("examId"), m_examId }, { QStringLiteral("attemptId"), m_attemptId },
            { QStringLiteral("focusLossCount"), m_focusLossCount }, { QStringLiteral("outcome"), m_outcome.outcome },
            { QStringLiteral("outcomeReason"), m_outcome.reason } });
    JsonLogger::security(QStringLiteral("exam_finish"),
        { { QStringLiteral("examId"), m_examId }, { QStringLiteral("attemptId"), m_attemptId },
            { QStringLiteral("focusLossCount"), m_focusLossCount },
            { QStringLiteral("fullscreenExitCount"), m_fullscreenExitCount },
            { QStringLiteral("forbiddenProcessDetections"), m_forbiddenProcessDetections },
            { QStringLiteral("outcome"), m_outcome.outcome }, { QStringLiteral("outcomeReason"), m_outcome.reason },
            { QStringLiteral("suppressedFocusLoss"), m_focusLosses.suppressedCount() } },
        m_correlationId);

    if (m_networkManager && !m_answers.isEmpty() && !m_submitting) {
        JsonLogger::info(kExam, QStringLiteral("autoSubmitOnFinish"),
            { { QStringLiteral("integrityHash"), m_questionsHash } }, m_correlationId);
        m_submitting = true;
        sendSubmission();
        m_outcome = AttemptOutcome::afterAutomaticSubmission(m_outcome);
    }

    emit fullscreenModeRequested(false);

    m_countdownTimer->stop();
    m_photoTimer->stop();
    if (m_screenTimer)
        m_screenTimer->stop();
    if (m_camera)
        m_camera->setActive(false);
    m_burstTimer->stop();
    m_deescalationTimer->stop();
    if (m_heartbeatTimer)
        m_heartbeatTimer->stop();
    if (m_rechallengeTimer)
        m_rechallengeTimer->stop();
    ProctoringClient::purgePendingMedia();
    if (m_captureExclusionActive && m_examWindow) {
        CaptureExclusion::disable(m_examWindow);
        m_captureExclusionActive = false;
    }
    JsonLogger::info(kExam, QStringLiteral("examFinished"),
        { { QStringLiteral("examId"), m_examId }, { QStringLiteral("focusLossCount"), m_focusLossCount } },
        m_correlationId);
}

void ExamController::requestFullscreenExit()
{
    emit fullscreenModeRequested(false);
}

bool ExamController::nextQuestion()
{
    if (m_currentQuestionIndex >= m_questions.size() - 1)
        return false;
    emit questionChanged(++m_currentQuestionIndex);
    return true;
}

bool ExamController::previousQuestion()
{
    if (m_currentQuestionIndex <= 0)
        return false;
    emit questionChanged(--m_currentQuestionIndex);
    return true;
}

bool ExamController::goToQuestion(int index)
{
    if (index < 0 || index >= m_questions.size())
        return false;
    m_currentQuestionIndex = index;
    emit questionChanged(index);
    return true;
}
