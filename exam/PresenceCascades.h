#pragma once

#include "PresenceDetector.h"

#include <QString>
#include <QStringList>

namespace PresenceCascades {

inline const QString faceFile = QStringLiteral("haarcascade_frontalface_default.xml");
inline const QString eyeFile = QStringLiteral("haarcascade_eye.xml");
inline const QString embeddedDir = QStringLiteral(":/haarcascades/");
// The "dir" the log names when the copies in the resource bundle served.
inline const QString embeddedLabel = QStringLiteral(":/haarcascades (embedded)");

// Folders searched for the two cascades, in order, each ending with "/": OPENCV_HAARCASCADES_DIR
// when set, the folders beside the program, then the usual install prefixes.
QStringList searchDirectories(const QString& applicationDir);

// Loads one cascade of the detector from a file, on disk or in the resource bundle. A missing file
// fails; so does an empty, cut or non-XML one: that cascade is then left empty.
bool loadFromFile(PresenceDetector& detector, PresenceDetector::Cascade which, const QString& path);

// Fills both cascades from the first folder that holds both files, else from the resource bundle.
// Returns the folder that served (the embedded label for the bundle), empty when none did.
QString load(PresenceDetector& detector, const QStringList& directories);

} // namespace PresenceCascades
