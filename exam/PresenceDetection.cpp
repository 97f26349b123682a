#include "PresenceDetection.h"

#include "JsonLogger.h"
#include "PresenceCascades.h"
#include "PresenceDetector.h"

#include <QLibrary>
#include <QMutex>
#include <QtConcurrent/QtConcurrentRun>

#include <opencv2/core/mat.hpp>

#include <atomic>

namespace {

const QString moduleEvent = QStringLiteral("presence_detection_module");

// The module stays loaded for the rest of the run once loaded, and the detector is kept once its
// cascades parsed. The lock is held for the whole of a loading: a page that starts while another
// page's worker loads waits for it on its own worker, and never loads anything a second time.
struct PresenceDetectionModule
{
    QMutex mutex;
    QLibrary library;
    PellixMakePresenceDetector make = nullptr;
    std::shared_ptr<PresenceDetector> detector;
    QString cascadesDir;
    std::atomic_bool moduleLoadRecorded = false;
    std::atomic_bool cascadesLoadRecorded = false;
};

PresenceDetectionModule& presenceDetectionModule()
{
    // Never destroyed: the detector kept here is code of the module and of OpenCV, whose own
    // statics are gone by the time the program's are destroyed at exit.
    static auto* module = new PresenceDetectionModule;
    return *module;
}

// With the module's lock held.
ProgramModuleLoading loadModuleLocked(PresenceDetectionModule& module, const QString& path)
{
    if (module.make) {
        ProgramModuleLoading loaded;
        loaded.path = path;
        loaded.entry = reinterpret_cast<QFunctionPointer>(module.make);
        return loaded;
    }
    ProgramModuleLoading loading = loadProgramModuleFile(
        module.library, path, presenceDetectionModuleFileName(), pellixMakePresenceDetectorSymbol);
    module.make = reinterpret_cast<PellixMakePresenceDetector>(loading.entry);
    return loading;
}

void recordModuleLoading(const ProgramModuleLoading& loading)
{
    if (loading.entry && presenceDetectionModule().moduleLoadRecorded.exchange(true))
        return;
    logProgramModuleLoading(loading, moduleEvent);
}

PresenceDetectorLoading prepareDetector(
    const QString& path, const QStringList& cascadeDirectories, const cv::Mat& warmUpGray)
{
    PresenceDetectionModule& module = presenceDetectionModule();
    const QMutexLocker lock(&module.mutex);
    PresenceDetectorLoading result;
    result.moduleLoading = loadModuleLocked(module, path);
    if (!module.make)
        return result;
    if (module.detector) {
        result.detector = module.detector;
        result.cascadesDir = module.cascadesDir;
        return result;
    }
    result.detector.reset(module.make());
    if (!result.detector)
        return result;
    result.cascadesDir = PresenceCascades::load(*result.detector, cascadeDirectories);
    if (!result.cascadesDir.isEmpty()) {
        // The first search of a process starts OpenCV's threads and sizes the classifiers' buffers,
        // tens of milliseconds that would otherwise stop the window at the check's first frame. On
        // the camera's own first frame, a face in it runs the eye cascade too.
        result.detector->eyesSeen(warmUpGray.empty() ? cv::Mat(480, 640, CV_8UC1, cv::Scalar(0)) : warmUpGray);
        module.detector = result.detector;
        module.cascadesDir = result.cascadesDir;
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

std::unique_ptr<PresenceDetector> makePresenceDetector(bool* moduleMissing)
{
    PresenceDetectionModule& module = presenceDetectionModule();
    ProgramModuleLoading loading;
    {
        const QMutexLocker lock(&module.mutex);
        loading = loadModuleLocked(module, presenceDetectionModulePath());
    }
    recordModuleLoading(loading);
    if (moduleMissing)
        *moduleMissing = !loading.entry;
    if (!loading.entry)
        return nullptr;
    return std::unique_ptr<PresenceDetector>(reinterpret_cast<PellixMakePresenceDetector>(loading.entry)());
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
    recordModuleLoading(loading.moduleLoading);
    if (!loading.detector)
        return;
    if (loading.cascadesDir.isEmpty()) {
        JsonLogger::warn(QStringLiteral("security"), QStringLiteral("haar_cascades_unavailable"));
        return;
    }
    if (!presenceDetectionModule().cascadesLoadRecorded.exchange(true))
        JsonLogger::info(QStringLiteral("security"), QStringLiteral("haar_cascades_loaded"),
            { { QStringLiteral("dir"), loading.cascadesDir } });
}
