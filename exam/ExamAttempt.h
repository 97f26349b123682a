#pragma once

#include "AttemptEnding.h"
#include "AttemptOutcome.h"
#include "FocusLossWindow.h"
#include "InfractionWindow.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// Everything one attempt counts, decides and sends, from its beginning to its submission's result.
// The controller replaces it whole when an exam is prepared and again when the attempt begins, so
// a figure added here later starts afresh by itself.
struct ExamAttempt
{
    // Where the attempt's answers stand. Local: demo mode, with no server to send them to; every
    // ending of a demo attempt leaves them so. Queued: no verdict, stored on this computer for a
    // later replay. AwaitingSignIn: stored too, but the server no longer knows the sign-in, so the
    // replay waits for the next one. SaveFailed: no verdict, and they could not be stored either.
    // Refused: the server gave a verdict against them.
    enum class Submission { None, Local, InFlight, Accepted, Queued, AwaitingSignIn, SaveFailed, Refused };

    // Minted when the exam is prepared, so that the preparation's records belong to this attempt.
    QString attemptId;
    QString correlationId;
    QString sessionToken;

    QList<int> answers;
    int currentQuestionIndex = 0;
    QString questionsHash;
    qint64 startedAtMs = 0;
    int remainingSeconds = 0;

    bool running = false;
    bool finished = false;
    Submission submission = Submission::None;
    // The answers on their way are also on this computer's disk, where the replay finds them.
    bool answersStored = false;
    // Set once, when the attempt ends.
    AttemptEnding ending;
    AttemptOutcome outcome;
    bool summarySent = false;
    bool captureExclusionActive = false;

    FocusLossWindow focusLosses;
    InfractionWindow infractions;
    int focusLossCount = 0;
    int fullscreenExitCount = 0;
    int screenshotAttemptCount = 0;
    int blockedShortcutCount = 0;
    int forbiddenProcessDetections = 0;
    QSet<QString> reportedForbiddenProcesses;

    bool escalated = false;
    QString escalationReason;
    int escalationCount = 0;
    QString burstSequenceId;
    int burstFramesRemaining = 0;
    int burstTotalFrames = 0;
    int burstIndex = 0;
    int burstCount = 0;
    qint64 monotonicCaptureId = 0;
    qint64 lastAnswerPhotoAtMs = 0;
    // Camera request id to the 1-based question whose answer asked for the photo.
    QHash<int, int> pendingAnswerPhotos;
    bool surveillanceCapturePending = false;
    int webcamInitAttempts = 0;
    bool rechallengePending = false;
    bool cameraPausedForRechallenge = false;

    // Whether the answers left (or were marked as submitted) at least once.
    bool submitted() const { return submission != Submission::None; }
    // Whether the candidate may send the same answers again: the last try reached no one who kept them.
    bool mayResend() const { return submission == Submission::Refused || submission == Submission::SaveFailed; }

    bool operator==(const ExamAttempt& other) const;
    bool operator!=(const ExamAttempt& other) const { return !(*this == other); }
};
