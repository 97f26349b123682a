#pragma once

#include "ProgramModule.h"

#include <QFuture>
#include <QString>

#include <opencv2/core/mat.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace cv {
class VideoCapture;
}

// Where the presence check reads its frames: a capture object that the check opens on device 0
// itself, so that it can retry. OpenCV's own capture in the shipped program; tests hand in
// captures with scripted frames (cv::VideoCapture's operations are virtual).
using CaptureFactory = std::function<std::unique_ptr<cv::VideoCapture>()>;

// The file of the video-capture module, and where the program looks for it: beside itself.
QString videoCaptureModuleFileName();
QString videoCaptureModulePath();

// The webcam, made by the video-capture module, which is loaded on the first call (and kept for
// the rest of the run). When the module cannot be loaded there is no capture, a log record says
// why and moduleMissing is set; a later call tries again. The load takes the time of mapping
// video I/O and all it brings: a window that must keep answering uses
// openCameraCaptureInBackground instead.
std::unique_ptr<cv::VideoCapture> makeCameraCapture(bool* moduleMissing = nullptr);

// Writes the record of a loading of the video-capture module that a try in the background
// brought back: every refusal, and the load once in a run, whichever page heard of it first.
void recordVideoCaptureModuleLoading(const ProgramModuleLoading& loading);

// What the candidate reads when the module could not be loaded.
QString videoCaptureModuleMessage();

// Opens device 0 on the capture; an OpenCV error is a failed open.
bool openCaptureDevice(cv::VideoCapture& capture);

// One try at opening device 0, made away from the GUI thread: opening a webcam, or finding that
// there is none, takes from tens to hundreds of milliseconds. The capture comes back with the
// outcome; once open, it has been asked for MJPG at 640x480 (requests the device may ignore).
struct CaptureOpening
{
    std::unique_ptr<cv::VideoCapture> capture;
    bool opened = false;
    // The first frame of an opened device, read on the worker too: a webcam starts streaming and
    // the decoder is set up at the first read. Empty when that read gave nothing; the check then
    // reads its first frame itself.
    cv::Mat firstFrame;
    // On a try that made the webcam's capture itself, what came of loading the video-capture
    // module, for the GUI thread to record: without an entry point there is no capture and the
    // device was not tried.
    std::optional<ProgramModuleLoading> moduleLoading;
};

// Runs the try on Qt's global thread pool. Until the future finishes, the capture is the worker's
// alone; a future nobody waits for any more lets go of the capture, and of the device, by itself.
QFuture<CaptureOpening> openCaptureDeviceInBackground(std::unique_ptr<cv::VideoCapture> capture);

// The first try at the webcam, from nothing: loads the video-capture module if no try of the run
// did yet, makes the capture with it and opens device 0, all on Qt's global thread pool, so that
// the window keeps answering while video I/O is mapped. Two tries at once load the module once.
QFuture<CaptureOpening> openCameraCaptureInBackground();

// Lets go of the device, if open, and of the capture. An OpenCV error on the way is ignored: the
// check is over and nothing else would be done with the device.
void releaseCapture(std::unique_ptr<cv::VideoCapture>& capture);
