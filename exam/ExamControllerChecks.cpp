// Exam controller: preparation checks and the forbidden-process scans of an attempt.
#include "ExamController.h"

#include "JsonLogger.h"
#include "SystemMonitor.h"

QList<ExamController::SecurityCheck> ExamController::runSecurityChecks()
{
    return buildSecurityChecks(SystemMonitor::runningProcessNames());
}

QList<ExamController::SecurityCheck> ExamController::buildSecurityChecks(const QStringList& runningProcesses)
{
    SecurityCheck processes;
    processes.title = QStringLiteral("Processus interdits");
    if (SystemMonitor::isForbiddenProcessListLoaded()) {
        const QList<ForbiddenProcessMatch> matches = SystemMonitor::detectForbidden(runningProcesses);
        for (const ForbiddenProcessMatch& match : matches) {
            processes.apps.append(match.label);
            JsonLogger::security(QStringLiteral("forbidden_process_detected"),
                { { QStringLiteral("process"), match.label }, { QStringLiteral("match"), match.process } },
                m_attempt.correlationId);
            sendEvent(QStringLiteral("forbidden_process_detected"),
                { { QStringLiteral("process"), match.label }, { QStringLiteral("attemptId"), m_attempt.attemptId } });
        }
        if (!matches.isEmpty()) {
            processes.status = SecurityCheck::Failed;
            processes.message = QStringLiteral("Applications interdites détectées (%1)").arg(matches.size());
            processes.hint = QStringLiteral("Veuillez fermer les applications suivantes avant de continuer");
            escalateCapture(QStringLiteral("forbidden_process_detected"));
        } else {
            processes.status = SecurityCheck::Passed;
            processes.message = QStringLiteral("Aucune application interdite détectée");
        }
    } else {
        if (m_networkManager)
            m_networkManager->fetchForbiddenProcesses();
        processes.message = QStringLiteral("Liste des logiciels interdits indisponible");
        if (m_attempt.running) {
            JsonLogger::warn(
                QStringLiteral("exam"), QStringLiteral("processPolicyMissingDuringExam"), {}, m_attempt.correlationId);
            processes.status = SecurityCheck::Passed;
        } else {
            m_exam.checksAwaitingPolicy = true;
            processes.status = SecurityCheck::Failed;
            processes.hint = QStringLiteral("Vérifiez votre connexion Internet, puis cliquez sur « Revérifier ».");
        }
    }

    SecurityCheck protection;
    protection.title = QStringLiteral("Protection du système");
    protection.message = QStringLiteral("Préparation des protections anti-triche");
    protection.status = SecurityCheck::Passed;
    return { processes, protection };
}

void ExamController::onPolicyReady()
{
    if (!m_exam.checksAwaitingPolicy || m_attempt.running)
        return;
    m_exam.checksAwaitingPolicy = false;
    emit securityCheckCompleted(runSecurityChecks());
}

void ExamController::scanForbiddenProcesses()
{
    if (!m_attempt.running)
        return;
    const QStringList names = SystemMonitor::runningProcessNames();
    const QList<SecurityCheck> checks = buildSecurityChecks(names);
    emit securityCheckCompleted(checks);
    if (!m_attempt.running)
        return; // a listener of the checks may have ended the attempt

    int fresh = 0;
    const QStringList detected = SystemMonitor::detectForbiddenProcessNames(names);
    for (const QString& name : detected) {
        if (m_attempt.reportedForbiddenProcesses.contains(name))
            continue;
        m_attempt.reportedForbiddenProcesses.insert(name);
        ++fresh;
    }
    if (fresh > 0) {
        m_attempt.forbiddenProcessDetections += fresh;
        JsonLogger::security(QStringLiteral("forbidden_process_batch"),
            { { QStringLiteral("new"), fresh },
                { QStringLiteral("totalDetections"), m_attempt.forbiddenProcessDetections } },
            m_attempt.correlationId);
        escalateCapture(QStringLiteral("forbidden_process"));
    }

    for (const SecurityCheck& check : checks) {
        if (check.status != SecurityCheck::Failed)
            continue;
        JsonLogger::security(QStringLiteral("security_compromised"), { { QStringLiteral("examId"), m_exam.examId } },
            m_attempt.correlationId);
        sendEvent(QStringLiteral("security_compromised"),
            { { QStringLiteral("examId"), m_exam.examId }, { QStringLiteral("attemptId"), m_attempt.attemptId } });
        endAttempt({ AttemptEnding::Reason::ForbiddenProgram, check.apps, 0 });
        return;
    }
}
