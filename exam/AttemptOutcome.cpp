/*
 * Pure rules that turn the attempt's current outcome, plus what happened, into the next one. The
 * controller calls atFinish when the attempt ends, then afterAutomaticSubmission right after the
 * finish sends the answers.
 */
#include "AttemptOutcome.h"

AttemptOutcome AttemptOutcome::atFinish(
    const AttemptOutcome& current, bool submitting, bool focusSpikeReported, int forbiddenProcessDetections)
{
    if (!current.isEmpty())
        return current;
    if (submitting)
        return { QStringLiteral("submitted"), QStringLiteral("auto_submitted_finish") };
    if (focusSpikeReported || forbiddenProcessDetections > 0)
        return { QStringLiteral("forced"), QStringLiteral("security_compromised") };
    // Example: with no earlier outcome, nothing submitted, no focus spike and 0 detections, the
    // result is aborted / finish_without_submission. The automatic sending then turns it into
    // forced / auto_submit_post_finish.
    return { QStringLiteral("aborted"), QStringLiteral("finish_without_submission") };
}

AttemptOutcome AttemptOutcome::afterAutomaticSubmission(const AttemptOutcome& current)
{
    if (current.outcome == QLatin1String("aborted"))
        return { QStringLiteral("forced"), QStringLiteral("auto_submit_post_finish") };
    return current;
}

AttemptOutcome AttemptOutcome::afterSubmissionSuccess(const AttemptOutcome& current)
{
    if (current.isEmpty())
        return { QStringLiteral("submitted"), QStringLiteral("user_submitted") };
    return current;
}

AttemptOutcome AttemptOutcome::infractionsExceeded(const QString& kind)
{
    return { QStringLiteral("forced"), QStringLiteral("infractions_exceeded:") + kind };
}

AttemptOutcome AttemptOutcome::rechallengeFailed()
{
    return { QStringLiteral("aborted"), QStringLiteral("rechallenge_failed") };
}
