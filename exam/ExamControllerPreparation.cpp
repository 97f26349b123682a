// Exam controller: preparing an exam, the demo questions and the time limit.
#include "ExamController.h"

#include "ExamTimeLimit.h"
#include "JsonLogger.h"

#include <QTimer>

#include <algorithm>
#include <climits>

namespace {

const QString kExam = QStringLiteral("exam");

QJsonObject demoQuestion(int id, const QString& text, int timeLimit, const QStringList& answers, int correctId)
{
    QJsonArray answerList;
    for (int i = 0; i < answers.size(); ++i) {
        answerList.append(QJsonObject { { QStringLiteral("id"), i + 1 }, { QStringLiteral("text"), answers.at(i) },
            { QStringLiteral("is_correct"), i + 1 == correctId } });
    }
    return { { QStringLiteral("id"), id }, { QStringLiteral("question_text"), text },
        { QStringLiteral("time_limit"), timeLimit }, { QStringLiteral("answers"), answerList } };
}

} // namespace

QJsonArray ExamController::demoQuestions() const
{
    return {
        demoQuestion(1, QStringLiteral("Quelle est la capitale de la France?"), 30,
            { QStringLiteral("Lyon"), QStringLiteral("Paris"), QStringLiteral("Marseille"), QStringLiteral("Lille") },
            2),
        demoQuestion(2, QStringLiteral("Combien font 2+2?"), 20,
            { QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6") }, 2),
        demoQuestion(3, QStringLiteral("Quel est le plus long fleuve de France?"), 25,
            { QStringLiteral("La Seine"), QStringLiteral("La Loire"), QStringLiteral("Le Rhône"),
                QStringLiteral("La Garonne") },
            2),
    };
}

void ExamController::prepareExam(const QString& qcmId)
{
    JsonLogger::debug(kExam, QStringLiteral("prepareExam"),
        { { QStringLiteral("qcmId"), qcmId }, { QStringLiteral("isEmpty"), qcmId.isEmpty() },
            { QStringLiteral("length"), qcmId.size() } },
        m_correlationId);
    if (m_running) {
        // Left running, this attempt's countdown would later send the new exam's empty answers
        // under the new exam's id; it ends here instead, and its own answers go to its own exam.
        JsonLogger::warn(kExam, QStringLiteral("attemptEndedByPrepare"),
            { { QStringLiteral("examId"), m_examId }, { QStringLiteral("qcmId"), qcmId } }, m_correlationId);
        finishExam();
    }
    m_examId = qcmId;
    m_currentQuestionIndex = 0;
    m_running = false;
    m_submitting = false;
    m_submissionInFlight = false;
    // A session asked for the previous exam answers with that exam's id and begins nothing, so
    // waiting for it would refuse every start of this one.
    m_startPending = false;
    // Each exam decides its own limit; an exam without one must not inherit the previous one's.
    m_timeLimitSeconds = 0;
    m_remainingSeconds = 0;
    if (m_networkManager)
        m_networkManager->fetchForbiddenProcesses();
    emit securityCheckCompleted(runSecurityChecks());
    m_answers.clear();

    if (m_networkManager) {
        JsonLogger::info(
            kExam, QStringLiteral("fetchQuestions"), { { QStringLiteral("qcmId"), qcmId } }, m_correlationId);
        m_networkManager->fetchQcmQuestions(qcmId);
        return;
    }
    JsonLogger::warn(
        kExam, QStringLiteral("netUnavailableUsingDemo"), { { QStringLiteral("qcmId"), qcmId } }, m_correlationId);
    m_questions = demoQuestions();
    m_answers = QList<int>(m_questions.size(), -1);
    JsonLogger::debug(kExam, QStringLiteral("demoQuestionsPrepared"),
        { { QStringLiteral("count"), m_questions.size() } }, m_correlationId);
    emit examPrepared(m_questions);
}

void ExamController::onQcmQuestionsReady(const QJsonArray& list)
{
    // A list that reaches an attempt already holding questions comes too late or for another
    // exam: it must not wipe the answers given so far. An attempt that began before its own list
    // arrived holds none, and waits for it.
    const bool awaitedByAttempt = m_running && m_answers.isEmpty();
    if (m_running && !awaitedByAttempt) {
        JsonLogger::warn(kExam, QStringLiteral("questionsIgnoredWhileRunning"),
            { { QStringLiteral("examId"), m_examId }, { QStringLiteral("count"), list.size() } }, m_correlationId);
        return;
    }
    m_questions = ExamTimeLimit::questionsOf(list);
    m_answers = QList<int>(m_questions.size(), -1);

    const ExamTimeLimit::Decision explicitLimit = ExamTimeLimit::explicitLimit(list);
    const auto apply = [this](const ExamTimeLimit::Decision& decision) {
        setExamTimeLimit(int(std::clamp<qint64>(decision.minutes, INT_MIN, INT_MAX)));
        if (decision.debugRecord)
            JsonLogger::debug(kExam, decision.event, decision.data, m_correlationId);
        else
            JsonLogger::info(kExam, decision.event, decision.data, m_correlationId);
    };
    if (explicitLimit.found)
        apply(explicitLimit);
    if (m_timeLimitSeconds == 0)
        apply(ExamTimeLimit::defaultLimit(list));
    if (awaitedByAttempt) {
        // The attempt began on no questions: its fingerprint and countdown follow the list now.
        m_questionsHash = computeQuestionsHash();
        if (m_timeLimitSeconds > 0 && !m_countdownTimer->isActive() && !m_rechallengePending)
            m_countdownTimer->start();
    }
    emit examPrepared(m_questions);
}

void ExamController::setExamTimeLimit(int minutes)
{
    m_timeLimitSeconds = m_remainingSeconds = ExamTimeLimit::secondsFromMinutes(minutes);
    JsonLogger::debug(kExam, QStringLiteral("timeLimitSet"),
        { { QStringLiteral("minutes"), minutes }, { QStringLiteral("seconds"), m_timeLimitSeconds } }, m_correlationId);
    if (m_timeLimitSeconds > 0) {
        emit timerTick(m_remainingSeconds);
        emit timeLimitChanged(m_timeLimitSeconds);
    }
}
