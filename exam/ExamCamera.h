#pragma once

#include "MultimediaModule.h"

#include <QImage>
#include <QList>
#include <QObject>

#include <memory>

// Why an attempt has no photo camera, as the proctoring service is told.
enum class WebcamUnavailable {
    // The machine lists no video input.
    NoVideoInput,
    // The multimedia module is missing or was refused.
    ModuleUnavailable,
    // The camera stopped and did not come back.
    CameraFailed,
};

// The "reason" of the "webcam_unavailable" event.
QString webcamUnavailableReason(WebcamUnavailable why);

// The photo camera of an exam attempt. Production drives Qt Multimedia's camera, capture session
// and image capture through the multimedia module; tests deliver scripted images, activity
// changes and drop-outs through it.
class ExamCamera : public QObject
{
    Q_OBJECT

public:
    explicit ExamCamera(QObject* parent = nullptr);
    ~ExamCamera() override;

    virtual bool isActive() const = 0;
    virtual void setActive(bool active) = 0;
    // Asks for one still image; the request id, or -1 when the capture was refused. The image
    // arrives later through imageCaptured, never inside this call.
    virtual int capture() = 0;
    virtual QList<ExamCameraFormat> formats() const = 0;
    virtual void setFormat(int index) = 0;

    // A camera looked for, or why there is none.
    struct Found
    {
        std::unique_ptr<ExamCamera> camera;
        WebcamUnavailable unavailable = WebcamUnavailable::NoVideoInput;
    };

    // The default camera device through the multimedia module, or none when the machine lists no
    // video input or the module cannot be loaded. The video inputs are listed again at each call.
    // Its Qt objects live only while it is switched on.
    static Found findDefault();

signals:
    void activeChanged(bool active);
    void errorOccurred(int code);
    void imageCaptured(int id, const QImage& image);

private:
    Q_DISABLE_COPY(ExamCamera)
};
