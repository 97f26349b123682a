#include "PresenceCapture.h"

#include "CameraCaptureModuleEntry.h"
#include "ProgramModule.h"

#include <QtConcurrent/QtConcurrentRun>

#include <opencv2/videoio.hpp>

namespace {

// cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), spelt out: the program does not link video I/O.
constexpr double mjpegFourcc = 'M' | ('J' << 8) | ('P' << 16) | ('G' << 24);

CaptureOpening openOnWorker(std::unique_ptr<cv::VideoCapture> capture)
{
    CaptureOpening result;
    result.opened = openCaptureDevice(*capture);
    if (result.opened) {
        try {
            capture->set(cv::CAP_PROP_FOURCC, mjpegFourcc);
            capture->set(cv::CAP_PROP_FRAME_WIDTH, 640);
            capture->set(cv::CAP_PROP_FRAME_HEIGHT, 480);
        } catch (const cv::Exception&) {
            // Requests only: the check works with whatever frames the device delivers.
        }
        try {
            capture->read(result.firstFrame);
        } catch (const cv::Exception&) {
            result.firstFrame.release();
        }
    }
    result.capture = std::move(capture);
    return result;
}

// The module stays loaded for the rest of the run once a try loaded it. Its lock is held for the
// whole load: a page that starts while another page's try loads the module waits for that load on
// its own worker, never on the GUI thread, and never loads it a second time.
KeptProgramModule& videoCaptureModule()
{
    static KeptProgramModule module;
    return module;
}

ProgramModuleLoading loadVideoCaptureModule(const QString& path)
{
    KeptProgramModule& module = videoCaptureModule();
    const QMutexLocker lock(&module.mutex);
    return module.loadLocked(path, videoCaptureModuleFileName(), pellixMakeCameraCaptureSymbol);
}

std::unique_ptr<cv::VideoCapture> makeWithModule(const ProgramModuleLoading& loading)
{
    if (!loading.entry)
        return nullptr;
    return std::unique_ptr<cv::VideoCapture>(reinterpret_cast<PellixMakeCameraCapture>(loading.entry)());
}

} // namespace

QString videoCaptureModuleFileName()
{
    return QStringLiteral("pellix-videocapture.so");
}

QString videoCaptureModulePath()
{
    return programModulePath(videoCaptureModuleFileName());
}

std::unique_ptr<cv::VideoCapture> makeCameraCapture(bool* moduleMissing)
{
    const ProgramModuleLoading loading = loadVideoCaptureModule(videoCaptureModulePath());
    recordVideoCaptureModuleLoading(loading);
    if (moduleMissing)
        *moduleMissing = !loading.entry;
    return makeWithModule(loading);
}

void recordVideoCaptureModuleLoading(const ProgramModuleLoading& loading)
{
    videoCaptureModule().record(loading, QStringLiteral("video_capture_module"));
}

QString videoCaptureModuleMessage()
{
    return QStringLiteral("Le module de capture vidéo de l'application (%1) est introuvable ou ne peut pas être "
                          "chargé : la webcam ne peut pas être ouverte. Réinstallez l'application. L'examen ne peut "
                          "pas démarrer sans vérification anti-bot.")
        .arg(videoCaptureModuleFileName());
}

bool openCaptureDevice(cv::VideoCapture& capture)
{
    try {
        return capture.open(0, cv::CAP_ANY) && capture.isOpened();
    } catch (const cv::Exception&) {
        return false;
    }
}

QFuture<CaptureOpening> openCaptureDeviceInBackground(std::unique_ptr<cv::VideoCapture> capture)
{
    // Qt 6.4 copies what it runs: the capture travels in a shared holder and is moved out once.
    auto holder = std::make_shared<std::unique_ptr<cv::VideoCapture>>(std::move(capture));
    return QtConcurrent::run([holder] { return openOnWorker(std::move(*holder)); });
}

QFuture<CaptureOpening> openCameraCaptureInBackground()
{
    // Asked here: the application object is the GUI thread's.
    const QString path = videoCaptureModulePath();
    return QtConcurrent::run([path] {
        ProgramModuleLoading loading = loadVideoCaptureModule(path);
        std::unique_ptr<cv::VideoCapture> capture = makeWithModule(loading);
        CaptureOpening result = capture ? openOnWorker(std::move(capture)) : CaptureOpening();
        result.moduleLoading = std::move(loading);
        return result;
    });
}

void releaseCapture(std::unique_ptr<cv::VideoCapture>& capture)
{
    if (!capture)
        return;
    try {
        if (capture->isOpened())
            capture->release();
    } catch (const cv::Exception&) {
    }
    capture.reset();
}
