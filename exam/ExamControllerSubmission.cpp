// Exam controller: answers, the questions hash and the submission with its result.
#include "ExamController.h"

#include "JsonLogger.h"
#include "QuestionsHash.h"
#include "ServerNumber.h"

#include <algorithm>

namespace {

const QString kExam = QStringLiteral("exam");

} // namespace

int ExamController::answerAt(int index) const
{
    if (index < 0 || index >= m_attempt.answers.size())
        return -1;
    return m_attempt.answers.at(index);
}

void ExamController::setAnswer(int index, int value)
{
    if (index < 0 || index >= m_attempt.answers.size())
        return;
    if (m_attempt.finished) {
        // What was sent, queued or refused is what the candidate answered: it no longer changes.
        JsonLogger::warn(kExam, QStringLiteral("answerAfterEndIgnored"),
            { { QStringLiteral("index"), index }, { QStringLiteral("value"), value } }, m_attempt.correlationId);
        return;
    }
    m_attempt.answers[index] = value;
    captureAnswerPhoto(index);
}

void ExamController::storeAnswer(int index, int value)
{
    setAnswer(index, value);
}

bool ExamController::allQuestionsAnswered() const
{
    return !m_attempt.answers.contains(-1);
}

QString ExamController::computeQuestionsHash() const
{
    return QuestionsHash::compute(m_exam.questions);
}

NetworkManager::SubmissionMeta ExamController::buildSubmissionMeta() const
{
    const ExamAttempt& a = m_attempt;
    NetworkManager::SubmissionMeta meta;
    meta.correlationId = a.correlationId;
    meta.sessionToken = a.sessionToken;
    meta.focusLossCount = a.focusLossCount;
    if (a.focusLosses.spikeReported())
        meta.anomalies.insert(QStringLiteral("focusSpike"), true);
    const auto addCount = [&meta](const QString& key, int count) {
        if (count > 0)
            meta.anomalies.insert(key, count);
    };
    addCount(QStringLiteral("fullscreenExitCount"), a.fullscreenExitCount);
    addCount(QStringLiteral("forbiddenProcessDetections"), a.forbiddenProcessDetections);
    addCount(QStringLiteral("screenshotAttemptCount"), a.screenshotAttemptCount);
    addCount(QStringLiteral("blockedShortcutCount"), a.blockedShortcutCount);
    return meta;
}

void ExamController::sendSubmission()
{
    m_attempt.submission = ExamAttempt::Submission::InFlight;
    m_networkManager->submitQcmAnswers(
        m_exam.examId, m_attempt.answers, m_attempt.questionsHash, m_attempt.startedAtMs, buildSubmissionMeta());
    // The server client writes the answers to disk before the first byte leaves: from then on the
    // candidate may go, and the replay sends them if this try never hears back.
    m_attempt.answersStored = answersInOfflineQueue();
}

bool ExamController::answersInOfflineQueue() const
{
    const OfflineQueue* queue = m_networkManager ? m_networkManager->offlineQueue() : nullptr;
    if (!queue || m_attempt.correlationId.isEmpty())
        return false;
    const QList<OfflineQueue::Entry> entries = queue->entries();
    return std::any_of(entries.begin(), entries.end(), [this](const OfflineQueue::Entry& entry) {
        return entry.payload.value(QLatin1String("correlationId")).toString() == m_attempt.correlationId;
    });
}

void ExamController::submitAnswers()
{
    // Answers on their way, accepted or kept for the replay are never sent a second time, and an
    // ended attempt sends again only when the candidate asks (resendAnswers).
    if (m_attempt.finished || (m_attempt.submitted() && !m_attempt.mayResend()))
        return;
    if (!m_networkManager) {
        m_attempt.submission = ExamAttempt::Submission::Local;
        return;
    }
    if (m_attempt.questionsHash.isEmpty())
        m_attempt.questionsHash = computeQuestionsHash();
    if (m_attempt.startedAtMs == 0)
        m_attempt.startedAtMs = now();
    sendSubmission();
}

bool ExamController::resendAnswers()
{
    if (!m_attempt.finished || !m_attempt.mayResend() || !m_networkManager) {
        JsonLogger::warn(kExam, QStringLiteral("resendIgnored"),
            { { QStringLiteral("finished"), m_attempt.finished },
                { QStringLiteral("state"), static_cast<int>(m_attempt.submission) } },
            m_attempt.correlationId);
        return false;
    }
    JsonLogger::info(kExam, QStringLiteral("resendAnswers"),
        { { QStringLiteral("examId"), m_exam.examId }, { QStringLiteral("integrityHash"), m_attempt.questionsHash } },
        m_attempt.correlationId);
    sendSubmission();
    return true;
}

void ExamController::onQcmSubmitted(bool success, const QJsonObject& result)
{
    // The server client reports the offline replay's results through the same signal: only the
    // answer to this attempt's own submission may end it or tell the candidate anything, and the
    // replay's verdict on this attempt's kept answers, which the closing screen still shows as kept.
    using Submission = ExamAttempt::Submission;
    const bool own = !m_attempt.correlationId.isEmpty()
        && result.value(QStringLiteral("correlationId")).toString() == m_attempt.correlationId;
    const bool inFlight = m_attempt.submission == Submission::InFlight;
    const bool kept = m_attempt.submission == Submission::Queued || m_attempt.submission == Submission::AwaitingSignIn;
    // A refusal carries neither mark of answers still waiting on this computer.
    const bool verdict = success
        || (!result.value(QStringLiteral("offlineQueued")).toBool()
            && !result.value(QStringLiteral("offlineSaveFailed")).toBool());
    const bool keptAndDecided = kept && verdict;
    if (!own || !(inFlight || keptAndDecided)) {
        JsonLogger::debug(kExam, QStringLiteral("submitResultIgnored"),
            { { QStringLiteral("success"), success }, { QStringLiteral("inFlight"), inFlight } },
            m_attempt.correlationId);
        return;
    }
    if (keptAndDecided) {
        JsonLogger::info(kExam, success ? QStringLiteral("keptAnswersAccepted") : QStringLiteral("keptAnswersRefused"),
            { { QStringLiteral("examId"), m_exam.examId } }, m_attempt.correlationId);
    }

    if (!success) {
        const bool queued = result.value(QStringLiteral("offlineQueued")).toBool();
        m_attempt.submission = queued
            ? (result.value(QStringLiteral("awaitingSignIn")).toBool() ? Submission::AwaitingSignIn
                                                                       : Submission::Queued)
            : result.value(QStringLiteral("offlineSaveFailed")).toBool() ? Submission::SaveFailed
                                                                         : Submission::Refused;
        JsonLogger::error(kExam, QStringLiteral("submitFailed"), {}, m_attempt.correlationId);
        emit answersSubmitted(false, QStringLiteral("Erreur lors de la soumission de l'examen. Veuillez réessayer."));
        return;
    }

    m_attempt.submission = ExamAttempt::Submission::Accepted;
    m_attempt.outcome = AttemptOutcome::afterSubmissionSuccess(m_attempt.outcome);
    const auto count
        = [&result](const char* key) { return ServerNumber::wholeInt(result.value(QLatin1String(key))).value_or(0); };
    const int score = count("score");
    const double percentage = ServerNumber::decimal(result.value(QLatin1String("percentage"))).value_or(0.0);
    const int correctAnswers = count("correctAnswers");
    const int totalQuestions = count("totalQuestions");
    const int timeSpent = count("timeSpent");
    JsonLogger::info(kExam, QStringLiteral("submitSuccess"),
        { { QStringLiteral("score"), score }, { QStringLiteral("percentage"), percentage },
            { QStringLiteral("correctAnswers"), correctAnswers },
            { QStringLiteral("totalQuestions"), totalQuestions } },
        m_attempt.correlationId);
    const QString message = QStringLiteral("Examen terminé\n\nScore: %1/%2\nPourcentage: %3%\nRéponses correctes: "
                                           "%4/%5\n\nLes résultats détaillés seront disponibles sous peu.")
                                .arg(score)
                                .arg(totalQuestions)
                                .arg(percentage, 0, 'f', 1)
                                .arg(correctAnswers)
                                .arg(totalQuestions);
    const QJsonObject results { { QStringLiteral("score"), score },
        { QStringLiteral("totalQuestions"), totalQuestions }, { QStringLiteral("percentage"), percentage },
        { QStringLiteral("correctAnswers"), correctAnswers }, { QStringLiteral("timeSpent"), timeSpent } };
    emit examResultsReceived(results);
    emit answersSubmitted(true, message);
    emit examFinished();
}
