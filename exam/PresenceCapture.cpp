#include "PresenceCapture.h"

#include "CameraCaptureModuleEntry.h"
#include "ProgramModule.h"

#include <QLibrary>

#include <opencv2/videoio.hpp>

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
    static QLibrary module;
    static PellixMakeCameraCapture make = nullptr;
    if (!programModuleEntry(module, make, videoCaptureModuleFileName(), pellixMakeCameraCaptureSymbol,
            QStringLiteral("video_capture_module"), moduleMissing))
        return nullptr;
    return std::unique_ptr<cv::VideoCapture>(make());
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
