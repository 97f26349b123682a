/*
 * Sets each reported infraction against the last counted time and the running count.
 */
#include "InfractionWindow.h"

InfractionWindow::Verdict InfractionWindow::record(qint64 nowMs)
{
    Verdict verdict;
    verdict.count = m_count;
    if (m_terminated)
        return verdict;
    // With no infraction counted yet, m_lastAtMs is 0. For example, last at 10000 and now at 11200
    // gives 1200 ms: coalesced, count unchanged.
    if (m_lastAtMs > 0 && nowMs - m_lastAtMs < kCoalesceMs) {
        verdict.action = Coalesced;
        verdict.sinceMs = nowMs - m_lastAtMs;
        return verdict;
    }
    verdict.count = ++m_count;
    m_lastAtMs = nowMs;
    if (m_count >= kLimit) {
        m_terminated = true;
        verdict.action = Terminated;
    } else {
        verdict.action = m_count == kWarningAt ? Warning : Counted;
    }
    return verdict;
}
