/*
 * Replays a fixed source as a camera: device arguments are ignored, OpenCV errors become false,
 * and an exhausted source is reopened so its frames loop.
 */
#include "DevelopmentCameraCapture.h"

#include <utility>

DevelopmentCameraCapture::DevelopmentCameraCapture(std::string source)
    : m_source(std::move(source))
{
}

bool DevelopmentCameraCapture::open(int /*index*/, int /*apiPreference*/)
{
    try {
        return cv::VideoCapture::open(m_source, cv::CAP_ANY);
    } catch (const cv::Exception&) {
        return false;
    }
}

bool DevelopmentCameraCapture::read(cv::OutputArray image)
{
    try {
        if (cv::VideoCapture::read(image) && !image.empty())
            return true;
        // Reopening rewinds to the first frame; there is a single retry, so an unreadable source
        // fails rather than spinning.
        if (!cv::VideoCapture::open(m_source, cv::CAP_ANY))
            return false;
        return cv::VideoCapture::read(image);
    } catch (const cv::Exception&) {
        return false;
    }
}

bool DevelopmentCameraCapture::set(int /*propId*/, double /*value*/)
{
    return false;
}
