#pragma once

#include <opencv2/core/mat.hpp>

#include <vector>

class QPixmap;
class QSize;

namespace cv {
class CascadeClassifier;
}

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

// Index of the face with the largest area, the first among equals; -1 for none.
int largestFaceIndex(const std::vector<cv::Rect>& faces);

// Where the eyes are looked for: the upper 55 % of the face, cut at the image's edges. Empty when
// nothing of it lies inside the image.
cv::Rect eyeRegion(const cv::Rect& face, const cv::Size& image);

// One frame's eye test: the largest face on the equalised grey image, then eyes in its upper part.
// Keeps its buffers between frames.
class EyeSearch
{
public:
    static constexpr double faceScale = 1.3;
    static constexpr int faceNeighbours = 4;
    static constexpr int faceMinSize = 80;
    static constexpr double eyeScale = 1.1;
    static constexpr int eyeNeighbours = 3;
    static constexpr int eyeMinSize = 20;

    // True when both cascades are loaded, a face is found and at least one eye inside it.
    bool eyesSeen(cv::CascadeClassifier& faceCascade, cv::CascadeClassifier& eyeCascade, const cv::Mat& gray);

    const std::vector<cv::Rect>& faces() const { return m_faces; }
    const std::vector<cv::Rect>& eyes() const { return m_eyes; }

private:
    cv::Mat m_equalised;
    std::vector<cv::Rect> m_faces;
    std::vector<cv::Rect> m_eyes;
};
