/*
 * Field-by-field equality over all 39 members the struct declares. focusLosses and infractions
 * compare through their own types' operator==. A member added to the struct but not to this chain
 * would leave equality blind to it.
 */
#include "ExamAttempt.h"

bool ExamAttempt::operator==(const ExamAttempt& o) const
{
    // ending compares its reason, program labels and count, and outcome compares both of its
    // texts. answers compares in order, while the QSet and QHash compare their contents whatever
    // the insertion order.
    return attemptId == o.attemptId && correlationId == o.correlationId && sessionToken == o.sessionToken
        && answers == o.answers && currentQuestionIndex == o.currentQuestionIndex && questionsHash == o.questionsHash
        && startedAtMs == o.startedAtMs && remainingSeconds == o.remainingSeconds && running == o.running
        && finished == o.finished && submission == o.submission && answersStored == o.answersStored
        && ending == o.ending && outcome == o.outcome && summarySent == o.summarySent
        && captureExclusionActive == o.captureExclusionActive && focusLosses == o.focusLosses
        && infractions == o.infractions && focusLossCount == o.focusLossCount
        && fullscreenExitCount == o.fullscreenExitCount && screenshotAttemptCount == o.screenshotAttemptCount
        && blockedShortcutCount == o.blockedShortcutCount && forbiddenProcessDetections == o.forbiddenProcessDetections
        && reportedForbiddenProcesses == o.reportedForbiddenProcesses && escalated == o.escalated
        && escalationReason == o.escalationReason && escalationCount == o.escalationCount
        && burstSequenceId == o.burstSequenceId && burstFramesRemaining == o.burstFramesRemaining
        && burstTotalFrames == o.burstTotalFrames && burstIndex == o.burstIndex && burstCount == o.burstCount
        && monotonicCaptureId == o.monotonicCaptureId && lastAnswerPhotoAtMs == o.lastAnswerPhotoAtMs
        && pendingAnswerPhotos == o.pendingAnswerPhotos && surveillanceCapturePending == o.surveillanceCapturePending
        && webcamInitAttempts == o.webcamInitAttempts && rechallengePending == o.rechallengePending
        && cameraPausedForRechallenge == o.cameraPausedForRechallenge;
}
