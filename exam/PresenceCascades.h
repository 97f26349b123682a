#pragma once

#include <QString>
#include <QStringList>

namespace cv {
class CascadeClassifier;
}

namespace PresenceCascades {

inline const QString faceFile = QStringLiteral("haarcascade_frontalface_default.xml");
inline const QString eyeFile = QStringLiteral("haarcascade_eye.xml");
inline const QString embeddedDir = QStringLiteral(":/haarcascades/");
// The "dir" the log names when the copies in the resource bundle served.
inline const QString embeddedLabel = QStringLiteral(":/haarcascades (embedded)");

// Folders searched for the two cascades, in order, each ending with "/": OPENCV_HAARCASCADES_DIR
// when set, the folders beside the program, then the usual install prefixes.
QStringList searchDirectories(const QString& applicationDir);

// Loads a cascade file. A missing file fails; so does an empty, cut or non-XML one, on which
// OpenCV throws: the classifier is then left empty.
bool loadFromFile(cv::CascadeClassifier& classifier, const QString& path);

// Fills both classifiers from the first folder that holds both files, else from the resource
// bundle. Returns the folder that served (the embedded label for the bundle), empty when none did.
QString load(cv::CascadeClassifier& face, cv::CascadeClassifier& eye, const QStringList& directories);

} // namespace PresenceCascades
