#pragma once

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include <string>
#include <vector>

// What the program and its presence-detection module agree on. The program finds and reads the
// cascade files (it knows the folders and holds the embedded copies); the module parses them and
// runs the search. No call throws: a failure is a false.
class PresenceDetector
{
public:
    enum class Cascade { Face, Eye };

    virtual ~PresenceDetector() = default;

    // Parses a cascade from the text of its XML file. A text that is not a cascade is a failed
    // load and leaves that cascade empty.
    virtual bool loadCascade(Cascade which, const std::string& xml) = 0;
    virtual bool cascadeLoaded(Cascade which) const = 0;
    virtual void clearCascades() = 0;

    // One frame's eye test on a grey image: true when both cascades are loaded, a face is found
    // and at least one eye in the largest face's upper part.
    virtual bool eyesSeen(const cv::Mat& gray) = 0;
    // What the last test found: every face, in image coordinates, and the eyes, in the
    // coordinates of the largest face's eye region.
    virtual const std::vector<cv::Rect>& faces() const = 0;
    virtual const std::vector<cv::Rect>& eyes() const = 0;

protected:
    PresenceDetector() = default;
    PresenceDetector(const PresenceDetector&) = default;
    PresenceDetector& operator=(const PresenceDetector&) = default;
};

// The module's one entry point: a new detector with no cascade loaded, or null when out of memory.
// The program owns it and deletes it through the virtual destructor; the module is never unloaded
// while the program runs.
extern "C" {
using PellixMakePresenceDetector = PresenceDetector* (*)();
}

inline constexpr char pellixMakePresenceDetectorSymbol[] = "pellixMakePresenceDetector";
