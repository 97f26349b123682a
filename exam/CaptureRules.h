#pragma once

#include "ExamCamera.h"

#include <QImage>
#include <QList>
#include <QString>

// Decisions about captures that need no camera or timer: which camera format to use, when a
// screen grab is too dark to keep, and what mode a capture was taken in.
namespace CaptureRules {

// The smallest MJPEG format at least 640 wide and 10 frames per second; among equal widths the
// first offered. -1 when none qualifies.
int chooseCameraFormat(const QList<ExamCameraFormat>& formats);

// A grab is dark when every pixel of its 16 x 16 reduction has 11 R + 16 G + 5 B <= 287: a black
// or blanked screen, which a protected desktop can hand back instead of its content.
bool isDarkFrame(const QImage& image);

// "burst" while a burst runs, "escalated" while escalated, otherwise "baseline".
QString captureMode(bool burstRunning, bool escalated);

// A timer interval for a period in seconds that may come from the server: a period too long for
// the timer's milliseconds saturates instead of wrapping round to a negative interval.
int intervalMs(int seconds);

} // namespace CaptureRules
