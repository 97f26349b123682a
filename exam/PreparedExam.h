#pragma once

#include <QJsonArray>
#include <QString>

// The exam the candidate opened, from its preparation until the next one is prepared or the
// candidate turns back: replaced whole by each preparation and withdrawn by a cancel, so that a
// late reply for an earlier exam finds nothing of its own here.
struct PreparedExam
{
    enum class Questions { NotAsked, Loading, Loaded, Failed };

    // Counts preparations over the controller's life: two preparations of the same exam differ.
    quint64 generation = 0;
    QString examId;
    QJsonArray questions;
    Questions questionsState = Questions::NotAsked;
    QString questionsError;
    int timeLimitSeconds = 0;

    // Ids the attempt of this exam will carry, minted with the preparation.
    QString attemptId;
    QString correlationId;

    // A start waits for the questions, then for the session.
    bool startAwaitingQuestions = false;
    bool startPending = false;
    bool checksAwaitingPolicy = false;

    // Presence metrics measured before the attempt began.
    bool metricsDeferred = false;
    int deferredBlinkCount = 0;
    double deferredMicroMotionScore = 0;
};
