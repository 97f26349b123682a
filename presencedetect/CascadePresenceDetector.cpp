/*
 * Loads the face and eye cascades from XML held in memory and runs the eye search on a grayscale
 * frame. OpenCV exceptions become a failed load or an unseen verdict.
 */
#include "CascadePresenceDetector.h"

#include <opencv2/core/persistence.hpp>

bool CascadePresenceDetector::loadCascade(Cascade which, const std::string& xml)
{
    cv::CascadeClassifier& target = classifier(which);
    if (!xml.empty()) {
        try {
            // The MEMORY flag makes FileStorage parse the string itself as XML rather than take it
            // as a file name.
            cv::FileStorage storage(xml, cv::FileStorage::READ | cv::FileStorage::MEMORY);
            if (storage.isOpened() && target.read(storage.getFirstTopLevelNode()))
                return true;
        } catch (const cv::Exception&) {
        }
    }
    // A failed read may leave a half-read cascade behind.
    target = cv::CascadeClassifier();
    return false;
}

bool CascadePresenceDetector::cascadeLoaded(Cascade which) const
{
    return !(which == Cascade::Face ? m_face : m_eye).empty();
}

void CascadePresenceDetector::clearCascades()
{
    m_face = cv::CascadeClassifier();
    m_eye = cv::CascadeClassifier();
}

bool CascadePresenceDetector::eyesSeen(const cv::Mat& gray)
{
    try {
        return m_search.eyesSeen(m_face, m_eye, gray);
    } catch (const cv::Exception&) {
        return false;
    }
}
