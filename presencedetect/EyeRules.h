#pragma once

#include <opencv2/core/types.hpp>

#include <algorithm>
#include <cstddef>
#include <vector>

// Index of the face with the largest area, the first among equals; -1 for none.
inline int largestFaceIndex(const std::vector<cv::Rect>& faces)
{
    int best = -1;
    long long bestArea = -1;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const long long area = static_cast<long long>(faces[i].width) * faces[i].height;
        if (area > bestArea) {
            bestArea = area;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// Where the eyes are looked for: the upper 55 % of the face, cut at the image's edges. Empty when
// nothing of it lies inside the image.
inline cv::Rect eyeRegion(const cv::Rect& face, const cv::Size& image)
{
    if (face.x < 0 || face.y < 0 || face.x >= image.width || face.y >= image.height)
        return {};
    const int width = std::min(face.width, image.width - face.x);
    const int height = std::min(face.height * 55 / 100, image.height - face.y);
    if (width < 1 || height < 1)
        return {};
    return { face.x, face.y, width, height };
}
