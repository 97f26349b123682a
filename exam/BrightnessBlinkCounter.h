#pragma once

// The presence dialog's simple blink rule: a blink is a sudden drop of the brightness spread in the
// centre of the picture (closed eyes look flatter than open ones), measured against a smoothed
// history of that spread.
class BrightnessBlinkCounter
{
public:
    static constexpr double lowDeviation = 20.0;
    static constexpr double minimumDrop = 8.0;

    // Feeds the centre region's standard deviation of one frame; true when it counts a blink.
    bool update(double deviation);

    int blinkCount() const { return m_blinkCount; }
    double previousDeviation() const { return m_previousDeviation; }
    void reset();

private:
    int m_blinkCount = 0;
    double m_previousDeviation = -1.0;
};
