#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

// Why an exam attempt ended. The controller reports it once, at the moment the attempt ends, and
// the exam screen tells the candidate from it, whatever the submission is still doing.
struct AttemptEnding
{
    enum class Reason {
        Finished, // the candidate finished the exam
        TimeExpired,
        Infractions,
        ForbiddenProgram, // seen by a scan during the attempt
        PresenceNotConfirmed, // a presence rechallenge failed or was cancelled
        AnotherExamPrepared,
    };

    Reason reason = Reason::Finished;
    // The forbidden programs' labels, as the preparation screen lists them.
    QStringList programs;
    // The counted infractions that ended the attempt.
    int infractionCount = 0;

    // The reason as log records name it.
    QString reasonName() const;

    bool operator==(const AttemptEnding& other) const
    {
        return reason == other.reason && programs == other.programs && infractionCount == other.infractionCount;
    }
    bool operator!=(const AttemptEnding& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(AttemptEnding)
