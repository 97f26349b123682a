/*
 * Finds the face and eye cascades for a detector. It builds an ordered folder list, then tries
 * each folder for both files before the resource bundle.
 */
#include "PresenceCascades.h"

#include <QFile>
#include <QFileInfo>

namespace PresenceCascades {

QStringList searchDirectories(const QString& applicationDir)
{
    QStringList dirs;
    const QString fromEnvironment = qEnvironmentVariable("OPENCV_HAARCASCADES_DIR");
    if (!fromEnvironment.isEmpty())
        dirs << fromEnvironment;
    dirs << applicationDir + QStringLiteral("/../Resources/haarcascades/")
         << applicationDir + QStringLiteral("/haarcascades/")
         << QStringLiteral("/opt/homebrew/share/opencv4/haarcascades/")
         << QStringLiteral("/usr/local/share/opencv4/haarcascades/")
         << QStringLiteral("/usr/share/opencv4/haarcascades/");
    // Lets load join folder and file name with a plain +.
    for (QString& dir : dirs) {
        if (!dir.endsWith(QLatin1Char('/')))
            dir += QLatin1Char('/');
    }
    return dirs;
}

bool loadFromFile(PresenceDetector& detector, PresenceDetector::Cascade which, const QString& path)
{
    QFile file(path);
    // A missing or unopenable file still goes through loadCascade, with empty contents, so the
    // cascade is emptied.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return detector.loadCascade(which, {});
    return detector.loadCascade(which, file.readAll().toStdString());
}

QString load(PresenceDetector& detector, const QStringList& directories)
{
    using Cascade = PresenceDetector::Cascade;
    for (const QString& dir : directories) {
        // The eye cascade is tried only after the face cascade loaded.
        if (loadFromFile(detector, Cascade::Face, dir + faceFile)
            && loadFromFile(detector, Cascade::Eye, dir + eyeFile))
            return dir;
    }
    if (loadFromFile(detector, Cascade::Face, embeddedDir + faceFile)
        && loadFromFile(detector, Cascade::Eye, embeddedDir + eyeFile))
        return embeddedLabel;
    // Drops a face cascade left by a folder that lacked a usable eye file.
    detector.clearCascades();
    return {};
}

} // namespace PresenceCascades
