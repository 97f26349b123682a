#pragma once

#include <QString>

// How an exam attempt ended ("submitted", "forced" or "aborted") and why. Where a rule applies
// only to an empty outcome, the first writer wins; the security rules overwrite.
struct AttemptOutcome
{
    QString outcome;
    QString reason;

    bool isEmpty() const { return outcome.isEmpty(); }
    bool operator==(const AttemptOutcome& other) const { return outcome == other.outcome && reason == other.reason; }

    // What the attempt's end records when nothing decided it earlier.
    static AttemptOutcome atFinish(
        const AttemptOutcome& current, bool submitting, bool focusSpikeReported, int forbiddenProcessDetections);
    // An attempt that ended without answers sent, and whose answers the finish then sent anyway.
    static AttemptOutcome afterAutomaticSubmission(const AttemptOutcome& current);
    static AttemptOutcome afterSubmissionSuccess(const AttemptOutcome& current);
    static AttemptOutcome infractionsExceeded(const QString& kind);
    static AttemptOutcome rechallengeFailed();
};
