#include "PresenceFrame.h"

#include <QImage>
#include <QPixmap>
#include <QSize>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>

cv::Mat grayFrame(const cv::Mat& frame)
{
    if (frame.empty() || frame.depth() != CV_8U)
        return {};
    cv::Mat gray;
    switch (frame.channels()) {
    case 1:
        return frame;
    case 3:
        cv::cvtColor(frame, gray, cv::COLOR_BGR2GRAY);
        return gray;
    case 4:
        cv::cvtColor(frame, gray, cv::COLOR_BGRA2GRAY);
        return gray;
    default:
        return {};
    }
}

cv::Mat rgbFrame(const cv::Mat& frame)
{
    if (frame.empty() || frame.depth() != CV_8U)
        return {};
    cv::Mat rgb;
    switch (frame.channels()) {
    case 1:
        cv::cvtColor(frame, rgb, cv::COLOR_GRAY2RGB);
        return rgb;
    case 3:
        cv::cvtColor(frame, rgb, cv::COLOR_BGR2RGB);
        return rgb;
    case 4:
        cv::cvtColor(frame, rgb, cv::COLOR_BGRA2RGB);
        return rgb;
    default:
        return {};
    }
}

QPixmap framePixmap(const cv::Mat& frame, const QSize& size)
{
    const cv::Mat rgb = rgbFrame(frame);
    if (rgb.empty())
        return {};
    const QImage image(rgb.data, rgb.cols, rgb.rows, static_cast<qsizetype>(rgb.step), QImage::Format_RGB888);
    return QPixmap::fromImage(image).scaled(size, Qt::KeepAspectRatio, Qt::FastTransformation);
}

void MicroMotion::update(const cv::Mat& gray)
{
    if (gray.empty())
        return;
    if (!m_previous.empty() && m_previous.size() == gray.size() && m_previous.type() == gray.type()) {
        cv::absdiff(gray, m_previous, m_diff);
        const double m = cv::mean(m_diff)[0];
        m_score = keep * m_score + (m / 255.0) * weight;
    }
    gray.copyTo(m_previous);
}

void MicroMotion::reset()
{
    m_score = 0.0;
    m_previous.release();
}

int largestFaceIndex(const std::vector<cv::Rect>& faces)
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

cv::Rect eyeRegion(const cv::Rect& face, const cv::Size& image)
{
    if (face.x < 0 || face.y < 0 || face.x >= image.width || face.y >= image.height)
        return {};
    const int width = std::min(face.width, image.width - face.x);
    const int height = std::min(face.height * 55 / 100, image.height - face.y);
    if (width < 1 || height < 1)
        return {};
    return { face.x, face.y, width, height };
}

bool EyeSearch::eyesSeen(cv::CascadeClassifier& faceCascade, cv::CascadeClassifier& eyeCascade, const cv::Mat& gray)
{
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
