#pragma once

#include <QList>

// The focus-loss rules of one attempt: a loss less than 2 s after the last counted one is
// suppressed, and 5 losses (suppressed ones included) within 2 minutes are a spike, reported once.
class FocusLossWindow
{
public:
    static constexpr qint64 kDebounceMs = 2000;
    static constexpr qint64 kSpikeWindowMs = 120000;
    static constexpr int kSpikeThreshold = 5;

    struct Verdict
    {
        bool suppressed = false;
        // True only for the loss that first reaches the spike threshold.
        bool spike = false;
        int lossesInWindow = 0;
    };

    Verdict record(qint64 nowMs);

    int suppressedCount() const { return m_suppressedCount; }
    bool spikeReported() const { return m_spikeReported; }

    bool operator==(const FocusLossWindow& other) const
    {
        return m_lastCountedAtMs == other.m_lastCountedAtMs && m_suppressedCount == other.m_suppressedCount
            && m_spikeReported == other.m_spikeReported && m_timesMs == other.m_timesMs;
    }

private:
    qint64 m_lastCountedAtMs = 0;
    int m_suppressedCount = 0;
    bool m_spikeReported = false;
    QList<qint64> m_timesMs;
};
