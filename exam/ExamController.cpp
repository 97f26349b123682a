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

// The category of this file's info, warn, error and debug log records.
const QString kExam = QStringLiteral("exam");

// A random UUID without braces; when there is no server client, beginExam gets one with a demo_
// prefix as its session token.
QString newIdentifier()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// An interval of zero or less leaves the timer's own default. Such timers get their period when
// started, as in start(30000).
QTimer* makeTimer(QObject* owner, const char* name, int intervalMs)
{
    auto* timer = new QTimer(owner);
    timer->setObjectName(QLatin1String(name));
    if (intervalMs > 0)
        timer->setInterval(intervalMs);
    return timer;
}

} // namespace

// Creates the controller's fixed timers at once but starts only the process scan here.
ExamController::ExamController(QObject* parent)
    : QObject(parent)
{
    // Registered so that these types can travel through queued signal connections and QVariant.
    qRegisterMetaType<ExamController::SecurityCheck>();
    qRegisterMetaType<QList<ExamController::SecurityCheck>>();
    qRegisterMetaType<AttemptEnding>();

    m_processScanTimer = makeTimer(this, "processScanTimer", 0);
    // The timer is the connection's context object, so the lambda is disconnected when the timer
    // goes.
    connect(m_processScanTimer, &QTimer::timeout, m_processScanTimer, [this] { scanForbiddenProcesses(); });
    m_countdownTimer = makeTimer(this, "countdownTimer", 1000);
    connect(m_countdownTimer, &QTimer::timeout, this, &ExamController::updateTimer);
    m_photoTimer = makeTimer(this, "photoTimer", 0);
    connect(m_photoTimer, &QTimer::timeout, this, &ExamController::takePhoto);
    // Scans every 30 s from construction on, whether or not an attempt runs; endAttempt stops the
    // other timers but not this one.
    m_processScanTimer->start(30000);
    m_deescalationTimer = makeTimer(this, "deescalationTimer", 0);
    // Single shot: each start fires one de-escalation.
    m_deescalationTimer->setSingleShot(true);
    connect(m_deescalationTimer, &QTimer::timeout, this, [this] { deescalateCapture(); });
    m_burstTimer = makeTimer(this, "burstTimer", m_burstSpacingMs);
    connect(m_burstTimer, &QTimer::timeout, this, [this] { onBurstTick(); });
}

ExamController::~ExamController() = default;

// Replaces the time source that now() uses, and with it the start times and durations. An empty
// function restores the wall clock.
void ExamController::setClock(std::function<qint64()> nowMs)
{
    m_clock = std::move(nowMs);
}

qint64 ExamController::now() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

// Every event leaves tagged with the attempt's current correlation id, which freshAttempt takes
// from the prepared exam.
void ExamController::sendEvent(const QString& type, const QJsonObject& payload)
{
    m_proctoringClient.sendEvent(type, payload, m_attempt.correlationId);
}

// A null client is stored, but nothing is connected. With a client, its replies are wired to this
// controller, and its config, if it has one, feeds the proctoring client.
void ExamController::setNetworkManager(NetworkManager* client)
{
    m_networkManager = client;
    if (!client)
        return;
    connect(client, &NetworkManager::qcmQuestionsLoaded, this, &ExamController::onQcmQuestionsLoaded);
    connect(client, &NetworkManager::qcmQuestionsFailed, this, &ExamController::onQcmQuestionsFailed);
    connect(client, &NetworkManager::qcmSubmitted, this, &ExamController::onQcmSubmitted);
    connect(client, &NetworkManager::examSessionStarted, this, &ExamController::onExamSessionStarted);
    connect(client, &NetworkManager::examSessionFailed, this, &ExamController::onExamSessionFailed);
    connect(client, &NetworkManager::forbiddenProcessesReady, this, [this] { onPolicyReady(); });
    if (client->configManager())
        m_proctoringClient.setConfigSource(client->configManager());
}

// Builds the empty attempt of the prepared exam: its ids, one answer slot per question set to -1,
// and the whole time limit. Every other member keeps its default.
ExamAttempt ExamController::freshAttempt() const
{
    ExamAttempt attempt;
    attempt.attemptId = m_exam.attemptId;
    attempt.correlationId = m_exam.correlationId;
    attempt.answers = QList<int>(m_exam.questions.size(), -1);
    attempt.remainingSeconds = m_exam.timeLimitSeconds;
    return attempt;
}

void ExamController::withdrawExam()
{
    // A running or ended attempt has no start left to withdraw, and an ended one may still send
    // its answers again to its own exam.
    if (m_attempt.running || m_attempt.finished) {
        JsonLogger::warn(kExam, QStringLiteral("withdrawIgnored"), { { QStringLiteral("examId"), m_exam.examId } },
            m_attempt.correlationId);
        return;
    }
    JsonLogger::info(kExam, QStringLiteral("examWithdrawn"),
        { { QStringLiteral("examId"), m_exam.examId }, { QStringLiteral("startPending"), m_exam.startPending },
            { QStringLiteral("awaitingQuestions"), m_exam.startAwaitingQuestions } },
        m_attempt.correlationId);
    // Must run before m_exam is replaced, because it reads the start flag and exam id of the
    // request being given up.
    noteWithdrawnSessionRequest();
    PreparedExam none;
    // Even the cleared exam takes the next preparation number from m_preparations.
    none.generation = ++m_preparations;
    m_exam = none;
    // Built from the cleared exam, so the attempt's ids are empty and it has no answer slots.
    m_attempt = freshAttempt();
}

void ExamController::startExam()
{
    if (m_attempt.running || m_exam.startPending || m_exam.startAwaitingQuestions) {
        // A second start would open a second session for the same candidate.
        JsonLogger::warn(kExam, QStringLiteral("startIgnored"),
            { { QStringLiteral("examId"), m_exam.examId }, { QStringLiteral("running"), m_attempt.running },
                { QStringLiteral("pending"), m_exam.startPending || m_exam.startAwaitingQuestions } },
            m_attempt.correlationId);
        return;
    }
    if (m_attempt.finished) {
        // Its ids and answers are the ended attempt's: another attempt needs the exam prepared again.
        refuseStart(QStringLiteral("attemptAlreadyEnded"),
            QStringLiteral("cet examen vient de se terminer ; revenez au tableau de bord pour le rouvrir."));
        return;
    }
    switch (m_exam.questionsState) {
    case PreparedExam::Questions::NotAsked:
        refuseStart(QStringLiteral("noExamPrepared"), QStringLiteral("aucun examen n'est ouvert."));
        return;
    // The questions are still on their way: the start is remembered, but no session is asked for
    // yet.
    case PreparedExam::Questions::Loading:
        m_exam.startAwaitingQuestions = true;
        JsonLogger::info(kExam, QStringLiteral("startAwaitsQuestions"), { { QStringLiteral("examId"), m_exam.examId } },
            m_attempt.correlationId);
        emit examStartPending();
        return;
    case PreparedExam::Questions::Failed:
        refuseStart(QStringLiteral("questionsFailed"),
            QStringLiteral("les questions de cet examen n'ont pas pu être chargées (%1). Revenez au tableau de "
                           "bord et réessayez.")
                .arg(m_exam.questionsError));
        return;
    case PreparedExam::Questions::Loaded:
        break;
    }
    if (m_exam.questions.isEmpty()) {
        refuseStart(QStringLiteral("noQuestions"), QStringLiteral("cet examen ne contient aucune question."));
        return;
    }
    requestSession();
}

// The log gets a short reason code, and the candidate's screen gets the message through
// examStartFailed.
void ExamController::refuseStart(const QString& reason, const QString& message)
{
    JsonLogger::warn(kExam, QStringLiteral("startRefused"),
        { { QStringLiteral("examId"), m_exam.examId }, { QStringLiteral("reason"), reason } }, m_attempt.correlationId);
    emit examStartFailed(message);
}

void ExamController::requestSession()
{
    if (m_networkManager) {
        // Set before the request goes out, because onExamSessionStarted drops any reply that
        // arrives while the flag is clear, even one delivered during the call.
        m_exam.startPending = true;
        emit examStartPending();
        m_networkManager->startExamSession(m_exam.examId);
        return;
    }
    // With no server client, a demo attempt begins at once on a token made on this computer.
    beginExam(QStringLiteral("demo_") + newIdentifier());
}

void ExamController::noteWithdrawnSessionRequest()
{
    // Counted per exam id, since several withdrawn starts of the same exam may each bring a
    // session back. Example: two withdrawals of exam A leave a count of 2; each late reply takes
    // one, and the second removes the entry.
    if (m_exam.startPending)
        ++m_withdrawnSessionRequests[m_exam.examId];
}

void ExamController::closeWithdrawnSession(const QString& token, const QString& qcmId)
{
    const auto withdrawn = m_withdrawnSessionRequests.find(qcmId);
    // The same reply heard twice must not close the session an attempt now runs on.
    if (withdrawn == m_withdrawnSessionRequests.end() || token == m_attempt.sessionToken)
        return;
    // Each close uses up one withdrawal; the entry is removed when its count reaches 0.
    if (--withdrawn.value() == 0)
        m_withdrawnSessionRequests.erase(withdrawn);
    // The server opened it for a start the candidate gave up: left open, it would count as an
    // attempt under way. A local session exists on this computer only; the server client sends
    // nothing for it.
    JsonLogger::info(kExam, QStringLiteral("withdrawnSessionClosed"),
        { { QStringLiteral("qcmId"), qcmId },
            { QStringLiteral("localSession"), token.startsWith(QLatin1String("local_")) } },
        m_attempt.correlationId);
    // Without a server client, the closing exists only in the log.
    if (m_networkManager)
        m_networkManager->abortExamSession(token);
}

void ExamController::onExamSessionStarted(const QString& token, const QString& qcmId)
{
    if (!m_exam.startPending || qcmId != m_exam.examId) {
        // The start was withdrawn, or belongs to an exam prepared before this one.
        JsonLogger::warn(kExam, QStringLiteral("sessionReplyDropped"),
            { { QStringLiteral("expected"), m_exam.examId }, { QStringLiteral("got"), qcmId },
                { QStringLiteral("pending"), m_exam.startPending } },
            m_attempt.correlationId);
        // Only a counted withdrawal leads to a close; any other stray reply is just logged.
        closeWithdrawnSession(token, qcmId);
        return;
    }
    m_exam.startPending = false;
    // A running attempt keeps its own session: the flag is cleared, but no second attempt begins.
    if (m_attempt.running)
        return;
    beginExam(token);
}

void ExamController::onExamSessionFailed(const QString& error)
{
    // A failure names no exam, so only a pending start can own it.
    if (!m_exam.startPending) {
        JsonLogger::warn(kExam, QStringLiteral("sessionReplyDropped"), { { QStringLiteral("error"), error } },
            m_attempt.correlationId);
        return;
    }
    m_exam.startPending = false;
    JsonLogger::error(
        kExam, QStringLiteral("sessionStartFailed"), { { QStringLiteral("error"), error } }, m_attempt.correlationId);
    emit examStartFailed(error);
}

void ExamController::beginExam(const QString& sessionToken)
{
    // Media left over from an earlier attempt is dropped before the new one starts counting.
    ProctoringClient::purgePendingMedia();
    // Replaced whole: every counter, flag and pending photo of the previous attempt is gone, and
    // the session token is set right after.
    m_attempt = freshAttempt();
    m_attempt.sessionToken = sessionToken;
    // Without an exam window, capture exclusion is not tried and stays reported inactive.
    if (m_examWindow)
        m_attempt.captureExclusionActive = CaptureExclusion::enable(m_examWindow);
    m_attempt.running = true;
    m_proctoringClient.setAttemptId(m_attempt.attemptId);
    const QString& examId = m_exam.examId;
    const QString& attemptId = m_attempt.attemptId;
    const QString& corr = m_attempt.correlationId;

    // Created on the first beginning and reused after that; endAttempt stops it.
    if (!m_focusWatcher) {
        m_focusWatcher = new FocusWatcher(this);
        connect(m_focusWatcher, &FocusWatcher::focusLost, this, &ExamController::onFocusLost);
    }
    m_focusWatcher->start();

    // The config is read again at each beginning. An empty URL or key keeps whatever the
    // proctoring client already had.
    if (m_networkManager && m_networkManager->configManager()) {
        ConfigManager* config = m_networkManager->configManager();
        m_proctoringClient.setConfigSource(config);
        if (!config->proctoringBaseUrl().isEmpty())
            m_proctoringClient.setBaseUrl(config->proctoringBaseUrl());
        if (!config->proctoringKey().isEmpty())
            m_proctoringClient.setSigningKey(config->proctoringKey());
    }

    // The same fields go to the service and, with the correlation id added, to the security log.
    sendEvent(QStringLiteral("exam_start"),
        { { QStringLiteral("examId"), examId }, { QStringLiteral("attemptId"), attemptId },
            { QStringLiteral("sessionToken"), sessionToken } });
    JsonLogger::security(QStringLiteral("exam_start"),
        { { QStringLiteral("examId"), examId }, { QStringLiteral("attemptId"), attemptId },
            { QStringLiteral("corr"), corr }, { QStringLiteral("sessionToken"), sessionToken } },
        corr);
    // Metrics measured before the attempt began are reported now, under its ids.
    if (m_exam.metricsDeferred)
        reportHumanValidationMetrics(m_exam.deferredBlinkCount, m_exam.deferredMicroMotionScore);
    JsonLogger::info(kExam, QStringLiteral("processPolicyInForce"),
        { { QStringLiteral("version"), SystemMonitor::forbiddenProcessListVersion() },
            { QStringLiteral("count"), SystemMonitor::forbiddenProcessCount() } },
        corr);

    // Sent to the log and to the service whether or not exclusion took effect, with lastError's
    // text as the detail.
    const QJsonObject guard { { QStringLiteral("examId"), examId }, { QStringLiteral("attemptId"), attemptId },
        { QStringLiteral("active"), m_attempt.captureExclusionActive },
        { QStringLiteral("supported"), CaptureExclusion::isSupported() },
        { QStringLiteral("detail"), CaptureExclusion::lastError() } };
    JsonLogger::security(QStringLiteral("screen_capture_guard_status"), guard, corr);
    sendEvent(QStringLiteral("screen_capture_guard_status"), guard);

    JsonLogger::info(kExam, QStringLiteral("fullscreen_enable"), {}, corr);
    emit fullscreenModeRequested(true);

    // A limit of 0 or less means no countdown, and remainingSeconds then keeps that value.
    if (m_exam.timeLimitSeconds > 0) {
        m_attempt.remainingSeconds = m_exam.timeLimitSeconds;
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
    // Wired with false only when neither surveillance wiring nor the webcam setup left the photo
    // timer running.
    if (!m_photoTimer->isActive())
        wirePhotoTimer(false);

    // Taken at the beginning, so the automatic submission's log at the end names the questions as
    // they stood then.
    m_attempt.questionsHash = computeQuestionsHash();
    // The start time behind the summary's duration; before this point it is 0, which the summary
    // reports as a duration of 0.
    m_attempt.startedAtMs = now();
    if (!m_heartbeatTimer) {
        m_heartbeatTimer = makeTimer(this, "heartbeatTimer", 0);
        connect(m_heartbeatTimer, &QTimer::timeout, this, &ExamController::onHeartbeatTick);
    }
    // A heartbeat goes every 30 s while the attempt runs.
    m_heartbeatTimer->start(30000);
    if (!m_rechallengeTimer) {
        m_rechallengeTimer = makeTimer(this, "rechallengeTimer", 0);
        connect(m_rechallengeTimer, &QTimer::timeout, this, &ExamController::onRechallengeTick);
    }
    // A presence rechallenge comes every 900000 ms, that is, every 15 minutes.
    m_rechallengeTimer->start(900000);

    // The attempt is announced first, then the first question is shown: index 0 from the fresh
    // attempt.
    emit examStarted();
    emit questionChanged(m_attempt.currentQuestionIndex);
}

void ExamController::updateTimer()
{
    // Counts down one second per tick. Example: at 1, the tick shows 0; the next tick finds 0 and
    // ends the attempt, so expiry comes one second after 0 is shown.
    if (m_attempt.remainingSeconds > 0) {
        --m_attempt.remainingSeconds;
        emit timerTick(m_attempt.remainingSeconds);
        return;
    }
    m_countdownTimer->stop();
    // The answers leave and the attempt ends before the screen tells the candidate: the notice is
    // modal, and whatever the submission's result does while it is open finds the attempt ended.
    submitAnswers();
    endAttempt({ AttemptEnding::Reason::TimeExpired, {}, 0 });
    // Emitted last, once the attempt has ended.
    emit timeExpired();
}

void ExamController::onHeartbeatTick()
{
    // With no running attempt, no session token or no server client, there is nothing to keep
    // alive.
    if (!m_attempt.running || m_attempt.sessionToken.isEmpty() || !m_networkManager)
        return;
    // The countdown stands still during a rechallenge, but the time left is still the time left.
    m_networkManager->sendHeartbeat(
        m_attempt.sessionToken, m_exam.examId, m_exam.timeLimitSeconds > 0 ? m_attempt.remainingSeconds : 0);
}

void ExamController::finishExam()
{
    // A second call, or one after another ending, is ignored by endAttempt.
    endAttempt({ AttemptEnding::Reason::Finished, {}, 0 });
}

void ExamController::endAttempt(const AttemptEnding& ending)
{
    const QString& examId = m_exam.examId;
    const QString& corr = m_attempt.correlationId;
    if (m_attempt.finished) {
        // A rechallenge failure after the end, or the time running out under a modal dialog.
        JsonLogger::debug(kExam, QStringLiteral("finishIgnored"), { { QStringLiteral("examId"), examId } }, corr);
        return;
    }
    ExamAttempt& a = m_attempt;
    a.finished = true;
    a.running = false;
    a.rechallengePending = false;
    a.cameraPausedForRechallenge = false;
    if (m_focusWatcher)
        m_focusWatcher->stop();

    // Decided before the automatic sending below, so an attempt whose answers never left is first
    // judged as such.
    a.outcome = AttemptOutcome::atFinish(
        a.outcome, a.submitted(), a.focusLosses.spikeReported(), a.forbiddenProcessDetections);
    const qint64 nowMs = now();

    // The summary goes once per attempt; the finished guard above already stops a second ending.
    if (!a.summarySent) {
        sendEvent(QStringLiteral("exam_attempt_summary"),
            { { QStringLiteral("examId"), examId }, { QStringLiteral("attemptId"), a.attemptId },
                { QStringLiteral("correlationId"), corr }, { QStringLiteral("startTs"), a.startedAtMs },
                { QStringLiteral("endTs"), nowMs },
                { QStringLiteral("durationMs"), a.startedAtMs > 0 ? nowMs - a.startedAtMs : 0 },
                { QStringLiteral("focusLossCount"), a.focusLossCount },
                { QStringLiteral("fullscreenExitCount"), a.fullscreenExitCount },
                { QStringLiteral("forbiddenProcessDetections"), a.forbiddenProcessDetections },
                { QStringLiteral("screenshotAttemptCount"), a.screenshotAttemptCount },
                { QStringLiteral("blockedShortcutCount"), a.blockedShortcutCount },
                { QStringLiteral("escalationCount"), a.escalationCount },
                { QStringLiteral("burstCount"), a.burstCount },
                { QStringLiteral("suppressedFocusLoss"), a.focusLosses.suppressedCount() },
                { QStringLiteral("outcome"), a.outcome.outcome },
                { QStringLiteral("outcomeReason"), a.outcome.reason } });
        a.summarySent = true;
    }
    // Sent on every ending, after the summary.
    sendEvent(QStringLiteral("exam_finish"),
        { { QStringLiteral("examId"), examId }, { QStringLiteral("attemptId"), a.attemptId },
            { QStringLiteral("focusLossCount"), a.focusLossCount }, { QStringLiteral("outcome"), a.outcome.outcome },
            { QStringLiteral("outcomeReason"), a.outcome.reason } });
    JsonLogger::security(QStringLiteral("exam_finish"),
        { { QStringLiteral("examId"), examId }, { QStringLiteral("attemptId"), a.attemptId },
            { QStringLiteral("focusLossCount"), a.focusLossCount },
            { QStringLiteral("fullscreenExitCount"), a.fullscreenExitCount },
            { QStringLiteral("forbiddenProcessDetections"), a.forbiddenProcessDetections },
            { QStringLiteral("outcome"), a.outcome.outcome }, { QStringLiteral("outcomeReason"), a.outcome.reason },
            { QStringLiteral("suppressedFocusLoss"), a.focusLosses.suppressedCount() } },
        corr);

    // Only answers that never left go now: a result that came back in between, whatever it said,
    // does not make a second copy.
    if (m_networkManager && !a.answers.isEmpty() && !a.submitted()) {
        JsonLogger::info(kExam, QStringLiteral("autoSubmitOnFinish"),
            { { QStringLiteral("integrityHash"), a.questionsHash } }, corr);
        sendSubmission();
        // Example: aborted / finish_without_submission becomes forced / auto_submit_post_finish,
        // while an outcome set earlier stays as it was.
        a.outcome = AttemptOutcome::afterAutomaticSubmission(a.outcome);
    }
    // Without a server client the answers have nowhere to go, however the attempt ended: the
    // closing screen must not count on a result that never comes.
    if (!m_networkManager && !a.submitted())
        a.submission = ExamAttempt::Submission::Local;

    // Fullscreen is released before the timers stop.
    emit fullscreenModeRequested(false);

    // Every attempt timer stops and the camera is switched off; the process scan keeps its own
    // schedule.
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
    // Pending media is dropped here too, so nothing captured for this attempt waits for the next
    // one.
    ProctoringClient::purgePendingMedia();
    // Disabled only when it took effect at the beginning, then marked inactive.
    if (a.captureExclusionActive && m_examWindow) {
        CaptureExclusion::disable(m_examWindow);
        a.captureExclusionActive = false;
    }
    JsonLogger::info(kExam, QStringLiteral("examFinished"),
        { { QStringLiteral("examId"), examId }, { QStringLiteral("focusLossCount"), a.focusLossCount } }, corr);
    // The ending is stored only now, after every record above, and attemptEnded goes out last, so
    // its receivers find the timers stopped and the outcome final.
    a.ending = ending;
    JsonLogger::info(kExam, QStringLiteral("attemptEnded"),
        { { QStringLiteral("examId"), examId }, { QStringLiteral("reason"), ending.reasonName() },
            { QStringLiteral("submission"), static_cast<int>(a.submission) } },
        corr);
    emit attemptEnded(ending);
}

void ExamController::requestFullscreenExit()
{
    // Only asks the screen to leave fullscreen; the attempt and its timers go on.
    emit fullscreenModeRequested(false);
}

bool ExamController::nextQuestion()
{
    // Example: with 5 questions, index 4 is the last and stays put. With none, size − 1 is −1, so
    // index 0 stays too.
    if (m_attempt.currentQuestionIndex >= m_exam.questions.size() - 1)
        return false;
    emit questionChanged(++m_attempt.currentQuestionIndex);
    return true;
}

bool ExamController::previousQuestion()
{
    if (m_attempt.currentQuestionIndex <= 0)
        return false;
    emit questionChanged(--m_attempt.currentQuestionIndex);
    return true;
}

bool ExamController::goToQuestion(int index)
{
    // Any index inside the list is accepted, the current one included, and questionChanged goes
    // out even then.
    if (index < 0 || index >= m_exam.questions.size())
        return false;
    m_attempt.currentQuestionIndex = index;
    emit questionChanged(index);
    return true;
}
