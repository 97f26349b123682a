#include "FocusLossWindow.h"

FocusLossWindow::Verdict FocusLossWindow::record(qint64 nowMs)
{
    Verdict verdict;
    // Measured from the last counted loss: a rapid series stays suppressed until 2 s have passed
    // since the loss that was counted.
    verdict.suppressed = m_lastCountedAtMs > 0 && nowMs - m_lastCountedAtMs < kDebounceMs;
    if (verdict.suppressed)
        ++m_suppressedCount;
    else
        m_lastCountedAtMs = nowMs;

    m_timesMs.append(nowMs);
    while (!m_timesMs.isEmpty() && m_timesMs.first() < nowMs - kSpikeWindowMs)
        m_timesMs.removeFirst();
    verdict.lossesInWindow = int(m_timesMs.size());
    if (verdict.lossesInWindow >= kSpikeThreshold && !m_spikeReported) {
        m_spikeReported = true;
        verdict.spike = true;
    }
    return verdict;
}
