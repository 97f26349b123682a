#pragma once

#include "ProgramModule.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <opencv2/core/mat.hpp>

#include <memory>

class PresenceDetector;

// The file of the presence-detection module, and where the program looks for it: beside itself.
QString presenceDetectionModuleFileName();
QString presenceDetectionModulePath();

// What the candidate reads when the module could not be loaded.
QString presenceDetectionModuleMessage();

// The detector every presence check of a run shares, made ready on a worker: loading the module
// maps object detection and all it brings, and parsing the two cascades takes as long again.
struct PresenceDetectorLoading
{
    ProgramModuleLoading moduleLoading;
    // Null when the module could not be loaded (or could not make a detector). Once handed over it
    // is only read and used on the GUI thread: no worker writes into it any more.
    std::shared_ptr<PresenceDetector> detector;
    // The folder the cascades came from (PresenceCascades::load), empty when none could be parsed:
    // the detector then never sees eyes.
    QString cascadesDir;
};

// Loads the module and parses the cascades from the first of `cascadeDirectories` that serves, on
// Qt's global thread pool, the first time; later calls hand back the same detector at once. A
// module that could not be loaded is tried again at the next call, and so are cascades that could
// not be parsed (with a new detector, as the one handed out may be in use). Two calls at once load
// once. A future nobody waits for any more still keeps what it loaded for the next call.
// A new detector makes its first search there too, on `warmUpGray` (the camera's first frame, in grey)
// or on a blank image when it is empty: the first search of a process starts OpenCV's threads, and
// the eye cascade's first run sizes its buffers.
QFuture<PresenceDetectorLoading> loadPresenceDetectorInBackground(
    const QStringList& cascadeDirectories, const cv::Mat& warmUpGray = cv::Mat());

// Writes the records of a loading that a worker brought back: every refusal of the module and
// every check left without cascades, and the module's and the cascades' loading once in a run,
// whichever page heard of them first.
void recordPresenceDetectorLoading(const PresenceDetectorLoading& loading);
