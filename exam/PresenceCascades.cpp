#include "PresenceCascades.h"
#include "HumanValidationPage.h"

#include <QFile>
#include <QFileInfo>

#include <opencv2/core.hpp>
#include <opencv2/core/persistence.hpp>
#include <opencv2/objdetect.hpp>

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
    for (QString& dir : dirs) {
        if (!dir.endsWith(QLatin1Char('/')))
            dir += QLatin1Char('/');
    }
    return dirs;
}

bool loadFromFile(cv::CascadeClassifier& classifier, const QString& path)
{
    // OpenCV reports a missing file on the console as an error; most folders of the search lack them.
    if (!QFileInfo(path).isFile())
        return false;
    try {
        if (classifier.load(QFile::encodeName(path).toStdString()))
            return true;
    } catch (const cv::Exception&) {
    }
    // A failed load may leave a half-read cascade behind.
    classifier = cv::CascadeClassifier();
    return false;
}

QString load(cv::CascadeClassifier& face, cv::CascadeClassifier& eye, const QStringList& directories)
{
    for (const QString& dir : directories) {
        if (loadFromFile(face, dir + faceFile) && loadFromFile(eye, dir + eyeFile))
            return dir;
    }
    if (loadCascadeFromResource(face, embeddedDir + faceFile) && loadCascadeFromResource(eye, embeddedDir + eyeFile))
        return embeddedLabel;
    face = cv::CascadeClassifier();
    eye = cv::CascadeClassifier();
    return {};
}

} // namespace PresenceCascades

bool loadCascadeFromResource(cv::CascadeClassifier& classifier, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    if (text.isEmpty())
        return false;
    try {
        cv::FileStorage storage(text.toStdString(), cv::FileStorage::READ | cv::FileStorage::MEMORY);
        if (storage.isOpened() && classifier.read(storage.getFirstTopLevelNode()))
            return true;
    } catch (const cv::Exception&) {
    }
    classifier = cv::CascadeClassifier();
    return false;
}
