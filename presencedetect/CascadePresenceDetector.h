/*
 * Keeps one face cascade and one eye cascade for the presence detector and hands both to an
 * EyeSearch. The faces and eyes that the search found are exposed by reference through faces() and
 * eyes().
 */
#pragma once

#include "EyeSearch.h"
#include "PresenceDetector.h"

#include <opencv2/objdetect.hpp>

// The presence detector over OpenCV's Haar cascade classifiers.
class CascadePresenceDetector final : public PresenceDetector
{
public:
    bool loadCascade(Cascade which, const std::string& xml) override;
    bool cascadeLoaded(Cascade which) const override;
    void clearCascades() override;
    bool eyesSeen(const cv::Mat& gray) override;
    const std::vector<cv::Rect>& faces() const override { return m_search.faces(); }
    const std::vector<cv::Rect>& eyes() const override { return m_search.eyes(); }

private:
    // Any value other than Face selects the eye cascade.
    cv::CascadeClassifier& classifier(Cascade which) { return which == Cascade::Face ? m_face : m_eye; }

    cv::CascadeClassifier m_face;
    cv::CascadeClassifier m_eye;
    EyeSearch m_search;
};
