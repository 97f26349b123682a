// The preparation checks and scans read the process-wide forbidden-process registry, which no test
// can unload: they run in their own executable, starting with no list loaded.
#include "DisguisedProcess.h"
#include "ExamTestKit.h"
#include "LogCapture.h"
#include "SystemMonitor.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QUuid>
#include <QtTest>

class TestExamControllerChecks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initQuietTestLogger(); }

    // Runs first: no list is loaded until a later test signs in.
    void withoutListAnAttemptKeepsRunning()
    {
        // Qt Test runs private slots in declaration order, so this test relies on coming before
        // any slot that signs in or starts the servers, since the registry cannot be unloaded
        // afterwards.
        QVERIFY(!SystemMonitor::isForbiddenProcessListLoaded());
        LogCapture log;
        ExamController controller;
        controller.setCamera(std::make_unique<FakeCamera>());
        QSignalSpy completed(&controller, &ExamController::securityCheckCompleted);
        controller.prepareExam(QStringLiteral("demo"));
        controller.startExam();
        QVERIFY(controller.isRunning());
        // Clearing the spy and the log drops what preparation and start produced, so the counts
        // below reflect only the two scans.
        completed.clear();
        log.clear();

        // Two scans show that the missing list is reported on every scan (two log entries, two
        // signals) and never escalates into a compromise.
        controller.scanForbiddenProcesses();
        controller.scanForbiddenProcesses();
        QCOMPARE(completed.size(), 2);
        const auto checks = completed.last().first().value<QList<ExamController::SecurityCheck>>();
        QCOMPARE(checks.size(), 2);
        // During a running attempt the missing list counts as Passed with no hint, unlike the
        // Failed result the same message gets before an attempt.
        QCOMPARE(checks.at(0).status, int(ExamController::SecurityCheck::Passed));
        QCOMPARE(checks.at(0).message, QStringLiteral("Liste des logiciels interdits indisponible"));
        QCOMPARE(checks.at(0).hint, QString());
        QCOMPARE(log.count("processPolicyMissingDuringExam"), 2);
        QCOMPARE(log.count("security_compromised"), 0);
        QVERIFY(controller.isRunning());
        controller.finishExam();
    }

    void withoutListChecksFailThenFollowTheList()
    {
        // The previous test never signed in, so the registry is still empty here.
        QVERIFY(!SystemMonitor::isForbiddenProcessListLoaded());
        ExamController demo;
        // The checks are returned directly, without any network manager or preparation: the first
        // check covers the forbidden list and the second covers system protection.
        QList<ExamController::SecurityCheck> checks = demo.runSecurityChecks();
        QCOMPARE(checks.size(), 2);
        QCOMPARE(checks.at(0).status, int(ExamController::SecurityCheck::Failed));
        QCOMPARE(checks.at(0).message, QStringLiteral("Liste des logiciels interdits indisponible"));
        QCOMPARE(
            checks.at(0).hint, QStringLiteral("Vérifiez votre connexion Internet, puis cliquez sur « Revérifier »."));
        QCOMPARE(checks.at(1).title, QStringLiteral("Protection du système"));
        QCOMPARE(checks.at(1).status, int(ExamController::SecurityCheck::Passed));

        // The server answers the list only once the candidate is signed in: the first fetch fails.
        FakeExamServer exam;
        QVERIFY(exam.listen());
        ClientUnderTest client(exam.baseUrl());
        ExamController controller;
        controller.setNetworkManager(client.client.get());
        QSignalSpy completed(&controller, &ExamController::securityCheckCompleted);
        controller.prepareExam(QStringLiteral("12"));
        // No wait is needed: prepareExam emits its first check result before it returns.
        QCOMPARE(completed.size(), 1);
        const auto first = completed.first().first().value<QList<ExamController::SecurityCheck>>();
        QCOMPARE(first.at(0).status, int(ExamController::SecurityCheck::Failed));

        // Signing in fetches the list; the checks come again without the candidate asking.
        QVERIFY(signInForTest(*client.client, FakeExamServer::demoEmail(), FakeExamServer::demoPassword()));
        // The second result comes asynchronously once sign-in has loaded the list, so the test
        // polls for up to ten seconds.
        QVERIFY(QTest::qWaitFor([&] { return completed.size() == 2; }, 10000));
        const auto second = completed.last().first().value<QList<ExamController::SecurityCheck>>();
        QCOMPARE(second.at(0).status, int(ExamController::SecurityCheck::Passed));
        QCOMPARE(second.at(0).message, QStringLiteral("Aucune application interdite détectée"));
        // The short wait confirms that sign-in triggers the re-run only once: a third emission
        // would raise the count above two.
        QTest::qWait(100);
        QCOMPARE(completed.size(), 2);
    }

    void forbiddenProcessEndsTheAttempt()
    {
        ExamServers servers;
        QVERIFY(servers.start());
        // From here on the list stays loaded for every remaining test in this executable.
        QVERIFY(SystemMonitor::isForbiddenProcessListLoaded());
        QProcess obs;
        QProcess discord;
        // Each child runs under a path ending in a forbidden name, so the process listing reports
        // that name rather than the real program.
        QVERIFY(startDisguisedProcess(obs, QStringLiteral("/opt/tool/bin/") + FakeExamServer::forbiddenName("obs")));
        QVERIFY(startDisguisedProcess(
            discord, QStringLiteral("/opt/tool/bin/") + FakeExamServer::forbiddenName("discord")));
        // Both children show their borrowed names once bash has replaced itself.
        QVERIFY(QTest::qWaitFor(
            [] { return SystemMonitor::detectForbidden(SystemMonitor::runningProcessNames()).size() == 2; }, 5000));

        LogCapture log;
        ExamController controller;
        controller.setCamera(std::make_unique<FakeCamera>());
        controller.setNetworkManager(servers.client.get());
        QSignalSpy completed(&controller, &ExamController::securityCheckCompleted);
        QSignalSpy prepared(&controller, &ExamController::examPrepared);
        controller.prepareExam(QStringLiteral("12"));
        // The first result is read without waiting because preparation runs the checks
        // synchronously.
        const auto checks = completed.first().first().value<QList<ExamController::SecurityCheck>>();
        QCOMPARE(checks.at(0).status, int(ExamController::SecurityCheck::Failed));
        QCOMPARE(checks.at(0).message, QStringLiteral("Applications interdites détectées (2)"));
        // apps holds the registry labels, not the process names, in the order shown.
        QCOMPARE(checks.at(0).apps, QStringList({ "OBS Studio", "Discord" }));
        QCOMPARE(log.count("forbidden_process_detected"), 2);
        // Outside an attempt nothing escalates.
        QCOMPARE(log.count("capture_escalated"), 0);

        // Preparation finishes asynchronously, so the attempt can only be started after
        // examPrepared.
        QVERIFY(prepared.wait(10000));
        QSignalSpy started(&controller, &ExamController::examStarted);
        controller.startExam();
        QVERIFY(started.wait(10000));
        // The scan runs while both children are still alive; they are stopped only afterwards, so
        // the scan's result does not depend on their teardown.
        controller.scanForbiddenProcesses();
        stopDisguisedProcess(obs);
        stopDisguisedProcess(discord);

        // Two results: one from preparation and one from this scan.
        QCOMPARE(completed.size(), 2);
        // The in-attempt batch counts both programs as new, and the total across the attempt is
        // two.
        QCOMPARE(lastBatch(log).value("new").toInt(), 2);
        QCOMPARE(lastBatch(log).value("totalDetections").toInt(), 2);
        QCOMPARE(log.count("capture_escalated"), 1);
        QCOMPARE(log.count("security_compromised"), 1);
        // A single scan ends the attempt: it is finished as forced, with security_compromised as
        // the reason.
        QVERIFY(!controller.isRunning());
        QCOMPARE(log.last("exam_finish").data.value("outcome").toString(), QStringLiteral("forced"));
        QCOMPARE(
            log.last("exam_finish").data.value("outcomeReason").toString(), QStringLiteral("security_compromised"));
        QCOMPARE(log.last("exam_finish").data.value("forbiddenProcessDetections").toInt(), 2);
        // The compromise event reaches the proctoring server asynchronously, and its signature
        // must verify there.
        QVERIFY(QTest::qWaitFor([&] { return !servers.eventsOfType("security_compromised").isEmpty(); }, 10000));
        QVERIFY(servers.eventsOfType("security_compromised").first().signatureValid);
        QVERIFY(QTest::qWaitFor([&] { return servers.exam.submissions().size() == 1; }, 10000));
        // The forced finish still submits the attempt, and the detection count is carried in the
        // submitted anomaly metrics.
        const QJsonObject anomalies
            = servers.exam.submissions().first().toObject().value("metrics").toObject().value("anomalies").toObject();
        QCOMPARE(anomalies.value("forbiddenProcessDetections").toInt(), 2);
    }

    // What the checks find while exam 27 is prepared is filed with exam 27's attempt, not with the
    // attempt of exam 12 that ended before.
    void preparationRecordsCarryThePreparedAttempt()
    {
        ExamServers servers;
        QVERIFY(servers.start());
        ExamController controller;
        controller.setCamera(std::make_unique<FakeCamera>());
        controller.setNetworkManager(servers.client.get());
        QSignalSpy prepared(&controller, &ExamController::examPrepared);
        QSignalSpy started(&controller, &ExamController::examStarted);
        controller.prepareExam(QStringLiteral("12"));
        QVERIFY(prepared.wait(10000));
        controller.startExam();
        QVERIFY(started.wait(10000));
        // Exam 12's attempt ends before any forbidden program runs, so nothing detected later can
        // belong to it.
        controller.finishExam();

        QProcess obs;
        QVERIFY(startDisguisedProcess(obs, QStringLiteral("/opt/tool/bin/") + FakeExamServer::forbiddenName("obs")));
        QVERIFY(QTest::qWaitFor(
            [] { return SystemMonitor::detectForbidden(SystemMonitor::runningProcessNames()).size() == 1; }, 5000));
        // obs is running only while exam 27 is prepared; it can be stopped right after the call
        // because the checks finish before prepareExam returns.
        controller.prepareExam(QStringLiteral("27"));
        stopDisguisedProcess(obs);
        QVERIFY(prepared.wait(10000));
        controller.startExam();
        QVERIFY(started.wait(10000));

        // Two exam_start events are expected, one for each exam, plus the single detection from
        // preparing exam 27.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return servers.eventsOfType("exam_start").size() == 2
                    && servers.eventsOfType("forbidden_process_detected").size() == 1;
            },
            10000));
        // Reads the attempt identifier that each event carries in its payload.
        const auto attemptOf = [](const FakeProctoringService::Received& r) {
            return r.event.value("payload").toObject().value("attemptId").toString();
        };
        const FakeProctoringService::Received detected = servers.eventsOfType("forbidden_process_detected").first();
        const FakeProctoringService::Received earlier = servers.eventsOfType("exam_start").first();
        const FakeProctoringService::Received prepared27 = servers.eventsOfType("exam_start").last();
        QCOMPARE(prepared27.event.value("payload").toObject().value("examId").toString(), QStringLiteral("27"));
        QCOMPARE(attemptOf(detected), attemptOf(prepared27));
        QVERIFY(attemptOf(detected) != attemptOf(earlier));
        // The correlation header must match exam 27's start and differ from exam 12's, just as the
        // attempt identifier does.
        QCOMPARE(detected.headers.value("x-correlation-id"), prepared27.headers.value("x-correlation-id"));
        QVERIFY(detected.headers.value("x-correlation-id") != earlier.headers.value("x-correlation-id"));
        controller.finishExam();
    }

    // A forbidden program started during the attempt ends it at the next scan, and the ending
    // names the program as the preparation screen lists it.
    void forbiddenProgramEndingNamesTheProgram()
    {
        // The name combines the process id with the first eight hex digits of a fresh UUID, for
        // example "pellix-probe-4242-1a2b3c4d", so that no unrelated process can match it.
        const QString unique = QStringLiteral("pellix-probe-%1-%2")
                                   .arg(QCoreApplication::applicationPid())
                                   .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
        const QString label = QStringLiteral("Sonde ") + unique;
        // The registry is replaced with a single capture entry whose label differs from its
        // process name, which lets the test tell which of the two the ending reports.
        SystemMonitor::setForbiddenProcesses(
            { QJsonObject { { "name", unique }, { "label", label }, { "category", "capture" } } }, unique);
        ExamController controller;
        auto owned = std::make_unique<FakeCamera>();
        // The raw pointer is kept before ownership moves into the controller, so the camera can
        // still be queried; it stays valid while the controller lives.
        FakeCamera* camera = owned.get();
        controller.setCamera(std::move(owned));
        controller.prepareExam(QStringLiteral("demo"));
        controller.startExam();
        QVERIFY(controller.isRunning());
        QSignalSpy ended(&controller, &ExamController::attemptEnded);
        // A scan that finds nothing forbidden must leave the attempt running.
        controller.scanForbiddenProcesses();
        QCOMPARE(ended.size(), 0);

        QProcess program;
        QVERIFY(startDisguisedProcess(program, QStringLiteral("/opt/tool/bin/") + unique));
        // Scanning only after the name appears in the listing avoids racing the child's startup.
        QVERIFY(QTest::qWaitFor([&] { return SystemMonitor::runningProcessNames().contains(unique); }, 5000));
        bool cameraOffWhenTold = false;
        // The camera state is captured at the moment the signal fires, which shows the camera is
        // already off before listeners are told.
        connect(&controller, &ExamController::attemptEnded, this, [&] { cameraOffWhenTold = !camera->isActive(); });
        controller.scanForbiddenProcesses();
        stopDisguisedProcess(program);
        QCOMPARE(ended.size(), 1);
        const AttemptEnding ending = ended.first().first().value<AttemptEnding>();
        QCOMPARE(int(ending.reason), int(AttemptEnding::Reason::ForbiddenProgram));
        // The ending names the program by its label, as the preparation screen shows it, not by
        // its process name.
        QCOMPARE(ending.programs, QStringList { label });
        QVERIFY(cameraOffWhenTold);
        QVERIFY(!controller.isRunning());
        // Once the attempt has ended, another scan must not announce a second ending.
        controller.scanForbiddenProcesses();
        QCOMPARE(ended.size(), 1);
    }

private:
    // Returns the data of the most recent forbidden_process_batch entry, as logged by the latest
    // scan.
    static QJsonObject lastBatch(const LogCapture& log) { return log.last("forbidden_process_batch").data; }
};

PELLIX_TEST_MAIN(TestExamControllerChecks)
#include "TestExamControllerChecks.moc"
