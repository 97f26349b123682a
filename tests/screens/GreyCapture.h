#pragma once

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

// A webcam that opens and shows grey frames: no face, so the presence outcome is the caller's to give.
class GreyCapture : public cv::VideoCapture
{
public:
    bool open(int, int) override { return m_opened = true; }
    bool isOpened() const override { return m_opened; }
    void release() override { m_opened = false; }
    bool set(int, double) override { return false; }
    bool read(cv::OutputArray image) override
    {
        cv::Mat(480, 640, CV_8UC3, cv::Scalar(128, 128, 128)).copyTo(image);
        return m_opened;
    }

private:
    bool m_opened = false;
};
