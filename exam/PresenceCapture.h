#pragma once

#include <functional>
#include <memory>

namespace cv {
class VideoCapture;
}

// Where the presence check reads its frames: a capture object that the check opens on device 0
// itself, so that it can retry. OpenCV's own capture in the shipped program; tests hand in
// captures with scripted frames (cv::VideoCapture's operations are virtual).
using CaptureFactory = std::function<std::unique_ptr<cv::VideoCapture>()>;

// The webcam. Builds made with the development camera read PELLIX_DEV_CAMERA_SOURCE instead, a
// video file or an image sequence, when that variable is set; other builds never look at it.
std::unique_ptr<cv::VideoCapture> makeCameraCapture();

// Opens device 0 on the capture; an OpenCV error is a failed open.
bool openCaptureDevice(cv::VideoCapture& capture);

// Lets go of the device, if open, and of the capture. An OpenCV error on the way is ignored: the
// check is over and nothing else would be done with the device.
void releaseCapture(std::unique_ptr<cv::VideoCapture>& capture);
