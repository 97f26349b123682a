/*
 * Compares each frame's spread with an exponentially smoothed history, then folds the frame into
 * that history.
 */
#include "BrightnessBlinkCounter.h"

bool BrightnessBlinkCounter::update(double deviation)
{
    const bool blinked
        = m_previousDeviation > 0 && deviation < lowDeviation && m_previousDeviation - deviation > minimumDrop;
    if (blinked)
        ++m_blinkCount;
    // The first frame only seeds the history. Example: with history 30 and frame 15, 15 < 20 and
    // 30 − 15 > 8 give a blink, and the history becomes 27.
    m_previousDeviation = m_previousDeviation < 0 ? deviation : 0.2 * deviation + 0.8 * m_previousDeviation;
    return blinked;
}

void BrightnessBlinkCounter::reset()
{
    *this = BrightnessBlinkCounter();
}
