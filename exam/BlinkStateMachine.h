#pragma once

// Counts blinks from a stream of frames judged "eyes seen" or "no eyes". A blink is: eyes seen on
// two consecutive frames (armed), missing on two (a closed phase begins), then seen again on two,
// the second of them no later than the closed phase's 15th frame. Eyes away beyond its 20th frame
// cancel the attempt; at a 50 ms tick, 15 frames are about 0.75 s.
class BlinkStateMachine
{
public:
    static constexpr int openFramesCap = 10;
    static constexpr int closedFramesCap = 30;
    static constexpr int framesToArm = 2;
    static constexpr int closedFramesToBegin = 2;
    static constexpr int blinkWindow = 15;
    static constexpr int closedPhaseLimit = 20;

    // Feeds one frame; true when it completed a blink.
    bool update(bool eyesSeen);
    void reset();

    int blinkCount() const { return m_blinkCount; }
    bool isArmed() const { return m_armed; }
    bool inClosedPhase() const { return m_closedPhase; }
    int openFrames() const { return m_openFrames; }
    int closedFrames() const { return m_closedFrames; }
    int framesSinceClose() const { return m_framesSinceClose; }

private:
    int m_blinkCount = 0;
    bool m_armed = false;
    int m_openFrames = 0;
    int m_closedFrames = 0;
    bool m_closedPhase = false;
    int m_framesSinceClose = 0;
};
