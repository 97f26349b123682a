#include "PresenceFrame.h"

#include <QImage>
#include <QPixmap>
#include <QSize>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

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
