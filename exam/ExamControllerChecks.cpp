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
                m_correlationId);
            sendEvent(QStringLiteral("forbidden_process_detected"),
                { { QStringLiteral("process"), match.label }, { QStringLiteral("attemptId"), m_attemptId } });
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
        if (m_running) {
            JsonLogger::warn(
                QStringLiteral("exam"), QStringLiteral("processPolicyMissingDuringExam"), {}, m_correlationId);
            processes.status = SecurityCheck::Passed;
        } else {
            m_checksAwaitingPolicy = true;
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
    if (!m_checksAwaitingPolicy || m_running)
        return;
    m_checksAwaitingPolicy = false;
    emit securityCheckCompleted(runSecurityChecks());
}

void ExamController::scanForbiddenProcesses()
{
    if (!m_running)
        return;
    const QStringList names = SystemMonitor::runningProcessNames();
    const QList<SecurityCheck> checks = buildSecurityChecks(names);
    emit securityCheckCompleted(checks);
    if (!m_running)
        return; // a listener of the checks may have ended the attempt

    int fresh = 0;
    const QStringList detected = SystemMonitor::detectForbiddenProcessNames(names);
    for (const QString& name : detected) {
        if (m_reportedForbiddenProcesses.contains(name))
            continue;
        m_reportedForbiddenProcesses.insert(name);
        ++fresh;
    }
    if (fresh > 0) {
        m_forbiddenProcessDetections += fresh;
        JsonLogger::security(QStringLiteral("forbidden_process_batch"),
            { { QStringLiteral("new"), fresh }, { QStringLiteral("totalDetections"), m_forbiddenProcessDetections } },
            m_correlationId);
        escalateCapture(QStringLiteral("forbidden_process"));
    }

    for (const SecurityCheck& check : checks) {
        if (check.status != SecurityCheck::Failed)
            continue;
        JsonLogger::security(
            QStringLiteral("security_compromised"), { { QStringLiteral("examId"), m_examId } }, m_correlationId);
        sendEvent(QStringLiteral("security_compromised"),
            { { QStringLiteral("examId"), m_examId }, { QStringLiteral("attemptId"), m_attemptId } });
        finishExam();
        return;
    }
}
