#pragma once

#include <QtGlobal>

// The infraction count of one attempt: an infraction less than 1.5 s after the last counted one
// is coalesced into it; the second counted one warns and the fourth ends the attempt.
class InfractionWindow
{
public:
    static constexpr qint64 kCoalesceMs = 1500;
    static constexpr int kWarningAt = 2;
    static constexpr int kRemainingAtWarning = 2;
    static constexpr int kLimit = 4;

    enum Action { Ignored, Coalesced, Counted, Warning, Terminated };

    struct Verdict
    {
        Action action = Ignored;
        qint64 sinceMs = 0;
        int count = 0;
    };

    Verdict record(qint64 nowMs);

    int count() const { return m_count; }
    bool terminated() const { return m_terminated; }

    bool operator==(const InfractionWindow& other) const
    {
        return m_count == other.m_count && m_lastAtMs == other.m_lastAtMs && m_terminated == other.m_terminated;
    }

private:
    int m_count = 0;
    qint64 m_lastAtMs = 0;
    bool m_terminated = false;
};
