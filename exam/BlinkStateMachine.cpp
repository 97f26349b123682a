/*
 * Advances the blink rule one frame at a time. Open frames arm it, two missing frames open a
 * closed phase, and the return of the eyes either counts a blink or ends the phase. reset returns
 * every counter to its initial value.
 */
#include "BlinkStateMachine.h"

#include <algorithm>

bool BlinkStateMachine::update(bool eyesSeen)
{
    bool blinked = false;
    if (eyesSeen) {
        const int previousOpen = m_openFrames;
        m_closedFrames = 0;
        m_openFrames = std::min(m_openFrames + 1, openFramesCap);
        if (m_closedPhase) {
            ++m_framesSinceClose;
            // Trace: seen, seen (armed), missing, missing (the phase begins with framesSinceClose
            // 1), seen (2, the first open frame), seen (3, which is at most 15): a blink.
            if (previousOpen >= 1) {
                // The eyes are back for a second frame: the blink counts only if it was quick.
                if (m_framesSinceClose <= blinkWindow) {
                    ++m_blinkCount;
                    blinked = true;
                }
                m_closedPhase = false;
                m_armed = true;
            } else if (m_framesSinceClose > closedPhaseLimit) {
                m_closedPhase = false;
            }
        } else if (m_openFrames >= framesToArm) {
            m_armed = true;
        }
        return blinked;
    }

    m_closedFrames = std::min(m_closedFrames + 1, closedFramesCap);
    m_openFrames = 0;
    if (m_closedPhase) {
        if (++m_framesSinceClose > closedPhaseLimit)
            m_closedPhase = false;
    } else if (m_armed && m_closedFrames == closedFramesToBegin) {
        m_closedPhase = true;
        m_framesSinceClose = 1;
    }
    return false;
}

void BlinkStateMachine::reset()
{
    *this = BlinkStateMachine();
}
