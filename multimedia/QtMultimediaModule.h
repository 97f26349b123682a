#pragma once

#include "MultimediaModule.h"

// The module's side of the program's multimedia interface, over Qt Multimedia.
class QtMultimediaModule : public MultimediaModule
{
public:
    QtMultimediaModule() = default;

    std::unique_ptr<CameraBackend> makeDefaultCamera(CameraBackendCallbacks callbacks) override;
    std::unique_ptr<MediaPlayerBackend> makeMediaPlayer(QObject* owner, QWidget* videoParent) override;
};
