#pragma once

#include <QImage>
#include <QList>

#include <functional>
#include <memory>

class QObject;
class QUrl;
class QWidget;

// One video format a camera device offers, as the format choice reads it.
struct ExamCameraFormat
{
    int width = 0;
    int height = 0;
    float maxFrameRate = 0;
    bool jpeg = false;
};

// What the camera tells the program, on the program's main thread.
struct CameraBackendCallbacks
{
    std::function<void(bool active)> activeChanged;
    std::function<void(int code)> errorOccurred;
    std::function<void(int id, const QImage& image)> imageCaptured;
};

// The default camera device, as the exam's photo camera drives it.
class CameraBackend
{
public:
    virtual ~CameraBackend() = default;

    virtual bool isActive() const = 0;
    virtual void setActive(bool active) = 0;
    // The request id, or -1 when the capture was refused.
    virtual int capture() = 0;
    virtual QList<ExamCameraFormat> formats() const = 0;
    virtual void setFormat(int index) = 0;

protected:
    CameraBackend() = default;
    CameraBackend(const CameraBackend&) = default;
    CameraBackend& operator=(const CameraBackend&) = default;
};

// A question's video or audio. The player and its outputs are Qt objects parented into the
// program's view and die with it; this object only drives them and is deleted before them.
class MediaPlayerBackend
{
public:
    virtual ~MediaPlayerBackend() = default;

    virtual void setSource(const QUrl& url) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // Where the video is drawn: a hidden child of the parent given at creation.
    virtual QWidget* videoWidget() const = 0;

protected:
    MediaPlayerBackend() = default;
    MediaPlayerBackend(const MediaPlayerBackend&) = default;
    MediaPlayerBackend& operator=(const MediaPlayerBackend&) = default;
};

// Everything the program does through Qt Multimedia. No call throws.
class MultimediaModule
{
public:
    virtual ~MultimediaModule() = default;

    // The default camera device, or null when the machine lists no video input: nothing of Qt
    // Multimedia's camera is built then.
    virtual std::unique_ptr<CameraBackend> makeDefaultCamera(CameraBackendCallbacks callbacks) = 0;
    // A player whose Qt objects are children of `owner`, with its video widget a child of
    // `videoParent`; null when out of memory.
    virtual std::unique_ptr<MediaPlayerBackend> makeMediaPlayer(QObject* owner, QWidget* videoParent) = 0;

protected:
    MultimediaModule() = default;
    MultimediaModule(const MultimediaModule&) = default;
    MultimediaModule& operator=(const MultimediaModule&) = default;
};

// The module's one entry point: the module's single instance, which lives until the process ends
// (the module is never unloaded while the program runs).
extern "C" {
using PellixMultimediaModule = MultimediaModule* (*)();
}

inline constexpr char pellixMultimediaModuleSymbol[] = "pellixMultimediaModule";
