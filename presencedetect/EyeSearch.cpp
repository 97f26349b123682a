/*
 * Runs a two-stage cascade test on one grey frame: histogram equalisation, a face search, then an
 * eye search limited to the region eyeRegion derives from the largest face.
 */
#include "EyeSearch.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

bool EyeSearch::eyesSeen(cv::CascadeClassifier& faceCascade, cv::CascadeClassifier& eyeCascade, const cv::Mat& gray)
{
    // Cleared first so a false from unloaded cascades or an empty image leaves both lists empty
    // instead of holding the previous frame's results.
    m_faces.clear();
    m_eyes.clear();
    if (faceCascade.empty() || eyeCascade.empty() || gray.empty())
        return false;
    cv::equalizeHist(gray, m_equalised);
    faceCascade.detectMultiScale(
        m_equalised, m_faces, faceScale, faceNeighbours, 0, cv::Size(faceMinSize, faceMinSize));
    const int largest = largestFaceIndex(m_faces);
    if (largest < 0)
        return false;
    const cv::Rect region = eyeRegion(m_faces[static_cast<std::size_t>(largest)], m_equalised.size());
    if (region.empty())
        return false;
    eyeCascade.detectMultiScale(
        m_equalised(region), m_eyes, eyeScale, eyeNeighbours, 0, cv::Size(eyeMinSize, eyeMinSize));
    return !m_eyes.empty();
}
