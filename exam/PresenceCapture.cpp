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
