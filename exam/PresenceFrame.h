#pragma once

#include <opencv2/core/mat.hpp>

class QPixmap;
class QSize;

// The grey image of a camera frame: BGR, BGRA and grey frames are accepted, since a camera may
// renegotiate its format or deliver grey frames; anything else gives an empty image.
cv::Mat grayFrame(const cv::Mat& frame);

// The RGB image the page shows, from the same kinds of frames; empty for anything else.
cv::Mat rgbFrame(const cv::Mat& frame);

// The frame as shown in a view of the given size, its proportions kept; null for a frame
// rgbFrame does not take.
QPixmap framePixmap(const cv::Mat& frame, const QSize& size);

// Exponential average of the normalised frame-to-frame change, 0 to 1. A frame whose size differs
// from the previous one (a renegotiated camera) starts the comparison again instead of failing.
class MicroMotion
{
public:
    static constexpr double keep = 0.97;
    static constexpr double weight = 0.03;

    void update(const cv::Mat& gray);
    void reset();
    double score() const { return m_score; }

private:
    double m_score = 0.0;
    cv::Mat m_previous;
    cv::Mat m_diff;
};
