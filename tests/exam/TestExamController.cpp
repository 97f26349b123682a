#include "ExamTestKit.h"
#include "LogCapture.h"
#include "ProctoringClient.h"
#include "QuestionsHash.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QCameraDevice>
#include <QDir>
#include <QFile>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

namespace {

// The threads of this process whose name starts with the prefix.
QStringList threadsNamed(const QString& prefix)
{
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        const QString name = QString::fromUtf8(comm.readAll()).trimmed();
        if (name.startsWith(prefix))
            names.append(name);
    }
    return names;
}

} // namespace

class TestExamController : public QObject
{
    Q_OBJECT

private:
    // A controller on a stepped clock with a scripted camera.
    struct Attempt
    {
        qint64 clock = 1700000000000LL;
        ExamController controller;
        FakeCamera* camera = nullptr;

        Attempt()
        {
            controller.setClock([this] { return clock; });
            auto owned = std::make_unique<FakeCamera>();
            camera = owned.get();
            controller.setCamera(std::move(owned));
        }

        void startDemo()
        {
            controller.prepareExam(QStringLiteral("demo"));
            controller.startExam();
        }

        bool prepareOn(ExamServers& servers, const QString& qcmId = QStringLiteral("12"))
        {
            controller.setNetworkManager(servers.client.get());
            QSignalSpy prepared(&controller, &ExamController::examPrepared);
            controller.prepareExam(qcmId);
            return prepared.wait(10000);
        }

        bool startOn(ExamServers& servers, const QString& qcmId = QStringLiteral("12"))
        {
            controller.setNetworkManager(servers.client.get());
            return startExamOn(controller, qcmId);
        }
    };

    static QJsonObject lastData(const LogCapture& log, const QString& event) { return log.last(event).data; }

private slots:
    void initTestCase() { initQuietTestLogger(); }

    void init() { ProctoringClient::purgePendingMedia(); }

    void demoPreparationHasThreeQuestionsAndNoLimit()
    {
        ExamController controller;
        QStringList order;
        connect(&controller, &ExamController::securityCheckCompleted, this, [&] { order << "checks"; });
        connect(&controller, &ExamController::examPrepared, this, [&] { order << "prepared"; });
        QSignalSpy prepared(&controller, &ExamController::examPrepared);
        QSignalSpy limit(&controller, &ExamController::timeLimitChanged);
        controller.prepareExam(QStringLiteral("demo"));
        QCOMPARE(order, QStringList({ "checks", "prepared" }));
        const QJsonArray questions = prepared.first().first().toJsonArray();
        QCOMPARE(questions.size(), 3);
        QCOMPARE(questions.at(0).toObject().value("question_text").toString(),
            QStringLiteral("Quelle est la capitale de la France?"));
        QCOMPARE(limit.size(), 0);
        QCOMPARE(controller.answerAt(0), -1);
        QCOMPARE(controller.answerAt(3), -1);
    }

    void preparedExamDoesNotInheritTheLimit()
    {
        LogCapture log;
        ExamController controller;
        controller.prepareExam(QStringLiteral("a"));
        controller.onQcmQuestionsReady({ QJsonObject { { "metadata", true }, { "time_limit", 45 } },
            QJsonObject { { "id", 1 }, { "question_text", "Q" }, { "answers", QJsonArray() } } });
        QCOMPARE(controller.remainingSeconds(), 45 * 60);

        log.clear();
        controller.prepareExam(QStringLiteral("b"));
        controller.onQcmQuestionsReady(
            { QJsonObject { { "id", 1 }, { "question_text", "Q" }, { "answers", QJsonArray() } } });
        // A question list with no limit of its own: the default rule, not the previous exam's 45.
        QCOMPARE(controller.remainingSeconds(), 60 * 60);
        QCOMPARE(lastData(log, "timeLimitApplied").value("source").toString(), QStringLiteral("default"));
    }

    void questionListDecidesTheLimit_data()
    {
        QTest::addColumn<QJsonArray>("list");
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("questionCount");
        const QJsonObject q { { "id", 1 }, { "question_text", "Q" }, { "answers", QJsonArray() } };
        QJsonObject timed = q;
        timed.insert("time_limit", 20);
        QTest::newRow("metadata limit") << QJsonArray { QJsonObject {
                                                            { "metadata", QJsonObject { { "time_limit", 45 } } } },
            q } << "timeLimitFromQcmMetadata"
                                        << int(JsonLogger::Info) << 45 * 60 << 1;
        // 20 s and 30 s by default: 50 s, so one minute.
        QTest::newRow("computed from the questions")
            << QJsonArray { timed, q } << "timeLimitComputedFromQuestions" << int(JsonLogger::Debug) << 60 << 2;
        // What the server client makes of a reply whose "time_limit" is "30": thirty minutes, not
        // the three that the questions' own limits would give.
        QTest::newRow("metadata limit as text")
            << QJsonArray { QJsonObject { { "metadata", true }, { "time_limit", "30" } }, q, q, q, q }
            << "timeLimitFromQcmMetadata" << int(JsonLogger::Info) << 30 * 60 << 4;
        QTest::newRow("empty list") << QJsonArray() << "timeLimitApplied" << int(JsonLogger::Info) << 3600 << 0;
        // -120 s among the questions' limits gives no minute; the default rule keeps the value.
        QTest::newRow("negative limit kept by the default rule")
            << QJsonArray { QJsonObject { { "time_limit", -120 } } } << "timeLimitApplied" << int(JsonLogger::Info)
            << -7200 << 0;
    }

    void questionListDecidesTheLimit()
    {
        QFETCH(QJsonArray, list);
        QFETCH(QString, event);
        QFETCH(int, level);
        QFETCH(int, seconds);
        QFETCH(int, questionCount);
        LogCapture log;
        ExamController controller;
        QStringList order;
        connect(&controller, &ExamController::timerTick, this, [&] { order << "tick"; });
        connect(&controller, &ExamController::timeLimitChanged, this, [&] { order << "limit"; });
        connect(&controller, &ExamController::examPrepared, this, [&] { order << "prepared"; });
        QSignalSpy prepared(&controller, &ExamController::examPrepared);
        controller.onQcmQuestionsReady(list);
        QCOMPARE(controller.remainingSeconds(), seconds);
        QCOMPARE(int(log.last(event).level), level);
        QCOMPARE(log.last(event).component, QStringLiteral("exam"));
        QCOMPARE(log.count("timeLimitApplied"), event == QLatin1String("timeLimitApplied") ? 1 : 0);
        QCOMPARE(prepared.first().first().toJsonArray().size(), questionCount);
        QCOMPARE(order, seconds > 0 ? QStringList({ "tick", "limit", "prepared" }) : QStringList({ "prepared" }));
    }

    void hugeLimitSaturates()
    {
        ExamController controller;
        QSignalSpy limit(&controller, &ExamController::timeLimitChanged);
        controller.setExamTimeLimit(40000000);
        QCOMPARE(controller.remainingSeconds(), INT_MAX);
        QCOMPARE(limit.first().first().toInt(), INT_MAX);
        controller.setExamTimeLimit(5);
        QCOMPARE(limit.last().first().toInt(), 300);
    }

    void navigation()
    {
        ExamController controller;
        controller.prepareExam(QStringLiteral("demo"));
        QSignalSpy changed(&controller, &ExamController::questionChanged);
        QVERIFY(controller.goToQuestion(0));
        QVERIFY(controller.nextQuestion());
        QVERIFY(controller.nextQuestion());
        QVERIFY(!controller.nextQuestion());
        QVERIFY(controller.previousQuestion());
        QVERIFY(!controller.goToQuestion(3));
        QVERIFY(!controller.goToQuestion(-1));
        QCOMPARE(changed.size(), 4);
        QCOMPARE(controller.currentQuestionIndex(), 1);
    }

    void countdownSubmitsBeforeTellingTheCandidate()
    {
        ExamServers servers;
        QVERIFY(servers.start());
        Attempt a;
        QVERIFY(a.startOn(servers));
        a.controller.setExamTimeLimit(1);
        a.controller.setAnswer(0, 1);

        QSignalSpy ticks(&a.controller, &ExamController::timerTick);
        QSignalSpy expired(&a.controller, &ExamController::timeExpired);
        QTimer* countdown = timerOf(a.controller, "countdownTimer");
        QVERIFY(countdown);
        for (int i = 0; i < 60; ++i)
            fire(countdown);
        QCOMPARE(ticks.size(), 60);
        QCOMPARE(ticks.last().first().toInt(), 0);
        QCOMPARE(expired.size(), 0);

        // The screen answers the expiry with a modal notice: the answers must reach the server
        // while it is still open.
        bool submittedUnderNotice = false;
        connect(&a.controller, &ExamController::timeExpired, this, [&] {
            submittedUnderNotice = QTest::qWaitFor([&] { return servers.exam.submissions().size() == 1; }, 5000);
        });
        QSignalSpy fullscreen(&a.controller, &ExamController::fullscreenModeRequested);
        fire(countdown);
        QCOMPARE(expired.size(), 1);
        QVERIFY(submittedUnderNotice);
        QVERIFY(!a.controller.isRunning());
        QCOMPARE(fullscreen.size(), 1);
        QVERIFY(!countdown->isActive());
        QTest::qWait(100);
        QCOMPARE(servers.exam.submissions().size(), 1);
        QCOMPARE(servers.exam.submissions().first().toObject().value("answers").toObject().value("0").toInt(), 1);
    }

    void outcome_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("reason");
        QTest::newRow("finish without submission") << "finish"
                                                   << "aborted"
                                                   << "finish_without_submission";
        QTest::newRow("submit then finish") << "submit"
                                            << "submitted"
                                            << "auto_submitted_finish";
        QTest::newRow("result before finish") << "result"
                                              << "submitted"
                                              << "user_submitted";
        QTest::newRow("focus spike") << "spike"
                                     << "forced"
                                     << "security_compromised";
        QTest::newRow("four shortcuts") << "shortcuts"
                                        << "forced"
                                        << "infractions_exceeded:shortcut";
        QTest::newRow("time runs out") << "expiry"
                                       << "submitted"
                                       << "auto_submitted_finish";
        QTest::newRow("time runs out, result before finish") << "expiry then result"
                                                             << "submitted"
                                                             << "auto_submitted_finish";
        QTest::newRow("rechallenge failed") << "rechallenge"
                                            << "aborted"
                                            << "rechallenge_failed";
    }

    void outcome()
    {
        QFETCH(QString, ending);
        QFETCH(QString, outcome);
        QFETCH(QString, reason);
        ExamServers servers;
        QVERIFY(servers.start());
        Attempt a;
        QVERIFY(a.startOn(servers));
        LogCapture log;
        QSignalSpy results(&a.controller, &ExamController::answersSubmitted);

        if (ending == "submit") {
            a.controller.submitAnswers();
        } else if (ending == "result") {
            a.controller.submitAnswers();
            QVERIFY(results.wait(10000));
        } else if (ending == "spike") {
            for (int i = 1; i <= 5; ++i) {
                a.clock += 500;
                a.controller.onFocusLost(i);
            }
        } else if (ending == "shortcuts") {
            for (int i = 0; i < 4; ++i) {
                a.clock += 2000;
                a.controller.onBlockedShortcut(QStringLiteral("Alt+Tab"));
            }
            QVERIFY(!a.controller.isRunning());
        } else if (ending.startsWith("expiry")) {
            QTimer* countdown = timerOf(a.controller, "countdownTimer");
            for (int i = 0; i <= 600 && a.controller.isRunning(); ++i)
                fire(countdown);
            QVERIFY(!a.controller.isRunning());
            if (ending == "expiry then result") {
                QVERIFY(results.wait(10000));
                QCOMPARE(results.first().first().toBool(), true);
            }
        } else if (ending == "rechallenge") {
            a.controller.onRechallengeTick();
            a.controller.onRechallengeFailed();
            QVERIFY(!a.controller.isRunning());
        }
        a.controller.finishExam();

        const QJsonObject finish = lastData(log, "exam_finish");
        QCOMPARE(finish.value("outcome").toString(), outcome);
        QCOMPARE(finish.value("outcomeReason").toString(), reason);
        QCOMPARE(log.count("exam_finish"), 1);
        QVERIFY(QTest::qWaitFor([&] { return !servers.eventsOfType("exam_attempt_summary").isEmpty(); }, 10000));
        const QJsonObject summary
            = servers.eventsOfType("exam_attempt_summary").first().event.value("payload").toObject();
        QCOMPARE(summary.value("outcome").toString(), outcome);
        QCOMPARE(summary.value("outcomeReason").toString(), reason);
        // Every ending sends the answers exactly once.
        QVERIFY(QTest::qWaitFor([&] { return servers.exam.submissions().size() == 1; }, 10000));
        QTest::qWait(50);
        QCOMPARE(servers.exam.submissions().size(), 1);
        // The server's result, whenever it came back, does not rewrite the reason of a submission.
        if (outcome == QLatin1String("submitted"))
            QCOMPARE(a.controller.attempt().outcome.reason, reason);
    }

    void finishedAttemptFinishesOnce()
    {
        LogCapture log;
        Attempt a;
        a.startDemo();
        a.controller.onRechallengeTick();
        a.controller.finishExam();
        // A rechallenge answered after the end, then the time running out under a notice.
        a.controller.onRechallengeFailed();
        a.controller.finishExam();
        QCOMPARE(log.count("exam_finish"), 1);
        QCOMPARE(log.count("rechallenge_failed"), 0);
        QCOMPARE(lastData(log, "exam_finish").value("outcome").toString(), QStringLiteral("aborted"));
    }

    void freshControllerFinishes()
    {
        ExamServers servers;
        QVERIFY(servers.start());
        LogCapture log;
        ExamController controller;
        controller.setNetworkManager(servers.client.get());
        controller.finishExam();
        QCOMPARE(lastData(log, "exam_finish").value("outcomeReason").toString(),
            QStringLiteral("finish_without_submission"));
        QCOMPARE(log.count("autoSubmitOnFinish"), 0);
        QVERIFY(QTest::qWaitFor([&] { return !servers.eventsOfType("exam_attempt_summary").isEmpty(); }, 10000));
        const QJsonObject summary
            = servers.eventsOfType("exam_attempt_summary").first().event.value("payload").toObject();
        QCOMPARE(summary.value("durationMs").toInteger(), qint64(0));
        QCOMPARE(summary.value("startTs").toInteger(), qint64(0));
        QTest::qWait(100);
        for (const LoopbackHttpServer::Request& request : servers.exam.server().requests())
            QVERIFY2(!request.route.endsWith(QLatin1String("/submit")), qPrintable(request.route));
        QCOMPARE(servers.exam.submissions().size(), 0);
    }

    void secondAttemptStartsClean()
    {
        LogCapture log;
        Attempt a;
        QSignalSpy unavailable(&a.controller, &ExamController::webcamInitializationFailed);
        a.startDemo();
        QVERIFY(a.camera->isActive());
        // One counted loss and four suppressed ones: a spike, one infraction.
        for (int i = 1; i <= 5; ++i) {
            a.clock += 400;
            a.controller.onFocusLost(i);
        }
        a.controller.onFullscreenExit();
        a.controller.onScreenshotAttempt(QStringLiteral("PrintScreen"));
        for (int i = 0; i < 3; ++i)
            a.camera->dropOut();
        QCOMPARE(unavailable.size(), 1);
        a.controller.finishExam();
        QVERIFY(!a.camera->isActive());
        const QJsonObject first = lastData(log, "exam_finish");
        QCOMPARE(first.value("outcome").toString(), QStringLiteral("forced"));

        log.clear();
        a.clock += 600000;
        a.startDemo();
        QVERIFY(a.controller.isRunning());
        // The camera made for the first attempt works for the second.
        QVERIFY(a.camera->isActive());
        a.camera->dropOut();
        QCOMPARE(unavailable.size(), 1);
        QCOMPARE(lastData(log, "webcamInitStatusFail").value("attempt").toInt(), 1);
        a.clock += 1000;
        a.controller.onFocusLost(6);
        // One loss in this attempt: counted, no spike, no warning.
        QCOMPARE(lastData(log, "focus_lost").value("count").toInt(), 1);
        QCOMPARE(lastData(log, "focus_lost").value("debounced").toBool(), false);
        QCOMPARE(log.count("focus_spike_detected"), 0);
        QCOMPARE(log.count("capture_escalated"), 1);
        a.controller.finishExam();
        const QJsonObject second = lastData(log, "exam_finish");
        QCOMPARE(second.value("outcome").toString(), QStringLiteral("aborted"));
        QCOMPARE(second.value("focusLossCount").toInt(), 1);
        QCOMPARE(second.value("fullscreenExitCount").toInt(), 0);
        QCOMPARE(second.value("suppressedFocusLoss").toInt(), 0);
    }

    void startIsIgnoredWhilePendingOrRunning()
    {
        ExamServers servers;
        QVERIFY(servers.start());
        Attempt a;
        QVERIFY(a.prepareOn(servers));
        QSignalSpy started(&a.controller, &ExamController::examStarted);
        QSignalSpy pending(&a.controller, &ExamController::examStartPending);
        a.controller.startExam();
        a.controller.startExam();
        QVERIFY(started.wait(10000));
        a.controller.startExam();
        QTest::qWait(100);
        QCOMPARE(pending.size(), 1);
        QCOMPARE(started.size(), 1);
        QCOMPARE(servers.exam.server().requests(QStringLiteral("exam/start")).size(), 1);
    }

    void wrongExamSessionBeginsNothing()
    {
        Attempt a;
        a.controller.prepareExam(QStringLiteral("12"));
        QSignalSpy started(&a.controller, &ExamController::examStarted);
        a.controller.onExamSessionStarted(QStringLiteral("sess"), QStringLiteral("27"));
        QCOMPARE(started.size(), 0);
        QVERIFY(!a.controller.isRunning());
    }

    void openingAnotherExamEndsTheRunningAttempt()
    {
        ExamServers servers;
        QVERIFY(servers.start());
        Attempt a;
        QVERIFY(a.startOn(servers));
        a.controller.setAnswer(0, 1);
        LogCapture log;
        QSignalSpy fullscreen(&a.controller, &ExamController::fullscreenModeRequested);
        a.controller.prepareExam(QStringLiteral("27"));
        QVERIFY(!a.controller.isRunning());
        QVERIFY(!timerOf(a.controller, "countdownTimer")->isActive());
        QVERIFY(!a.camera->isActive());
        QCOMPARE(fullscreen.size(), 1);
        QCOMPARE(log.count("exam_finish"), 1);
        QCOMPARE(lastData(log, "exam_finish").value("examId").toString(), QStringLiteral("12"));
        // The answers given so far reach the exam they were given for, and nothing is sent for
        // the exam just opened.
        QVERIFY(QTest::qWaitFor(
            [&] { return servers.exam.server().requests(QStringLiteral("qcm/12/submit")).size() == 1; }, 10000));
        QCOMPARE(servers.exam.submissions().first().toObject().value("answers").toObject().value("0").toInt(), 1);
        QTest::qWait(100);
        QCOMPARE(servers.exam.server().requests(QStringLiteral("qcm/27/submit")).size(), 0);
    }

    void startOfAnotherExamAfterAnUnansweredStart()
    {
        ExamServers servers;
        QVERIFY(servers.start());
        LogCapture log;
        Attempt a;
        QVERIFY(a.prepareOn(servers));
        a.controller.startExam();
        // The candidate opens another exam before the first one's session is granted.
        a.controller.prepareExam(QStringLiteral("27"));
        QVERIFY(QTest::qWaitFor([&] { return log.count("sessionReplyDropped") == 1; }, 10000));
        QVERIFY(!a.controller.isRunning());

        QSignalSpy started(&a.controller, &ExamController::examStarted);
        a.controller.startExam();
        QVERIFY(started.wait(10000));
        QCOMPARE(log.count("startIgnored"), 0);
        const auto starts = servers.exam.server().requests(QStringLiteral("exam/start"));
        QCOMPARE(starts.size(), 2);
        QCOMPARE(starts.last().json().object().value("qcmId").toString(), QStringLiteral("27"));
    }

    void questionsArrivingDuringAnAttemptAreIgnored()
    {
        Attempt a;
        a.startDemo();
        a.controller.setAnswer(1, 2);
        a.controller.onQcmQuestionsReady({ QJsonObject { { "id", 9 }, { "question_text", "Autre" } } });
        QCOMPARE(a.controller.answerAt(1), 2);
        QVERIFY(a.controller.goToQuestion(2));
    }

    // The presence check may pass before the questions come back: the start waits for them, and
    // the attempt begins on this exam's own list.
    void startWaitsForItsOwnQuestions()
    {
        ExamServers servers;
        QVERIFY(servers.start());
        servers.exam.setDelay(QStringLiteral("qcm/12/questions"), 800);
        Attempt a;
        a.controller.setNetworkManager(servers.client.get());
        QSignalSpy pending(&a.controller, &ExamController::examStartPending);
        QSignalSpy started(&a.controller, &ExamController::examStarted);
        QSignalSpy prepared(&a.controller, &ExamController::examPrepared);
        a.controller.prepareExam(QStringLiteral("12"));
        a.controller.startExam();
        QCOMPARE(pending.size(), 1);
        QCOMPARE(started.size(), 0);
        QCOMPARE(servers.exam.server().requests(QStringLiteral("exam/start")).size(), 0);

        QVERIFY(started.wait(10000));
        QCOMPARE(prepared.size(), 1);
        QCOMPARE(prepared.first().first().toJsonArray().size(), 4);
        QCOMPARE(servers.exam.server().requests(QStringLiteral("exam/start")).size(), 1);
        QVERIFY(timerOf(a.controller, "countdownTimer")->isActive());
        QCOMPARE(a.controller.remainingSeconds(), 600);
        a.controller.setAnswer(0, 0);

        // Another list for the same exam, once the attempt runs, changes nothing.
        emit servers.client->qcmQuestionsLoaded(
            QStringLiteral("12"), { QJsonObject { { "id", 9 }, { "question_text", "Autre" } } });
        QCOMPARE(prepared.size(), 1);
        QCOMPARE(a.controller.answerAt(0), 0);

        a.controller.submitAnswers();
        QVERIFY(QTest::qWaitFor([&] { return servers.exam.submissions().size() == 1; }, 10000));
        const QJsonObject body = servers.exam.submissions().first().toObject();
        QCOMPARE(body.value("answers").toObject(), QJsonObject({ { "0", 0 }, { "1", -1 }, { "2", -1 }, { "3", -1 } }));
        QCOMPARE(body.value("integrityHash").toString(), a.controller.computeQuestionsHash());
    }

    // Exam 27's questions cannot be loaded after exam 12 was opened: nothing of exam 12 remains,
    // and the start is refused with a message instead of an empty attempt.
    void startRefusedWithoutItsOwnQuestions_data()
    {
        QTest::addColumn<bool>("startBeforeTheFailure");
        QTest::newRow("start after the failure") << false;
        QTest::newRow("start while the questions load") << true;
    }
    void startRefusedWithoutItsOwnQuestions()
    {
        QFETCH(bool, startBeforeTheFailure);
        ExamServers servers;
        QVERIFY(servers.start());
        LoopbackHttpServer::Reply broken = LoopbackHttpServer::Reply::json(404, "{\"message\":\"introuvable\"}");
        broken.delayMs = 300;
        servers.exam.override(QStringLiteral("qcm/27/questions"), broken);
        LogCapture log;
        Attempt a;
        QVERIFY(a.prepareOn(servers, QStringLiteral("12")));
        a.controller.reportHumanValidationMetrics(3, 0.5);
        QCOMPARE(a.controller.answerAt(0), -1);
        QVERIFY(a.controller.goToQuestion(3));

        QSignalSpy failed(&a.controller, &ExamController::examStartFailed);
        QSignalSpy started(&a.controller, &ExamController::examStarted);
        QSignalSpy fullscreen(&a.controller, &ExamController::fullscreenModeRequested);
        a.controller.prepareExam(QStringLiteral("27"));
        // Exam 12's questions went with it.
        QVERIFY(!a.controller.goToQuestion(0));
        QCOMPARE(a.controller.computeQuestionsHash(), QuestionsHash::compute(QJsonArray()));
        if (startBeforeTheFailure)
            a.controller.startExam();
        QVERIFY(QTest::qWaitFor([&] { return log.contains("questionsFailed"); }, 10000));
        if (!startBeforeTheFailure)
            a.controller.startExam();
        QCOMPARE(failed.size(), 1);
        QVERIFY2(failed.first().first().toString().contains(QStringLiteral("questions de cet examen")),
            qPrintable(failed.first().first().toString()));
        QCOMPARE(started.size(), 0);
        QCOMPARE(fullscreen.size(), 0);
        QVERIFY(!a.controller.isRunning());
        QCOMPARE(servers.exam.server().requests(QStringLiteral("exam/start")).size(), 0);
        // The presence figures measured for exam 12 are not filed with exam 27.
        QCOMPARE(servers.eventsOfType("human_validation_metrics").size(), 0);
    }

    // Presence figures measured before exam 12 began stay with exam 12: exam 27, opened next and
    // started, files only its own.
    void deferredMetricsStayWithTheirExam()
    {
        ExamServers servers;
        QVERIFY(servers.start());
        LogCapture log;
        Attempt a;
        QVERIFY(a.prepareOn(servers, QStringLiteral("12")));
        a.controller.reportHumanValidationMetrics(3, 0.5);
        QVERIFY(a.startOn(servers, QStringLiteral("27")));
        a.controller.reportHumanValidationMetrics(4, 0.25);

        QVERIFY(QTest::qWaitFor([&] { return !servers.eventsOfType("human_validation_metrics").isEmpty(); }, 10000));
        QTest::qWait(100);
        const auto metrics = servers.eventsOfType("human_validation_metrics");
        QCOMPARE(metrics.size(), 1);
        const QJsonObject payload = metrics.first().event.value("payload").toObject();
        QCOMPARE(payload.value("examId").toString(), QStringLiteral("27"));
        QCOMPARE(payload.value("blink_count").toInt(), 4);
        QCOMPARE(log.count("metricsSent"), 1);
        a.controller.finishExam();
    }

    // Exam 12's questions come back late, after exam 12 was given up and exam 27 opened: exam 27
    // waits for its own list and begins on it.
    void lateQuestionsOfAnotherExamAreNotTaken()
    {
        ExamServers servers;
        QVERIFY(servers.start());
        servers.exam.setDelay(QStringLiteral("qcm/12/questions"), 300);
        servers.exam.setDelay(QStringLiteral("qcm/27/questions"), 1500);
        LogCapture log;
        Attempt a;
        a.controller.setNetworkManager(servers.client.get());
        QSignalSpy prepared(&a.controller, &ExamController::examPrepared);
        QSignalSpy started(&a.controller, &ExamController::examStarted);
        a.controller.prepareExam(QStringLiteral("12"));
        a.controller.withdrawExam();
        a.controller.prepareExam(QStringLiteral("27"));
        a.controller.startExam();

        QVERIFY(started.wait(10000));
        QCOMPARE(prepared.size(), 1);
        const QJsonArray questions = prepared.first().first().toJsonArray();
        QCOMPARE(questions.size(), 3);
        QCOMPARE(
            questions.first().toObject().value("question_text").toString(), QStringLiteral("Combien font 7 × 8 ?"));
        QCOMPARE(a.controller.computeQuestionsHash(), QuestionsHash::compute(questions));
        a.controller.submitAnswers();
        QVERIFY(QTest::qWaitFor([&] { return servers.exam.submissions().size() == 1; }, 10000));
        QCOMPARE(servers.exam.submissions().first().toObject().value("answers").toObject().size(), 3);
        QCOMPARE(servers.exam.server().requestCount(QStringLiteral("qcm/12/submit")), 0);
        // Exam 12's list did arrive while exam 27 waited for its own.
        QCOMPARE(lastData(log, "questionsReplyDropped").value("got").toString(), QStringLiteral("12"));
        a.controller.finishExam();
    }

    // "Annuler" or "Retour" while the session is asked for, or the same card opened again: the
    // late session begins nothing, nothing locks the screen, and the session the server opened for
    // the start given up is closed again.
    void withdrawnStartNeverBegins_data()
    {
        QTest::addColumn<bool>("preparedAgain");
        QTest::addColumn<bool>("startedAgainAtOnce");
        QTest::newRow("cancelled during the connection") << false << false;
        QTest::newRow("same exam prepared again") << true << false;
        QTest::newRow("same exam started again while the first reply is out") << true << true;
    }
    void withdrawnStartNeverBegins()
    {
        QFETCH(bool, preparedAgain);
        QFETCH(bool, startedAgainAtOnce);
        ExamServers servers;
        QVERIFY(servers.start());
        servers.exam.setDelay(QStringLiteral("exam/start"), 1500);
        Attempt a;
        QVERIFY(a.prepareOn(servers));
        LogCapture log;
        QSignalSpy started(&a.controller, &ExamController::examStarted);
        QSignalSpy fullscreen(&a.controller, &ExamController::fullscreenModeRequested);
        const auto aborts = [&] { return servers.exam.server().requests(QStringLiteral("exam/abort")); };
        a.controller.startExam();
        if (preparedAgain)
            QVERIFY(a.prepareOn(servers));
        else
            a.controller.withdrawExam();

        if (startedAgainAtOnce) {
            // Both sessions are asked for before either reply: the first reply begins the attempt,
            // the other session is closed.
            a.controller.startExam();
            QVERIFY(started.wait(10000));
            QVERIFY(QTest::qWaitFor([&] { return aborts().size() == 1; }, 10000));
            QCOMPARE(servers.exam.server().requests(QStringLiteral("exam/start")).size(), 2);
            QCOMPARE(servers.exam.openSessions(), QStringList { a.controller.attempt().sessionToken });
            QCOMPARE(log.count("withdrawnSessionClosed"), 1);
            QVERIFY(a.controller.isRunning());
            return;
        }

        QVERIFY(QTest::qWaitFor([&] { return log.contains("sessionReplyDropped"); }, 10000));
        QCOMPARE(started.size(), 0);
        QCOMPARE(fullscreen.size(), 0);
        QVERIFY(!a.controller.isRunning());
        QVERIFY(!timerOf(a.controller, "countdownTimer")->isActive());
        QVERIFY(!a.camera->isActive());
        QCOMPARE(log.count("exam_start"), 0);
        QVERIFY(QTest::qWaitFor([&] { return aborts().size() == 1; }, 10000));
        QTRY_COMPARE(servers.exam.openSessions(), QStringList());
        const LogCapture::Record closed = log.last("withdrawnSessionClosed");
        QCOMPARE(closed.component, QStringLiteral("exam"));
        QCOMPARE(closed.data.value("qcmId").toString(), QStringLiteral("12"));
        QCOMPARE(closed.data.value("localSession").toBool(), false);
        if (!preparedAgain)
            return;
        // The exam opened again starts on a session of its own, which stays open.
        a.controller.startExam();
        QVERIFY(started.wait(10000));
        QCOMPARE(started.size(), 1);
        QCOMPARE(servers.exam.server().requests(QStringLiteral("exam/start")).size(), 2);
        QCOMPARE(servers.exam.openSessions(), QStringList { a.controller.attempt().sessionToken });
        QCOMPARE(aborts().size(), 1);
    }

    // The time runs out and the result comes back while the notice is open: one submission, and
    // the outcome of an expiry.
    void expiryResultUnderTheNotice_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("state");
        QTest::newRow("accepted") << 200 << int(ExamAttempt::Submission::Accepted);
        QTest::newRow("refused") << 400 << int(ExamAttempt::Submission::Refused);
        QTest::newRow("kept for later") << 503 << int(ExamAttempt::Submission::Queued);
    }
    void expiryResultUnderTheNotice()
    {
        QFETCH(int, status);
        QFETCH(int, state);
        ExamServers servers;
        QVERIFY(servers.start());
        if (status != 200) {
            servers.exam.override(QStringLiteral("qcm/12/submit"),
                LoopbackHttpServer::Reply::json(status, "{\"success\":false,\"message\":\"non\"}"));
        }
        LogCapture log;
        Attempt a;
        QVERIFY(a.startOn(servers));
        a.controller.setExamTimeLimit(1);
        a.controller.setAnswer(0, 1);
        QSignalSpy submitted(&a.controller, &ExamController::answersSubmitted);
        bool resultUnderNotice = false;
        connect(&a.controller, &ExamController::timeExpired, this, [&] { resultUnderNotice = submitted.wait(10000); });
        QTimer* countdown = timerOf(a.controller, "countdownTimer");
        for (int i = 0; i <= 60 && a.controller.isRunning(); ++i)
            fire(countdown);
        QVERIFY(resultUnderNotice);
        a.controller.finishExam();
        QTest::qWait(200);
        QCOMPARE(submitted.size(), 1);
        QCOMPARE(int(a.controller.submissionState()), state);
        QCOMPARE(log.count("autoSubmitOnFinish"), 0);
        if (status == 503)
            QCOMPARE(servers.client->offlineQueue()->size(), 1);
        else
            QCOMPARE(servers.exam.server().requests(QStringLiteral("qcm/12/submit")).size(), 1);
        QCOMPARE(log.count("exam_finish"), 1);
        QCOMPARE(
            lastData(log, "exam_finish").value("outcomeReason").toString(), QStringLiteral("auto_submitted_finish"));
        QCOMPARE(a.controller.attempt().outcome.reason, QStringLiteral("auto_submitted_finish"));
    }

    // A refused submission freezes the answers; the candidate may send the very same ones again.
    void endedAttemptSendsItsFrozenAnswersAgain_data()
    {
        QTest::addColumn<bool>("saveFailed");
        QTest::newRow("refused by the server") << false;
        QTest::newRow("neither sent nor stored") << true;
    }
    void endedAttemptSendsItsFrozenAnswersAgain()
    {
        QFETCH(bool, saveFailed);
        ExamServers servers;
        QVERIFY(servers.start());
        LoopbackHttpServer::Reply refusal
            = LoopbackHttpServer::Reply::json(400, "{\"success\":false,\"message\":\"refusé\"}");
        servers.exam.server().enqueue(
            QStringLiteral("qcm/12/submit"), saveFailed ? LoopbackHttpServer::Reply::stalling() : refusal);
        LogCapture log;
        Attempt a;
        QVERIFY(a.startOn(servers));
        a.controller.setAnswer(0, 1);
        a.controller.setAnswer(2, 5);
        QSignalSpy submitted(&a.controller, &ExamController::answersSubmitted);
        QSignalSpy finished(&a.controller, &ExamController::examFinished);
        a.controller.submitAnswers();
        a.controller.finishExam();
        if (saveFailed) {
            QVERIFY(QTest::qWaitFor(
                [&] { return servers.exam.server().requests(QStringLiteral("qcm/12/submit")).size() == 1; }, 10000));
            emit servers.client->qcmSubmitted(false,
                { { "success", false }, { "offlineSaveFailed", true },
                    { "correlationId", a.controller.attempt().correlationId } });
        } else {
            QVERIFY(submitted.wait(10000));
        }
        QCOMPARE(submitted.size(), 1);
        QCOMPARE(submitted.first().first().toBool(), false);
        QCOMPARE(int(a.controller.submissionState()),
            int(saveFailed ? ExamAttempt::Submission::SaveFailed : ExamAttempt::Submission::Refused));

        a.controller.setAnswer(0, 2);
        a.controller.setAnswer(1, 3);
        QCOMPARE(a.controller.answerAt(0), 1);
        QCOMPARE(a.controller.answerAt(1), -1);
        a.controller.submitAnswers();
        QTest::qWait(100);
        QCOMPARE(servers.exam.server().requests(QStringLiteral("qcm/12/submit")).size(), 1);

        QVERIFY(a.controller.resendAnswers());
        QVERIFY(finished.wait(10000));
        QCOMPARE(int(a.controller.submissionState()), int(ExamAttempt::Submission::Accepted));
        const auto sent = servers.exam.server().requests(QStringLiteral("qcm/12/submit"));
        QCOMPARE(sent.size(), 2);
        const QJsonObject again = sent.last().json().object();
        QCOMPARE(again.value("answers").toObject(), QJsonObject({ { "0", 1 }, { "1", -1 }, { "2", 5 }, { "3", -1 } }));
        QCOMPARE(again.value("correlationId").toString(), a.controller.attempt().correlationId);
        QCOMPARE(log.count("exam_finish"), 1);
        // Accepted: there is nothing left to send again.
        QVERIFY(!a.controller.resendAnswers());
    }

    // Every figure of a later attempt is that of an attempt on a controller that never ran one.
    void laterAttemptStartsFromAFreshState()
    {
        Attempt a;
        a.startDemo();
        const ExamAttempt first = a.controller.attempt();
        for (int i = 1; i <= 5; ++i) {
            a.clock += 400;
            a.controller.onFocusLost(i);
        }
        a.clock += 3000;
        a.controller.onBlockedShortcut(QStringLiteral("Alt+Tab"));
        a.controller.onFullscreenExit();
        a.controller.onScreenshotAttempt(QStringLiteral("PrintScreen"));
        a.controller.setAnswer(1, 2);
        a.controller.goToQuestion(2);
        fire(timerOf(a.controller, "burstTimer"));
        a.camera->dropOut();
        a.controller.onRechallengeTick();
        a.controller.finishExam();

        a.clock += 600000;
        a.startDemo();
        Attempt fresh;
        fresh.clock = a.clock;
        fresh.startDemo();
        ExamAttempt expected = fresh.controller.attempt();
        const ExamAttempt second = a.controller.attempt();
        QVERIFY(second.attemptId != first.attemptId);
        QVERIFY(second.correlationId != first.correlationId);
        // Only the identity differs from one attempt to another.
        expected.attemptId = second.attemptId;
        expected.correlationId = second.correlationId;
        expected.sessionToken = second.sessionToken;
        QVERIFY(second == expected);
    }

    void focusPolicy()
    {
        LogCapture log;
        Attempt a;
        a.startDemo();
        QSignalSpy warning(&a.controller, &ExamController::infractionWarning);
        QSignalSpy terminated(&a.controller, &ExamController::examTerminatedForInfractions);
        const qint64 t0 = a.clock;

        const QList<QPair<qint64, bool>> losses { { 0, false }, { 1000, true }, { 2500, false }, { 4000, true } };
        int count = 0;
        for (const auto& [at, suppressed] : losses) {
            a.clock = t0 + at;
            a.controller.onFocusLost(++count);
            QCOMPARE(lastData(log, "focus_lost").value("debounced").toBool(), suppressed);
        }
        QCOMPARE(lastData(log, "focus_lost").value("suppressed").toInt(), 2);
        // Counted losses at 0 and 2500 ms: the second is the warning.
        QCOMPARE(warning.size(), 1);
        QCOMPARE(warning.first(), QList<QVariant>({ 2, 2 }));

        // The fifth loss within two minutes is a spike, reported once.
        a.clock = t0 + 5000;
        a.controller.onFocusLost(++count);
        QCOMPARE(log.count("focus_spike_detected"), 1);
        QCOMPARE(lastData(log, "focus_spike_detected").value("lossesIn2Min").toInt(), 5);
        // Counted at 5000: the third infraction, silent.
        QCOMPARE(warning.size(), 1);
        QCOMPARE(terminated.size(), 0);

        // A blocked shortcut 1000 ms after a counted infraction is coalesced.
        a.clock = t0 + 6000;
        a.controller.onBlockedShortcut(QStringLiteral("Alt+Tab"));
        QCOMPARE(lastData(log, "infraction_coalesced").value("sinceMs").toInt(), 1000);
        a.clock = t0 + 7500;
        a.controller.onFocusLost(++count);
        QCOMPARE(log.count("focus_spike_detected"), 1);
        QCOMPARE(terminated.size(), 1);
        QCOMPARE(terminated.first(), QList<QVariant>({ 4, QStringLiteral("focus") }));
        QVERIFY(!a.controller.isRunning());
        QCOMPARE(lastData(log, "exam_terminated_infractions").value("limit").toInt(), 4);
        QCOMPARE(lastData(log, "exam_finish").value("outcomeReason").toString(),
            QStringLiteral("infractions_exceeded:focus"));
    }

    void keyPressTextIsCut()
    {
        ExamServers servers;
        QVERIFY(servers.start());
        Attempt a;
        QVERIFY(a.startOn(servers));
        a.controller.onKeyPressed(Qt::Key_A, QStringLiteral("abcdef"));
        QVERIFY(QTest::qWaitFor([&] { return !servers.eventsOfType("key_press").isEmpty(); }, 10000));
        const FakeProctoringService::Received keyPress = servers.eventsOfType("key_press").first();
        QVERIFY(keyPress.signatureValid);
        QCOMPARE(keyPress.event.value("payload").toObject().value("text").toString(), QStringLiteral("abcd"));
    }

    void rechallengeFreezesTheCountdown()
    {
        LogCapture log;
        Attempt a;
        a.controller.prepareExam(QStringLiteral("demo"));
        a.controller.setExamTimeLimit(10);
        a.controller.startExam();
        QTimer* countdown = timerOf(a.controller, "countdownTimer");
        QVERIFY(countdown->isActive());
        QSignalSpy required(&a.controller, &ExamController::rechallengeRequired);
        a.controller.onRechallengeTick();
        QCOMPARE(required.size(), 1);
        QCOMPARE(lastData(log, "rechallenge_triggered").value("remainingTime").toInt(), 600);
        QVERIFY(!countdown->isActive());
        QVERIFY(!a.camera->isActive());
        // A camera switched off for the check is no drop-out.
        QCOMPARE(log.count("webcamInitStatusFail"), 0);
        a.controller.onRechallengePassed();
        QVERIFY(countdown->isActive());
        QVERIFY(a.camera->isActive());
        QVERIFY(timerOf(a.controller, "rechallengeTimer")->isActive());
    }

    void burstDuringRechallengeWakesTheCamera()
    {
        LogCapture log;
        Attempt a;
        a.startDemo();
        QTimer* countdown = timerOf(a.controller, "countdownTimer");
        QTimer* burst = timerOf(a.controller, "burstTimer");
        QVERIFY(!countdown->isActive());
        a.controller.onScreenshotAttempt(QStringLiteral("PrintScreen"));
        QVERIFY(burst->isActive());
        a.controller.onRechallengeTick();
        QVERIFY(!a.camera->isActive());

        // The next burst frame is lost, but the tick switches the camera back on.
        fire(burst);
        QCOMPARE(a.camera->captures, 0);
        QCOMPARE(lastData(log, "webcamInactiveDuringBurst"), QJsonObject({ { "state", 0 } }));
        QVERIFY(a.camera->isActive());
        QCOMPARE(log.count("webcamInitStatusFail"), 0);

        // Without a time limit the attempt goes on with no countdown.
        a.controller.onRechallengePassed();
        QVERIFY(a.controller.isRunning());
        QVERIFY(!countdown->isActive());
        QVERIFY(a.camera->isActive());
        fire(burst);
        QCOMPARE(a.camera->captures, 1);
    }

    void photosSwitchedOffStayOffThroughEscalation()
    {
        LogCapture log;
        Attempt a;
        a.controller.enablePhotoSurveillance(true);
        a.startDemo();
        QTimer* photo = timerOf(a.controller, "photoTimer");
        QVERIFY(photo->isActive());
        a.controller.enablePhotoSurveillance(false);
        QVERIFY(!photo->isActive());

        a.controller.onScreenshotAttempt(QStringLiteral("PrintScreen"));
        QCOMPARE(photo->interval(), 10000);
        QVERIFY(!photo->isActive());
        QCOMPARE(lastData(log, "capture_escalated").value("oldInterval").toInt(), 60);
        fire(timerOf(a.controller, "deescalationTimer"));
        QCOMPARE(photo->interval(), 60000);
        QVERIFY(!photo->isActive());
        QCOMPARE(lastData(log, "capture_deescalated").value("newInterval").toInt(), 60);
    }

    void metricsWaitForTheAttempt()
    {
        ExamServers servers;
        QVERIFY(servers.start());
        Attempt a;
        QVERIFY(a.prepareOn(servers));
        // Measured by the presence check while the session is being opened.
        a.controller.reportHumanValidationMetrics(3, 0.1234567);
        QSignalSpy started(&a.controller, &ExamController::examStarted);
        a.controller.startExam();
        QVERIFY(started.wait(10000));
        QVERIFY(QTest::qWaitFor([&] { return !servers.eventsOfType("human_validation_metrics").isEmpty(); }, 10000));
        const QJsonObject payload
            = servers.eventsOfType("human_validation_metrics").first().event.value("payload").toObject();
        QCOMPARE(payload.value("blink_count").toInt(), 3);
        QCOMPARE(payload.value("micro_motion_score").toString(), QStringLiteral("0.12346"));
    }

    void submissionOncePerAttemptAndAgainAfterFailure()
    {
        ExamServers servers;
        QVERIFY(servers.start());
        Attempt a;
        QVERIFY(a.startOn(servers));
        a.controller.setAnswer(0, 1);
        a.controller.setAnswer(2, 5);
        a.controller.onFullscreenExit();
        QSignalSpy submitted(&a.controller, &ExamController::answersSubmitted);
        QSignalSpy finished(&a.controller, &ExamController::examFinished);

        servers.exam.server().enqueue(QStringLiteral("qcm/12/submit"), LoopbackHttpServer::Reply::json(422, "{}"));
        a.controller.submitAnswers();
        a.controller.submitAnswers();
        QVERIFY(submitted.wait(10000));
        QCOMPARE(submitted.first().at(0).toBool(), false);
        QCOMPARE(submitted.first().at(1).toString(),
            QStringLiteral("Erreur lors de la soumission de l'examen. Veuillez réessayer."));
        QCOMPARE(servers.exam.server().requests(QStringLiteral("qcm/12/submit")).size(), 1);

        a.controller.submitAnswers();
        QVERIFY(finished.wait(10000));
        QCOMPARE(submitted.size(), 2);
        QVERIFY(submitted.last().at(1).toString().startsWith(QStringLiteral("Examen terminé\n\nScore: ")));
        a.controller.submitAnswers();
        QTest::qWait(100);
        QCOMPARE(servers.exam.server().requests(QStringLiteral("qcm/12/submit")).size(), 2);

        const QJsonObject body = servers.exam.submissions().last().toObject();
        QCOMPARE(body.value("answers").toObject(), QJsonObject({ { "0", 1 }, { "1", -1 }, { "2", 5 }, { "3", -1 } }));
        QCOMPARE(body.value("integrityHash").toString(), a.controller.computeQuestionsHash());
        QVERIFY(body.value("sessionToken").toString().startsWith(QStringLiteral("sess_")));
        QCOMPARE(body.value("metrics").toObject().value("anomalies").toObject(),
            QJsonObject({ { "fullscreenExitCount", 1 } }));
    }

    void resultMessage_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QJsonObject>("results");
        QTest::newRow("numbers") << QJsonObject { { "score", 7 }, { "totalQuestions", 10 }, { "percentage", 70 },
            { "correctAnswers", 7 }, { "timeSpent", 42 } }
                                 << "Score: 7/10\nPourcentage: 70.0%\nRéponses correctes: 7/10"
                                 << QJsonObject { { "score", 7 }, { "totalQuestions", 10 }, { "percentage", 70.0 },
                                        { "correctAnswers", 7 }, { "timeSpent", 42 } };
        // As many servers write them: the numbers they spell, the share with its decimals.
        QTest::newRow("numbers as text") << QJsonObject { { "score", "7" }, { "totalQuestions", "8" },
            { "percentage", "87.5" }, { "correctAnswers", "7" }, { "timeSpent", "42" } }
                                         << "Score: 7/8\nPourcentage: 87.5%\nRéponses correctes: 7/8"
                                         << QJsonObject { { "score", 7 }, { "totalQuestions", 8 },
                                                { "percentage", 87.5 }, { "correctAnswers", 7 }, { "timeSpent", 42 } };
        QTest::newRow("text that spells no number reads as zero")
            << QJsonObject { { "score", "sept" }, { "totalQuestions", "10.5" }, { "percentage", "70 %" },
                   { "correctAnswers", "7/10" }, { "timeSpent", "" } }
            << "Score: 0/0\nPourcentage: 0.0%\nRéponses correctes: 0/0"
            << QJsonObject { { "score", 0 }, { "totalQuestions", 0 }, { "percentage", 0.0 }, { "correctAnswers", 0 },
                   { "timeSpent", 0 } };
    }

    void resultMessage()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, summary);
        QFETCH(QJsonObject, results);
        ExamServers servers;
        QVERIFY(servers.start());
        reply.insert("success", true);
        servers.exam.override(
            QStringLiteral("qcm/12/submit"), LoopbackHttpServer::Reply::json(200, QJsonDocument(reply)));
        Attempt a;
        QVERIFY(a.startOn(servers));
        QSignalSpy submitted(&a.controller, &ExamController::answersSubmitted);
        QSignalSpy received(&a.controller, &ExamController::examResultsReceived);
        a.controller.submitAnswers();
        QVERIFY(submitted.wait(10000));
        QCOMPARE(submitted.first().at(1).toString(),
            QStringLiteral("Examen terminé\n\n") + summary
                + QStringLiteral("\n\nLes résultats détaillés seront disponibles sous peu."));
        QCOMPARE(received.first().first().toJsonObject(), results);
    }

    void replayResultsAreNotThisAttempts_data()
    {
        QTest::addColumn<bool>("success");
        QTest::addColumn<bool>("ownInFlight");
        QTest::newRow("replay succeeds before the own submission") << true << false;
        QTest::newRow("replay fails before the own submission") << false << false;
        QTest::newRow("replay succeeds while the own one is in flight") << true << true;
        QTest::newRow("replay fails while the own one is in flight") << false << true;
    }

    void keptAnswersAcceptedByTheReplay_data()
    {
        QTest::addColumn<bool>("awaitingSignIn");
        QTest::newRow("kept for the replay") << false;
        QTest::newRow("kept until the next sign-in") << true;
    }

    // The attempt's own answers were kept for later, and the replay's result for them carries the
    // attempt's correlation id: a failure leaves them kept, an acceptance makes them sent.
    void keptAnswersAcceptedByTheReplay()
    {
        QFETCH(bool, awaitingSignIn);
        ExamServers servers;
        QVERIFY(servers.start());
        servers.exam.override(
            QStringLiteral("qcm/12/submit"), LoopbackHttpServer::Reply::json(503, "{\"message\":\"surcharge\"}"));
        Attempt a;
        QVERIFY(a.startOn(servers));
        QSignalSpy submitted(&a.controller, &ExamController::answersSubmitted);
        QSignalSpy results(&a.controller, &ExamController::examResultsReceived);
        a.controller.submitAnswers();
        a.controller.finishExam();
        // The server client wrote the answers down before sending them.
        QVERIFY(a.controller.attempt().answersStored);
        const QString corr = a.controller.attempt().correlationId;
        if (awaitingSignIn) {
            // What the server client reports when the sign-in could not be refreshed at submission.
            submitted.clear();
            emit servers.client->qcmSubmitted(false,
                { { "success", false }, { "offlineQueued", true }, { "awaitingSignIn", true },
                    { "correlationId", corr } });
            QCOMPARE(int(a.controller.submissionState()), int(ExamAttempt::Submission::AwaitingSignIn));
        } else {
            QVERIFY(submitted.wait(10000));
            QCOMPARE(int(a.controller.submissionState()), int(ExamAttempt::Submission::Queued));
        }
        const ExamAttempt::Submission kept = a.controller.submissionState();
        emit servers.client->qcmSubmitted(
            false, { { "success", false }, { "offlineQueued", true }, { "correlationId", corr } });
        QCOMPARE(int(a.controller.submissionState()), int(kept));
        QCOMPARE(submitted.size(), 1);
        emit servers.client->qcmSubmitted(true, { { "success", true }, { "score", 3 }, { "correlationId", "other" } });
        QCOMPARE(int(a.controller.submissionState()), int(kept));

        emit servers.client->qcmSubmitted(true, { { "success", true }, { "score", 3 }, { "correlationId", corr } });
        QCOMPARE(int(a.controller.submissionState()), int(ExamAttempt::Submission::Accepted));
        QCOMPARE(submitted.size(), 2);
        QCOMPARE(submitted.last().first().toBool(), true);
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.first().first().toJsonObject().value("score").toInt(), 3);
    }

    // The replay's refusal of the attempt's kept answers is the server's verdict on them: the
    // closing screen no longer says they will be sent, and offers to send them again.
    void keptAnswersRefusedByTheReplay()
    {
        ExamServers servers;
        QVERIFY(servers.start());
        servers.exam.override(
            QStringLiteral("qcm/12/submit"), LoopbackHttpServer::Reply::json(503, "{\"message\":\"surcharge\"}"));
        Attempt a;
        QVERIFY(a.startOn(servers));
        QSignalSpy submitted(&a.controller, &ExamController::answersSubmitted);
        a.controller.submitAnswers();
        a.controller.finishExam();
        QVERIFY(submitted.wait(10000));
        QCOMPARE(int(a.controller.submissionState()), int(ExamAttempt::Submission::Queued));
        const QString corr = a.controller.attempt().correlationId;
        emit servers.client->qcmSubmitted(
            false, { { "success", false }, { "message", "Examen clos" }, { "correlationId", corr } });
        QCOMPARE(int(a.controller.submissionState()), int(ExamAttempt::Submission::Refused));
        QCOMPARE(submitted.size(), 2);
        QCOMPARE(submitted.last().first().toBool(), false);
    }

    void replayResultsAreNotThisAttempts()
    {
        QFETCH(bool, success);
        QFETCH(bool, ownInFlight);
        ExamServers servers;
        QVERIFY(servers.start());
        Attempt a;
        QVERIFY(a.startOn(servers));
        QSignalSpy submitted(&a.controller, &ExamController::answersSubmitted);
        QSignalSpy finished(&a.controller, &ExamController::examFinished);
        if (ownInFlight)
            a.controller.submitAnswers();
        // What the offline replay reports for another exam's stored answers.
        emit servers.client->qcmSubmitted(
            success, QJsonObject { { "success", success }, { "score", 1 }, { "correlationId", "earlier-attempt" } });
        QCOMPARE(submitted.size(), 0);
        QCOMPARE(finished.size(), 0);
        QVERIFY(a.controller.isRunning());
        if (ownInFlight) {
            QVERIFY(finished.wait(10000));
            QCOMPARE(submitted.size(), 1);
            QCOMPARE(submitted.first().first().toBool(), true);
        }
    }

    void escalationBurstsAndDeescalation()
    {
        ExamServers servers;
        QVERIFY(servers.start());
        LogCapture log;
        Attempt a;
        QVERIFY(a.startOn(servers));
        QTimer* photo = timerOf(a.controller, "photoTimer");
        QTimer* burst = timerOf(a.controller, "burstTimer");
        QTimer* deescalation = timerOf(a.controller, "deescalationTimer");
        QCOMPARE(photo->interval(), 60000);
        QVERIFY(photo->isActive());

        a.controller.onScreenshotAttempt(QStringLiteral("PrintScreen"));
        QCOMPARE(photo->interval(), 10000);
        QCOMPARE(lastData(log, "capture_escalated").value("oldInterval").toInt(), 60);
        QCOMPARE(lastData(log, "capture_escalated").value("newInterval").toInt(), 10);
        QCOMPARE(lastData(log, "burst_started").value("frames").toInt(), 5);
        QVERIFY(deescalation->isActive());
        QCOMPARE(deescalation->interval(), 300000);

        const int before = a.camera->captures;
        for (int i = 0; i < 5; ++i) {
            QVERIFY(burst->isActive());
            fire(burst);
            QCOMPARE(a.camera->captures, before + i + 1);
            a.clock += 1000;
            QVERIFY(a.camera->deliverNext(testImage()));
        }
        QVERIFY(!burst->isActive());

        // A second escalation within the period: no new record, a new burst, the period restarts.
        a.controller.onScreenshotAttempt(QStringLiteral("PrintScreen"));
        QCOMPARE(log.count("capture_escalated"), 1);
        QCOMPARE(log.count("burst_started"), 2);

        fire(deescalation);
        QCOMPARE(photo->interval(), 60000);
        QCOMPARE(lastData(log, "capture_deescalated").value("oldInterval").toInt(), 10);
        QCOMPARE(
            lastData(log, "capture_deescalated").value("reason").toString(), QStringLiteral("screenshot_detected"));

        QVERIFY(QTest::qWaitFor([&] { return servers.proctor.uploads().size() == 5; }, 10000));
        QList<int> indexes;
        qint64 captureId = 0;
        for (const FakeProctoringService::Received& upload : servers.proctor.uploads()) {
            QVERIFY(upload.signatureValid);
            const QJsonObject meta = uploadMeta(upload);
            QCOMPARE(meta.value("kind").toString(), QStringLiteral("webcam"));
            QCOMPARE(meta.value("monotonicCaptureId").toInteger(), ++captureId);
            if (meta.value("mode").toString() == QLatin1String("burst")) {
                indexes << meta.value("burstIndex").toInt();
                QCOMPARE(meta.value("totalFrames").toInt(), 5);
            } else {
                QCOMPARE(meta.value("mode").toString(), QStringLiteral("escalated"));
                QCOMPARE(meta.value("reason").toString(), QStringLiteral("screenshot_detected"));
            }
        }
        QCOMPARE(indexes, QList<int>({ 0, 1, 2, 3 }));
    }

    void surveillanceWiringSurvivesAnEarlierAttempt()
    {
        Attempt a;
        a.startDemo();
        a.controller.finishExam();
        // The next start asks for surveillance photos: the timer must now take them.
        a.controller.enablePhotoSurveillance(true);
        a.controller.setPhotoIntervalSeconds(20);
        QSignalSpy photos(&a.controller, &ExamController::photoTaken);
        a.startDemo();
        QTimer* photo = timerOf(a.controller, "photoTimer");
        QCOMPARE(photo->interval(), 20000);
        fire(photo);
        QCOMPARE(a.camera->requests.size(), 1);
        QVERIFY(a.camera->deliverNext(testImage()));
        QCOMPARE(photos.size(), 1);
        // Exactly one capture per timeout.
        fire(photo);
        QCOMPARE(a.camera->requests.size(), 1);
    }

    // A period from the server too long for the timer's milliseconds keeps photos coming rarely,
    // instead of wrapping to a negative interval that stops them.
    void hugePhotoIntervalSaturates()
    {
        Attempt a;
        a.controller.enablePhotoSurveillance(true);
        a.controller.setPhotoIntervalSeconds(INT_MAX);
        a.startDemo();
        QTimer* photo = timerOf(a.controller, "photoTimer");
        QVERIFY(photo->isActive());
        QCOMPARE(photo->interval(), INT_MAX);
    }

    void answerPhotosAtMostEveryTenSeconds()
    {
        ExamServers servers;
        QVERIFY(servers.start());
        Attempt a;
        QVERIFY(a.startOn(servers));
        a.controller.setAnswer(-1, 1);
        a.controller.setAnswer(4, 1);
        QCOMPARE(a.camera->requests.size(), 0);
        a.controller.setAnswer(1, 1);
        a.clock += 9999;
        a.controller.setAnswer(2, 1);
        QCOMPARE(a.camera->requests.size(), 1);
        a.clock += 1;
        a.controller.setAnswer(3, 1);
        QCOMPARE(a.camera->requests.size(), 2);
        QVERIFY(a.camera->deliverNext(testImage()));
        QVERIFY(a.camera->deliverNext(testImage()));
        QVERIFY(QTest::qWaitFor([&] { return servers.proctor.uploads().size() == 2; }, 10000));
        QCOMPARE(uploadMeta(servers.proctor.uploads().at(0)).value("question").toInt(), 2);
        QCOMPARE(uploadMeta(servers.proctor.uploads().at(1)).value("question").toInt(), 4);
        QCOMPARE(uploadMeta(servers.proctor.uploads().at(1)).value("trigger").toString(), QStringLiteral("answer"));

        // A periodic photo answers no answer request: no trigger, no question; its capture id follows.
        fire(timerOf(a.controller, "photoTimer"));
        QVERIFY(a.camera->deliverNext(testImage()));
        QVERIFY(QTest::qWaitFor([&] { return servers.proctor.uploads().size() == 3; }, 10000));
        const QJsonObject periodic = uploadMeta(servers.proctor.uploads().at(2));
        QVERIFY(!periodic.contains("trigger"));
        QVERIFY(!periodic.contains("question"));
        QCOMPARE(periodic.value("monotonicCaptureId").toInteger(), qint64(3));
    }

    void dropOutsRetryTwiceThenReport()
    {
        ExamServers servers;
        QVERIFY(servers.start());
        Attempt a;
        QVERIFY(a.startOn(servers));
        QSignalSpy failed(&a.controller, &ExamController::webcamInitializationFailed);
        for (int i = 0; i < 2; ++i) {
            a.camera->dropOut();
            QVERIFY(!a.camera->isActive());
            QVERIFY(QTest::qWaitFor([&] { return a.camera->isActive(); }, 3000));
        }
        QCOMPARE(failed.size(), 0);
        a.camera->dropOut();
        QCOMPARE(failed.size(), 1);
        QVERIFY(QTest::qWaitFor([&] { return !servers.eventsOfType("webcam_unavailable").isEmpty(); }, 10000));
        const QJsonObject payload
            = servers.eventsOfType("webcam_unavailable").first().event.value("payload").toObject();
        QCOMPARE(payload.value("attempts"), QJsonValue(3));
        QCOMPARE(payload.value("reason"), QJsonValue("camera_failed"));
        QTest::qWait(1700);
        QVERIFY(!a.camera->isActive());
        // Past the retries every drop-out of the attempt is reported again.
        a.camera->dropOut();
        QCOMPARE(failed.size(), 2);
        QVERIFY(QTest::qWaitFor([&] { return servers.eventsOfType("webcam_unavailable").size() == 2; }, 10000));
        QCOMPARE(servers.eventsOfType("webcam_unavailable").last().event.value("payload").toObject().value("attempts"),
            QJsonValue(4));
    }

    void dropOutJustBeforeTheEndLeavesTheCameraOff()
    {
        Attempt a;
        a.startDemo();
        a.camera->dropOut();
        a.controller.finishExam();
        // The retry due 1500 ms after the drop-out must not wake the camera of a finished attempt.
        QTest::qWait(1700);
        QVERIFY(!a.camera->isActive());
    }

    // The camera is looked for when an attempt begins, until one is found: a webcam plugged in
    // after an attempt without one is used by the next attempt of the same controller.
    void webcamPluggedInLaterIsUsedByTheNextAttempt()
    {
        ExamServers servers;
        QVERIFY(servers.start());
        ExamController controller;
        bool pluggedIn = false;
        int lookups = 0;
        FakeCamera* plugged = nullptr;
        controller.setCameraSource([&] {
            ++lookups;
            if (!pluggedIn)
                return ExamCamera::Found { nullptr, WebcamUnavailable::NoVideoInput };
            auto camera = std::make_unique<FakeCamera>();
            plugged = camera.get();
            return ExamCamera::Found { std::move(camera), WebcamUnavailable::NoVideoInput };
        });
        controller.setNetworkManager(servers.client.get());
        QSignalSpy failed(&controller, &ExamController::webcamInitializationFailed);
        QVERIFY(startExamOn(controller));
        QCOMPARE(failed.size(), 1);
        QVERIFY(QTest::qWaitFor([&] { return !servers.eventsOfType("webcam_unavailable").isEmpty(); }, 10000));
        const QJsonObject payload
            = servers.eventsOfType("webcam_unavailable").first().event.value("payload").toObject();
        QCOMPARE(payload.value("reason"), QJsonValue("no_video_input"));
        QCOMPARE(payload.value("attempts"), QJsonValue(0));
        controller.finishExam();

        pluggedIn = true;
        QVERIFY(startExamOn(controller));
        QCOMPARE(lookups, 2);
        QVERIFY(plugged);
        QVERIFY(plugged->isActive());
        QCOMPARE(failed.size(), 1);
        fire(timerOf(controller, "photoTimer"));
        QCOMPARE(plugged->captures, 1);
        controller.finishExam();
        QVERIFY(!plugged->isActive());

        // Once found, the camera stays the controller's: the next attempt switches it on again.
        QVERIFY(startExamOn(controller));
        QCOMPARE(lookups, 2);
        QVERIFY(plugged->isActive());
        controller.finishExam();
    }

    // Qt Multimedia gives a camera made for no device a test-pattern source that runs flat out on
    // a thread of its own for as long as a capture session holds it: with no video input listed,
    // nothing of the kind may be built, and the webcam is reported unavailable as before.
    void defaultCameraWithoutDeviceIsReported()
    {
        if (!QMediaDevices::videoInputs().isEmpty())
            QSKIP("this machine has a camera");
        ExamServers servers;
        QVERIFY(servers.start());
        ExamController controller;
        controller.setNetworkManager(servers.client.get());
        QSignalSpy failed(&controller, &ExamController::webcamInitializationFailed);
        QVERIFY(startExamOn(controller));
        QCOMPARE(failed.size(), 1);
        QVERIFY(QTest::qWaitFor([&] { return !servers.eventsOfType("webcam_unavailable").isEmpty(); }, 10000));
        QCOMPARE(servers.eventsOfType("webcam_unavailable").first().event.value("payload").toObject().value("reason"),
            QJsonValue("no_video_input"));
        // Long enough for a pipeline, had one been built, to have its source thread running.
        QTest::qWait(500);
        QCOMPARE(threadsNamed(QStringLiteral("videotestsrc")), QStringList());
        controller.finishExam();

        // The next attempt looks for a video input again, and reports its absence again.
        QVERIFY(startExamOn(controller));
        QCOMPARE(failed.size(), 2);
        controller.finishExam();
        QCOMPARE(threadsNamed(QStringLiteral("videotestsrc")), QStringList());
    }

    // Ends a running attempt one of the ways the controller knows.
    static void endAttemptBy(Attempt& a, const QString& ending)
    {
        if (ending == "finish") {
            a.controller.finishExam();
        } else if (ending == "expiry") {
            QTimer* countdown = timerOf(a.controller, "countdownTimer");
            for (int i = 0; i <= 600 && a.controller.isRunning(); ++i)
                fire(countdown);
        } else if (ending == "infractions") {
            for (int i = 0; i < 4; ++i) {
                a.clock += 2000;
                a.controller.onBlockedShortcut(QStringLiteral("Alt+Tab"));
            }
        } else if (ending == "rechallenge") {
            a.controller.onRechallengeTick();
            a.controller.onRechallengeFailed();
        } else if (ending == "prepare") {
            a.controller.prepareExam(QStringLiteral("27"));
        }
    }

    void endings_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("reason");
        QTest::addColumn<int>("infractions");
        using Reason = AttemptEnding::Reason;
        QTest::newRow("finish") << "finish" << int(Reason::Finished) << 0;
        QTest::newRow("time runs out") << "expiry" << int(Reason::TimeExpired) << 0;
        QTest::newRow("terminated for infractions") << "infractions" << int(Reason::Infractions) << 4;
        QTest::newRow("rechallenge cancelled") << "rechallenge" << int(Reason::PresenceNotConfirmed) << 0;
        QTest::newRow("another exam prepared") << "prepare" << int(Reason::AnotherExamPrepared) << 0;
    }

    // Each ending is told once, with its reason, when the attempt has ended (webcam off, full
    // screen left) and before the notices of time and infractions that the screen runs modally.
    void everyEndingIsToldOnce_data() { endings_data(); }
    void everyEndingIsToldOnce()
    {
        QFETCH(QString, ending);
        QFETCH(int, reason);
        QFETCH(int, infractions);
        Attempt a;
        a.startDemo();
        QStringList order;
        QList<AttemptEnding> told;
        connect(&a.controller, &ExamController::attemptEnded, this, [&](const AttemptEnding& e) {
            told.append(e);
            order.append(QStringLiteral("ended"));
            QVERIFY(!a.controller.isRunning());
            QVERIFY(a.controller.isFinished());
            QVERIFY(!a.camera->isActive());
            // A demo attempt's answers have nowhere to go, however it ends: no result is to be waited for.
            QCOMPARE(int(a.controller.submissionState()), int(ExamAttempt::Submission::Local));
        });
        connect(&a.controller, &ExamController::fullscreenModeRequested, this,
            [&](bool on) { order.append(on ? QStringLiteral("fullscreen") : QStringLiteral("windowed")); });
        connect(&a.controller, &ExamController::timeExpired, this, [&] { order.append(QStringLiteral("notice")); });
        connect(&a.controller, &ExamController::examTerminatedForInfractions, this,
            [&] { order.append(QStringLiteral("notice")); });
        endAttemptBy(a, ending);
        QCOMPARE(told.size(), 1);
        QCOMPARE(int(told.first().reason), reason);
        QCOMPARE(told.first().infractionCount, infractions);
        QVERIFY(told.first().programs.isEmpty());
        QCOMPARE(order.first(), QStringLiteral("windowed"));
        QCOMPARE(order.at(1), QStringLiteral("ended"));
        if (ending == "prepare")
            return; // the controller holds the next exam's attempt now
        // A second finish, or a rechallenge outcome coming late, tells nothing more.
        a.controller.finishExam();
        a.controller.onRechallengeFailed();
        QCOMPARE(told.size(), 1);
    }

    void cameraIsOffAfterEveryEnding_data() { endings_data(); }
    void cameraIsOffAfterEveryEnding()
    {
        QFETCH(QString, ending);
        Attempt a;
        a.startDemo();
        QVERIFY(a.camera->isActive());
        endAttemptBy(a, ending);
        QVERIFY(!a.controller.isRunning());
        QVERIFY(!a.camera->isActive());
        // Nothing left behind wakes it: a drop-out retry or a burst would come within this time.
        QTest::qWait(1700);
        QVERIFY(!a.camera->isActive());
    }

    void formatChoiceReachesTheCamera()
    {
        LogCapture log;
        Attempt a;
        a.camera->offered
            = { { 1280, 720, 30, true }, { 640, 480, 5, true }, { 800, 600, 30, true }, { 640, 480, 30, false } };
        a.startDemo();
        QCOMPARE(a.camera->chosenFormat, 2);
        QCOMPARE(
            lastData(log, "webcamFormat"), QJsonObject({ { "mjpeg", true }, { "width", 800 }, { "height", 600 } }));
    }

    void darkScreenFallsBackToTheExamWindow()
    {
        ExamServers servers;
        QVERIFY(servers.start());
        QWidget window;
        window.resize(320, 200);
        window.setStyleSheet(QStringLiteral("background: white"));
        Attempt a;
        a.controller.setExamWindow(&window);
        QVERIFY(a.startOn(servers));
        a.controller.captureScreen();
        QVERIFY(QTest::qWaitFor([&] { return servers.proctor.uploads().size() == 1; }, 10000));
        const FakeProctoringService::Received upload = servers.proctor.uploads().first();
        QVERIFY(upload.signatureValid);
        const QJsonObject meta = uploadMeta(upload);
        QCOMPARE(meta.value("kind").toString(), QStringLiteral("screen"));
        // The offscreen platform's screen grab is black.
        QCOMPARE(meta.value("source").toString(), QStringLiteral("exam_window"));
        QCOMPARE(meta.value("mode").toString(), QStringLiteral("baseline"));
        QVERIFY(upload.part("file") || upload.parts.size() >= 2);
    }

    void heartbeatReachesTheServer()
    {
        ExamServers servers;
        QVERIFY(servers.start());
        Attempt a;
        QVERIFY(a.startOn(servers));
        fire(timerOf(a.controller, "heartbeatTimer"));
        QVERIFY(QTest::qWaitFor(
            [&] { return servers.exam.server().requests(QStringLiteral("exam/heartbeat")).size() == 1; }, 10000));
        const QJsonObject body
            = servers.exam.server().requests(QStringLiteral("exam/heartbeat")).first().json().object();
        QCOMPARE(body.value("remainingSeconds").toInt(), 600);
    }

    // The countdown stands still while the presence is checked again; the server still hears how
    // much time the attempt has left.
    void heartbeatDuringARechallengeSendsTheTimeLeft()
    {
        ExamServers servers;
        QVERIFY(servers.start());
        Attempt a;
        QVERIFY(a.startOn(servers));
        QTimer* countdown = timerOf(a.controller, "countdownTimer");
        for (int i = 0; i < 3; ++i)
            fire(countdown);
        a.controller.onRechallengeTick();
        QVERIFY(!countdown->isActive());
        fire(timerOf(a.controller, "heartbeatTimer"));
        QVERIFY(QTest::qWaitFor(
            [&] { return servers.exam.server().requests(QStringLiteral("exam/heartbeat")).size() == 1; }, 10000));
        const QJsonObject body
            = servers.exam.server().requests(QStringLiteral("exam/heartbeat")).first().json().object();
        QCOMPARE(body.value("remainingSeconds").toInt(), 597);
        QCOMPARE(a.controller.remainingSeconds(), 597);
        QVERIFY(!countdown->isActive());
    }

    void wholeAttemptAgainstTheFakeServers()
    {
        ExamServers servers;
        QVERIFY(servers.start());
        QWidget window;
        window.resize(320, 200);
        Attempt a;
        a.controller.setExamWindow(&window);
        a.controller.setNetworkManager(servers.client.get());
        QSignalSpy prepared(&a.controller, &ExamController::examPrepared);
        QSignalSpy limit(&a.controller, &ExamController::timeLimitChanged);
        a.controller.prepareExam(QStringLiteral("12"));
        QVERIFY(prepared.wait(10000));
        QCOMPARE(prepared.first().first().toJsonArray().size(), 4);
        QCOMPARE(limit.last().first().toInt(), 600);

        a.controller.reportHumanValidationMetrics(4, 0.5);
        QSignalSpy started(&a.controller, &ExamController::examStarted);
        QSignalSpy fullscreen(&a.controller, &ExamController::fullscreenModeRequested);
        a.controller.startExam();
        QVERIFY(started.wait(10000));
        QCOMPARE(fullscreen.first().first().toBool(), true);

        fire(timerOf(a.controller, "heartbeatTimer"));
        // Canberra, Victor Hugo, the Loire and the Garonne, 1815.
        const QList<int> chosen { 1, 1, 0b101, 1 };
        for (int i = 0; i < chosen.size(); ++i) {
            a.controller.setAnswer(i, chosen.at(i));
            a.clock += 4000;
        }
        QCOMPARE(a.camera->requests.size(), 2);
        while (a.camera->deliverNext(testImage())) { }
        a.controller.captureScreen();
        a.clock += 3000;
        a.controller.onFocusLost(1);

        QSignalSpy results(&a.controller, &ExamController::examResultsReceived);
        QSignalSpy finished(&a.controller, &ExamController::examFinished);
        a.controller.submitAnswers();
        a.controller.finishExam();
        QCOMPARE(fullscreen.last().first().toBool(), false);
        QVERIFY(finished.wait(10000));
        QCOMPARE(results.first().first().toJsonObject().value("score").toInt(), 3);

        const auto starts = servers.exam.server().requests(QStringLiteral("exam/start"));
        QCOMPARE(starts.size(), 1);
        QCOMPARE(starts.first().json().object().value("qcmId").toString(), QStringLiteral("12"));
        QVERIFY(QTest::qWaitFor(
            [&] { return servers.exam.server().requests(QStringLiteral("exam/heartbeat")).size() == 1; }, 10000));
        const QString session = servers.exam.server()
                                    .requests(QStringLiteral("exam/heartbeat"))
                                    .first()
                                    .json()
                                    .object()
                                    .value("sessionToken")
                                    .toString();
        QVERIFY(servers.exam.openSessions().contains(session));
        QCOMPARE(servers.exam.submissions().size(), 1);
        const QJsonObject body = servers.exam.submissions().first().toObject();
        QCOMPARE(body.value("sessionToken").toString(), session);
        QCOMPARE(body.value("answers").toObject(), QJsonObject({ { "0", 1 }, { "1", 1 }, { "2", 5 }, { "3", 1 } }));

        const QStringList expected { "exam_start", "screen_capture_guard_status", "human_validation_metrics",
            "focus_lost", "exam_attempt_summary", "exam_finish" };
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const QString& type : expected) {
                    if (servers.eventsOfType(type).isEmpty())
                        return false;
                }
                return true;
            },
            10000));
        const QByteArray correlation = servers.eventsOfType("exam_start").first().headers.value("x-correlation-id");
        QVERIFY(!correlation.isEmpty());
        QCOMPARE(body.value("correlationId").toString().toUtf8(), correlation);
        for (const FakeProctoringService::Received& event : servers.proctor.events()) {
            QVERIFY2(event.signatureValid, qPrintable(event.event.value("event_type").toString()));
            QCOMPARE(event.headers.value("x-correlation-id"), correlation);
        }
        const QJsonObject summary
            = servers.eventsOfType("exam_attempt_summary").first().event.value("payload").toObject();
        QCOMPARE(summary.value("focusLossCount").toInt(), 1);
        QCOMPARE(summary.value("outcome").toString(), QStringLiteral("submitted"));
        QCOMPARE(summary.value("durationMs").toInteger(), qint64(19000));
        QVERIFY(QTest::qWaitFor([&] { return servers.proctor.uploads().size() >= 3; }, 10000));
        for (const FakeProctoringService::Received& upload : servers.proctor.uploads())
            QVERIFY(upload.signatureValid);
    }

    // A demo session is this computer's own: even with a server client bound later, its heartbeat
    // never reaches a server.
    void demoHeartbeatSendsNothing()
    {
        ExamServers servers;
        QVERIFY(servers.start());
        Attempt a;
        a.startDemo();
        QVERIFY(a.controller.buildSubmissionMeta().sessionToken.startsWith(QStringLiteral("demo_")));
        a.controller.setNetworkManager(servers.client.get());
        fire(timerOf(a.controller, "heartbeatTimer"));
        a.controller.onHeartbeatTick();
        QVERIFY(a.controller.isRunning());
        QTest::qWait(300);
        QCOMPARE(servers.exam.server().requests(QStringLiteral("exam/heartbeat")).size(), 0);
    }
};

PELLIX_TEST_MAIN(TestExamController)
#include "TestExamController.moc"
