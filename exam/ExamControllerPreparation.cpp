// Exam controller: preparing an exam, the demo questions and the time limit.
#include "ExamController.h"

#include "ExamTimeLimit.h"
#include "JsonLogger.h"

#include <QTimer>
#include <QUuid>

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
        m_attempt.correlationId);
    if (m_attempt.running) {
        // Left running, this attempt's countdown would later send the new exam's empty answers
        // under the new exam's id; it ends here instead, and its own answers go to its own exam.
        JsonLogger::warn(kExam, QStringLiteral("attemptEndedByPrepare"),
            { { QStringLiteral("examId"), m_exam.examId }, { QStringLiteral("qcmId"), qcmId } },
            m_attempt.correlationId);
        endAttempt({ AttemptEnding::Reason::AnotherExamPrepared, {}, 0 });
    }
    if (m_exam.startPending || m_exam.startAwaitingQuestions) {
        JsonLogger::info(kExam, QStringLiteral("pendingStartWithdrawn"),
            { { QStringLiteral("examId"), m_exam.examId }, { QStringLiteral("qcmId"), qcmId } },
            m_attempt.correlationId);
        noteWithdrawnSessionRequest();
    }
    // Everything of the earlier exam goes: its questions, answers, limit, deferred metrics and any
    // start still waiting for a session.
    PreparedExam exam;
    exam.generation = ++m_preparations;
    exam.examId = qcmId;
    exam.attemptId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    exam.correlationId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    exam.questionsState = PreparedExam::Questions::Loading;
    m_exam = exam;
    m_attempt = freshAttempt();
    m_proctoringClient.setAttemptId(m_attempt.attemptId);

    if (m_networkManager)
        m_networkManager->fetchForbiddenProcesses();
    emit securityCheckCompleted(runSecurityChecks());

    if (m_networkManager) {
        JsonLogger::info(
            kExam, QStringLiteral("fetchQuestions"), { { QStringLiteral("qcmId"), qcmId } }, m_attempt.correlationId);
        m_networkManager->fetchQcmQuestions(qcmId);
        return;
    }
    JsonLogger::warn(kExam, QStringLiteral("netUnavailableUsingDemo"), { { QStringLiteral("qcmId"), qcmId } },
        m_attempt.correlationId);
    m_exam.questions = demoQuestions();
    m_exam.questionsState = PreparedExam::Questions::Loaded;
    m_attempt.answers = QList<int>(m_exam.questions.size(), -1);
    JsonLogger::debug(kExam, QStringLiteral("demoQuestionsPrepared"),
        { { QStringLiteral("count"), m_exam.questions.size() } }, m_attempt.correlationId);
    emit examPrepared(m_exam.questions);
}

void ExamController::onQcmQuestionsLoaded(const QString& qcmId, const QJsonArray& list)
{
    if (qcmId != m_exam.examId || m_exam.questionsState != PreparedExam::Questions::Loading) {
        JsonLogger::warn(kExam, QStringLiteral("questionsReplyDropped"),
            { { QStringLiteral("expected"), m_exam.examId }, { QStringLiteral("got"), qcmId },
                { QStringLiteral("count"), list.size() } },
            m_attempt.correlationId);
        return;
    }
    onQcmQuestionsReady(list);
}

void ExamController::onQcmQuestionsFailed(const QString& qcmId, const QString& error)
{
    if (qcmId != m_exam.examId || m_exam.questionsState != PreparedExam::Questions::Loading) {
        JsonLogger::warn(kExam, QStringLiteral("questionsReplyDropped"),
            { { QStringLiteral("expected"), m_exam.examId }, { QStringLiteral("got"), qcmId },
                { QStringLiteral("error"), error } },
            m_attempt.correlationId);
        return;
    }
    m_exam.questionsState = PreparedExam::Questions::Failed;
    m_exam.questionsError = error;
    JsonLogger::error(kExam, QStringLiteral("questionsFailed"),
        { { QStringLiteral("qcmId"), qcmId }, { QStringLiteral("error"), error } }, m_attempt.correlationId);
    if (m_exam.startAwaitingQuestions) {
        m_exam.startAwaitingQuestions = false;
        startExam();
    }
}

void ExamController::onQcmQuestionsReady(const QJsonArray& list)
{
    // Questions reach only an exam that has not begun: an attempt's answers are indexed on the
    // list it began with.
    if (m_attempt.running || m_attempt.finished) {
        JsonLogger::warn(kExam, QStringLiteral("questionsIgnoredWhileRunning"),
            { { QStringLiteral("examId"), m_exam.examId }, { QStringLiteral("count"), list.size() } },
            m_attempt.correlationId);
        return;
    }
    m_exam.questions = ExamTimeLimit::questionsOf(list);
    m_exam.questionsState = PreparedExam::Questions::Loaded;
    m_attempt.answers = QList<int>(m_exam.questions.size(), -1);

    const ExamTimeLimit::Decision explicitLimit = ExamTimeLimit::explicitLimit(list);
    const auto apply = [this](const ExamTimeLimit::Decision& decision) {
        setExamTimeLimit(int(std::clamp<qint64>(decision.minutes, INT_MIN, INT_MAX)));
        if (decision.debugRecord)
            JsonLogger::debug(kExam, decision.event, decision.data, m_attempt.correlationId);
        else
            JsonLogger::info(kExam, decision.event, decision.data, m_attempt.correlationId);
    };
    if (explicitLimit.found)
        apply(explicitLimit);
    if (m_exam.timeLimitSeconds == 0)
        apply(ExamTimeLimit::defaultLimit(list));
    emit examPrepared(m_exam.questions);
    if (m_exam.startAwaitingQuestions) {
        m_exam.startAwaitingQuestions = false;
        startExam();
    }
}

void ExamController::setExamTimeLimit(int minutes)
{
    m_exam.timeLimitSeconds = m_attempt.remainingSeconds = ExamTimeLimit::secondsFromMinutes(minutes);
    JsonLogger::debug(kExam, QStringLiteral("timeLimitSet"),
        { { QStringLiteral("minutes"), minutes }, { QStringLiteral("seconds"), m_exam.timeLimitSeconds } },
        m_attempt.correlationId);
    if (m_exam.timeLimitSeconds > 0) {
        emit timerTick(m_attempt.remainingSeconds);
        emit timeLimitChanged(m_exam.timeLimitSeconds);
    }
}
