#pragma once

#include "MultimediaModule.h"

#include <QImage>
#include <QList>
#include <QObject>

#include <memory>

// The photo camera of an exam attempt. Production drives Qt Multimedia's camera, capture session
// and image capture through the multimedia module; tests deliver scripted images, activity
// changes and drop-outs through it.
class ExamCamera : public QObject
{
    Q_OBJECT

public:
    explicit ExamCamera(QObject* parent = nullptr);
    ~ExamCamera() override;

    // False when the machine has no camera device at all: such a camera never changes state, so
    // nothing else would ever report it.
    virtual bool hasDevice() const = 0;
    virtual bool isActive() const = 0;
    virtual void setActive(bool active) = 0;
    // Asks for one still image; the request id, or -1 when the capture was refused. The image
    // arrives later through imageCaptured, never inside this call.
    virtual int capture() = 0;
    virtual QList<ExamCameraFormat> formats() const = 0;
    virtual void setFormat(int index) = 0;

    // The default camera device through the multimedia module, or none when the machine lists no
    // video input or the module cannot be loaded. Its Qt objects live only while it is switched on.
    static std::unique_ptr<ExamCamera> createDefault();

signals:
    void activeChanged(bool active);
    void errorOccurred(int code);
    void imageCaptured(int id, const QImage& image);

private:
    Q_DISABLE_COPY(ExamCamera)
};
