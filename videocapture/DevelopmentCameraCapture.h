#pragma once

#include <opencv2/videoio.hpp>

#include <string>

// A stand-in webcam for machines without one (the demo, end-to-end runs): opening "device 0"
// opens a video file or an image sequence (a printf-style pattern such as "frame_%03d.jpg"), and
// the frames start again from the first when they run out. Only built with the development camera.
class DevelopmentCameraCapture : public cv::VideoCapture
{
public:
    explicit DevelopmentCameraCapture(std::string source);

    using cv::VideoCapture::open;
    bool open(int index, int apiPreference) override;
    bool read(cv::OutputArray image) override;
    // The stand-in keeps the source's own format and size.
    bool set(int propId, double value) override;

private:
    std::string m_source;
};
