// Exam controller: answers, the questions hash and the submission with its result.
#include "ExamController.h"

#include "JsonLogger.h"
#include "QuestionsHash.h"

namespace {

const QString kExam = QStringLiteral("exam");

} // namespace

int ExamController::answerAt(int index) const
{
    if (index < 0 || index >= m_answers.size())
        return -1;
    return m_answers.at(index);
}

void ExamController::setAnswer(int index, int value)
{
    if (index < 0 || index >= m_answers.size())
        return;
    m_answers[index] = value;
    captureAnswerPhoto(index);
}

void ExamController::storeAnswer(int index, int value)
{
    setAnswer(index, value);
}

bool ExamController::allQuestionsAnswered() const
{
    return !m_answers.contains(-1);
}

QString ExamController::computeQuestionsHash() const
{
    return QuestionsHash::compute(m_questions);
}

NetworkManager::SubmissionMeta ExamController::buildSubmissionMeta() const
{
    NetworkManager::SubmissionMeta meta;
    meta.correlationId = m_correlationId;
    meta.sessionToken = m_sessionToken;
    meta.focusLossCount = m_focusLossCount;
    if (m_focusLosses.spikeReported())
        meta.anomalies.insert(QStringLiteral("focusSpike"), true);
    const auto addCount = [&meta](const QString& key, int count) {
        if (count > 0)
            meta.anomalies.insert(key, count);
    };
    addCount(QStringLiteral("fullscreenExitCount"), m_fullscreenExitCount);
    addCount(QStringLiteral("forbiddenProcessDetections"), m_forbiddenProcessDetections);
    addCount(QStringLiteral("screenshotAttemptCount"), m_screenshotAttemptCount);
    addCount(QStringLiteral("blockedShortcutCount"), m_blockedShortcutCount);
    return meta;
}

void ExamController::sendSubmission()
{
    m_submissionInFlight = true;
    m_networkManager->submitQcmAnswers(m_examId, m_answers, m_questionsHash, m_startedAtMs, buildSubmissionMeta());
}

void ExamController::submitAnswers()
{
    if (m_submitting)
        return;
    m_submitting = true;
    if (!m_networkManager)
        return;
    if (m_questionsHash.isEmpty())
        m_questionsHash = computeQuestionsHash();
    if (m_startedAtMs == 0)
        m_startedAtMs = now();
    sendSubmission();
}

void ExamController::onQcmSubmitted(bool success, const QJsonObject& result)
{
    // The server client reports the offline replay's results through the same signal: only the
    // answer to this attempt's own submission may end it or tell the candidate anything.
    if (!m_submissionInFlight || result.value(QStringLiteral("correlationId")).toString() != m_correlationId) {
        JsonLogger::debug(kExam, QStringLiteral("submitResultIgnored"),
            { { QStringLiteral("success"), success }, { QStringLiteral("inFlight"), m_submissionInFlight } },
            m_correlationId);
        return;
    }
    m_submissionInFlight = false;

    if (!success) {
        JsonLogger::error(kExam, QStringLiteral("submitFailed"), {}, m_correlationId);
        m_submitting = false;
        emit answersSubmitted(false, QStringLiteral("Erreur lors de la soumission de l'examen. Veuillez réessayer."));
        return;
    }

    m_outcome = AttemptOutcome::afterSubmissionSuccess(m_outcome);
    const int score = result.value(QStringLiteral("score")).toInt();
    const double percentage = result.value(QStringLiteral("percentage")).toDouble();
    const int correctAnswers = result.value(QStringLiteral("correctAnswers")).toInt();
    const int totalQuestions = result.value(QStringLiteral("totalQuestions")).toInt();
    const int timeSpent = result.value(QStringLiteral("timeSpent")).toInt();
    JsonLogger::info(kExam, QStringLiteral("submitSuccess"),
        { { QStringLiteral("score"), score }, { QStringLiteral("percentage"), percentage },
            { QStringLiteral("correctAnswers"), correctAnswers },
            { QStringLiteral("totalQuestions"), totalQuestions } },
        m_correlationId);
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
