#include "PresenceDetection.h"

#include "JsonLogger.h"
#include "PresenceCascades.h"
#include "PresenceDetector.h"

#include <QtConcurrent/QtConcurrentRun>

#include <opencv2/core/mat.hpp>

#include <atomic>

namespace {

const QString moduleEvent = QStringLiteral("presence_detection_module");

// The module stays loaded for the rest of the run once loaded, and the detector is kept once its
// cascades parsed. The module's lock is held for the whole of a loading: a page that starts while
// another page's worker loads waits for it on its own worker, and never loads anything a second
// time.
struct PresenceDetection
{
    KeptProgramModule module;
    std::shared_ptr<PresenceDetector> detector;
    QString cascadesDir;
    std::atomic_bool cascadesLoadRecorded = false;
};

PresenceDetection& presenceDetection()
{
    // Never destroyed: the detector kept here is code of the module and of OpenCV, whose own
    // statics are gone by the time the program's are destroyed at exit.
    static auto* kept = new PresenceDetection;
    return *kept;
}

PresenceDetectorLoading prepareDetector(
    const QString& path, const QStringList& cascadeDirectories, const cv::Mat& warmUpGray)
{
    PresenceDetection& kept = presenceDetection();
    const QMutexLocker lock(&kept.module.mutex);
    PresenceDetectorLoading result;
    result.moduleLoading
        = kept.module.loadLocked(path, presenceDetectionModuleFileName(), pellixMakePresenceDetectorSymbol);
    if (!result.moduleLoading.entry)
        return result;
    if (kept.detector) {
        result.detector = kept.detector;
        result.cascadesDir = kept.cascadesDir;
        return result;
    }
    result.detector.reset(reinterpret_cast<PellixMakePresenceDetector>(result.moduleLoading.entry)());
    if (!result.detector)
        return result;
    result.cascadesDir = PresenceCascades::load(*result.detector, cascadeDirectories);
    if (!result.cascadesDir.isEmpty()) {
        // The first search of a process starts OpenCV's threads and sizes the classifiers' buffers,
        // tens of milliseconds that would otherwise stop the window at the check's first frame. On
        // the camera's own first frame, a face in it runs the eye cascade too.
        result.detector->eyesSeen(warmUpGray.empty() ? cv::Mat(480, 640, CV_8UC1, cv::Scalar(0)) : warmUpGray);
        kept.detector = result.detector;
        kept.cascadesDir = result.cascadesDir;
    }
    return result;
}

} // namespace

QString presenceDetectionModuleFileName()
{
    return QStringLiteral("pellix-presence-detection.so");
}

QString presenceDetectionModulePath()
{
    return programModulePath(presenceDetectionModuleFileName());
}

QString presenceDetectionModuleMessage()
{
    return QStringLiteral("Le module de détection de présence de l'application (%1) est introuvable ou ne peut "
                          "pas être chargé : le visage et les yeux ne peuvent pas être détectés. Réinstallez "
                          "l'application. L'examen ne peut pas démarrer sans vérification anti-bot.")
        .arg(presenceDetectionModuleFileName());
}

QFuture<PresenceDetectorLoading> loadPresenceDetectorInBackground(
    const QStringList& cascadeDirectories, const cv::Mat& warmUpGray)
{
    // Asked here: the application object is the GUI thread's.
    const QString path = presenceDetectionModulePath();
    // A copy of its own: the caller's image may be written again while the worker searches it.
    const cv::Mat warmUp = warmUpGray.clone();
    return QtConcurrent::run(
        [path, cascadeDirectories, warmUp] { return prepareDetector(path, cascadeDirectories, warmUp); });
}

void recordPresenceDetectorLoading(const PresenceDetectorLoading& loading)
{
    presenceDetection().module.record(loading.moduleLoading, moduleEvent);
    if (!loading.detector)
        return;
    if (loading.cascadesDir.isEmpty()) {
        JsonLogger::warn(QStringLiteral("security"), QStringLiteral("haar_cascades_unavailable"));
        return;
    }
    if (!presenceDetection().cascadesLoadRecorded.exchange(true))
        JsonLogger::info(QStringLiteral("security"), QStringLiteral("haar_cascades_loaded"),
            { { QStringLiteral("dir"), loading.cascadesDir } });
}
