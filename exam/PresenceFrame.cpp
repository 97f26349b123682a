#include "PresenceFrame.h"

#include <QImage>
#include <QPixmap>
#include <QSize>

#include <opencv2/core.hpp>

// The conversions use OpenCV's core only: the program does not link its image processing, which
// costs start-up time (it fills its tables when it is loaded) for three colour conversions.
namespace {

// ITU-R BT.601 luma, the weights of cv::COLOR_BGR2GRAY, for BGR and BGRA pixels.
const cv::Matx13f bgrLuma(0.114f, 0.587f, 0.299f);
const cv::Matx14f bgraLuma(0.114f, 0.587f, 0.299f, 0.0f);

// Source channel for each RGB channel, as mixChannels pairs: BGR(A) has red third.
const int bgrToRgb[] = { 2, 0, 1, 1, 0, 2 };
const int grayToRgb[] = { 0, 0, 0, 1, 0, 2 };

cv::Mat mixedRgb(const cv::Mat& frame, const int* pairs)
{
    cv::Mat rgb(frame.size(), CV_8UC3);
    cv::mixChannels(&frame, 1, &rgb, 1, pairs, 3);
    return rgb;
}

} // namespace

cv::Mat grayFrame(const cv::Mat& frame)
{
    if (frame.empty() || frame.depth() != CV_8U)
        return {};
    cv::Mat gray;
    switch (frame.channels()) {
    case 1:
        return frame;
    case 3:
        cv::transform(frame, gray, bgrLuma);
        return gray;
    case 4:
        cv::transform(frame, gray, bgraLuma);
        return gray;
    default:
        return {};
    }
}

cv::Mat rgbFrame(const cv::Mat& frame)
{
    if (frame.empty() || frame.depth() != CV_8U)
        return {};
    switch (frame.channels()) {
    case 1:
        return mixedRgb(frame, grayToRgb);
    case 3:
    case 4:
        return mixedRgb(frame, bgrToRgb);
    default:
        return {};
    }
}

QPixmap framePixmap(const cv::Mat& frame, const QSize& size)
{
    // Shown at every tick of the check, on the GUI thread: BGR and grey frames are wrapped as they
    // are, and the image is scaled down before it becomes a pixmap, so that only the pixels shown
    // are converted. The pixmap holds pixels of its own: the frame's buffer is read into again.
    const auto shown = [&size](const cv::Mat& pixels, QImage::Format format) {
        const QImage image(pixels.data, pixels.cols, pixels.rows, static_cast<qsizetype>(pixels.step), format);
        return QPixmap::fromImage(image.scaled(size, Qt::KeepAspectRatio, Qt::FastTransformation));
    };
    if (frame.empty() || frame.depth() != CV_8U)
        return {};
    if (frame.channels() == 3)
        return shown(frame, QImage::Format_BGR888);
    if (frame.channels() == 1)
        return shown(frame, QImage::Format_Grayscale8);
    const cv::Mat rgb = rgbFrame(frame);
    if (rgb.empty())
        return {};
    return shown(rgb, QImage::Format_RGB888);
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
