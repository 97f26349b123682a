/*
 * Collects the header's event names into one list, in the header's order, so that code can walk or
 * check every name at once. A name added to the header reaches this list only when it is also
 * added below.
 */
#include "ProctoringEventNames.h"

namespace ProctoringEventNames {

QStringList all()
{
    return {
        examStart,
        examFinish,
        examAttemptSummary,
        focusLost,
        keyPress,
        webcamUnavailable,
        captureEscalated,
        captureDeescalated,
        burstStarted,
        forbiddenProcessDetected,
        forbiddenProcessBatch,
        securityCompromised,
        fullscreenUnexpectedExit,
        focusSpikeDetected,
        insecureUrlRejected,
        windowDeactivatedDuringExam,
        webcamInitStatusFail,
        webcamInactiveDuringBurst,
        keyComboBlocked,
        infractionWarning,
        examTerminatedInfractions,
        screenCaptureGuardStatus,
        fullscreenEnable,
        webcamError,
        humanValidationMetrics,
        screenshotDetected,
        clipboardCapture,
    };
}

} // namespace ProctoringEventNames
