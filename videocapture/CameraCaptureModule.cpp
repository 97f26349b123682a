#include "CameraCaptureModuleEntry.h"

#include <opencv2/videoio.hpp>

#include <cstdlib>
#include <new>

#ifdef PELLIX_DEVELOPMENT_CAMERA
#include "DevelopmentCameraCapture.h"
#endif

// The webcam. Builds made with the development camera read PELLIX_DEV_CAMERA_SOURCE instead, a
// video file or an image sequence, when that variable is set; other builds never look at it.
extern "C" __attribute__((visibility("default"))) cv::VideoCapture* pellixMakeCameraCapture()
{
#ifdef PELLIX_DEVELOPMENT_CAMERA
    const char* source = std::getenv("PELLIX_DEV_CAMERA_SOURCE");
    if (source && *source)
        return new (std::nothrow) DevelopmentCameraCapture(source);
#endif
    return new (std::nothrow) cv::VideoCapture();
}
