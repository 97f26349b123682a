#include "QtMultimediaModule.h"

#include "QtCameraBackend.h"
#include "QtMediaPlayerBackend.h"

#include <QMediaDevices>

#include <new>

std::unique_ptr<CameraBackend> QtMultimediaModule::makeDefaultCamera(CameraBackendCallbacks callbacks)
{
    // Qt Multimedia gives a camera made for no device at all a test-pattern source: nothing is
    // built unless a video input is listed.
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    if (inputs.isEmpty())
        return nullptr;
    QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull())
        device = inputs.first();
    return std::unique_ptr<CameraBackend>(new (std::nothrow) QtCameraBackend(device, std::move(callbacks)));
}

std::unique_ptr<MediaPlayerBackend> QtMultimediaModule::makeMediaPlayer(QObject* owner, QWidget* videoParent)
{
    return std::unique_ptr<MediaPlayerBackend>(new (std::nothrow) QtMediaPlayerBackend(owner, videoParent));
}

extern "C" __attribute__((visibility("default"))) MultimediaModule* pellixMultimediaModule()
{
    static QtMultimediaModule module;
    return &module;
}
