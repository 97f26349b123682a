#include "PresenceCapture.h"

#include <opencv2/videoio.hpp>

#ifdef PELLIX_DEVELOPMENT_CAMERA
#include "DevelopmentCameraCapture.h"
#endif

std::unique_ptr<cv::VideoCapture> makeCameraCapture()
{
#ifdef PELLIX_DEVELOPMENT_CAMERA
    const QString source = qEnvironmentVariable("PELLIX_DEV_CAMERA_SOURCE");
    if (!source.isEmpty())
        return std::make_unique<DevelopmentCameraCapture>(source);
#endif
    return std::make_unique<cv::VideoCapture>();
}

bool openCaptureDevice(cv::VideoCapture& capture)
{
    try {
        return capture.open(0, cv::CAP_ANY) && capture.isOpened();
    } catch (const cv::Exception&) {
        return false;
    }
}

void releaseCapture(std::unique_ptr<cv::VideoCapture>& capture)
{
    if (!capture)
        return;
    try {
        if (capture->isOpened())
            capture->release();
    } catch (const cv::Exception&) {
    }
    capture.reset();
}
