#pragma once

#include "EyeRules.h"

#include <opencv2/core/mat.hpp>

#include <vector>

namespace cv {
class CascadeClassifier;
}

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
