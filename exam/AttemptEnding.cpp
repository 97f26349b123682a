/*
 * Names each ending reason for log records, such as the controller's "attemptEnded" entry.
 */
#include "AttemptEnding.h"

QString AttemptEnding::reasonName() const
{
    switch (reason) {
    case Reason::Finished:
        return QStringLiteral("finished");
    case Reason::TimeExpired:
        return QStringLiteral("time_expired");
    case Reason::Infractions:
        return QStringLiteral("infractions");
    case Reason::ForbiddenProgram:
        return QStringLiteral("forbidden_program");
    case Reason::PresenceNotConfirmed:
        return QStringLiteral("presence_not_confirmed");
    case Reason::AnotherExamPrepared:
        return QStringLiteral("another_exam_prepared");
    }
    // Reached only by a value outside the six enumerators, such as one cast from an integer.
    return QStringLiteral("unknown");
}
