#pragma once

namespace cv {
class VideoCapture;
}

// What the program and its video-capture module agree on: one C entry point that makes the
// presence check's capture (not opened yet). The program owns what it returns and deletes it
// through its virtual destructor; the module is never unloaded while the program runs.
extern "C" {
using PellixMakeCameraCapture = cv::VideoCapture* (*)();
}

inline constexpr char pellixMakeCameraCaptureSymbol[] = "pellixMakeCameraCapture";
