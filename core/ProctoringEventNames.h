/*
 * Defines each proctoring event type and security log name once, as a C++17 inline constant, so
 * every file that includes the header shares one object per name rather than its own copy. Each
 * constant's text is the snake_case form of its identifier, and all() in the source file lists the
 * same 27 names.
 */
#pragma once

#include <QString>
#include <QStringList>

// The one spelling of every proctoring event type and security log event name.
namespace ProctoringEventNames {

// The same text that an attempt's beginning sends to the service and writes to the security log.
inline const QString examStart = QStringLiteral("exam_start");
inline const QString examFinish = QStringLiteral("exam_finish");
// Sent at most once per attempt: the attempt's summarySent flag, and the early return of an ending
// that comes a second time, keep it from repeating.
inline const QString examAttemptSummary = QStringLiteral("exam_attempt_summary");
inline const QString focusLost = QStringLiteral("focus_lost");
inline const QString keyPress = QStringLiteral("key_press");
inline const QString webcamUnavailable = QStringLiteral("webcam_unavailable");
inline const QString captureEscalated = QStringLiteral("capture_escalated");
inline const QString captureDeescalated = QStringLiteral("capture_deescalated");
inline const QString burstStarted = QStringLiteral("burst_started");
inline const QString forbiddenProcessDetected = QStringLiteral("forbidden_process_detected");
inline const QString forbiddenProcessBatch = QStringLiteral("forbidden_process_batch");
// The same text as the reason AttemptOutcome::atFinish records when a focus spike or a forbidden
// process was seen.
inline const QString securityCompromised = QStringLiteral("security_compromised");
inline const QString fullscreenUnexpectedExit = QStringLiteral("fullscreen_unexpected_exit");
inline const QString focusSpikeDetected = QStringLiteral("focus_spike_detected");
inline const QString insecureUrlRejected = QStringLiteral("insecure_url_rejected");
inline const QString windowDeactivatedDuringExam = QStringLiteral("window_deactivated_during_exam");
inline const QString webcamInitStatusFail = QStringLiteral("webcam_init_status_fail");
inline const QString webcamInactiveDuringBurst = QStringLiteral("webcam_inactive_during_burst");
inline const QString keyComboBlocked = QStringLiteral("key_combo_blocked");
inline const QString infractionWarning = QStringLiteral("infraction_warning");
inline const QString examTerminatedInfractions = QStringLiteral("exam_terminated_infractions");
// Logged and sent when an attempt begins, whether or not capture exclusion took effect, with
// lastError's text as its detail.
inline const QString screenCaptureGuardStatus = QStringLiteral("screen_capture_guard_status");
inline const QString fullscreenEnable = QStringLiteral("fullscreen_enable");
inline const QString webcamError = QStringLiteral("webcam_error");
inline const QString humanValidationMetrics = QStringLiteral("human_validation_metrics");
inline const QString screenshotDetected = QStringLiteral("screenshot_detected");
inline const QString clipboardCapture = QStringLiteral("clipboard_capture");

// Every name above, in declaration order.
QStringList all();

} // namespace ProctoringEventNames
