#pragma once

#include <QString>

#include <memory>

class PresenceDetector;

// The file of the presence-detection module, and where the program looks for it: beside itself.
QString presenceDetectionModuleFileName();
QString presenceDetectionModulePath();

// A presence detector with no cascade loaded, made by the presence-detection module, which is
// loaded on the first call (and kept for the rest of the run). When the module cannot be loaded
// there is no detector, a log record says why and moduleMissing is set; a later call tries again.
std::unique_ptr<PresenceDetector> makePresenceDetector(bool* moduleMissing = nullptr);

// What the candidate reads when the module could not be loaded.
QString presenceDetectionModuleMessage();
