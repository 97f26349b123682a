#pragma once

#include "MultimediaModule.h"

#include <QCameraDevice>
#include <QCameraFormat>
#include <QObject>

class QCamera;
class QImageCapture;
class QMediaCaptureSession;

// The default camera device through Qt Multimedia's camera, capture session and image capture.
// The three exist only while the camera is switched on: an inactive QCamera held by a capture
// session keeps its GStreamer pipeline, and for a device that went away that pipeline is a test
// pattern that runs flat out.
class QtCameraBackend : public QObject, public CameraBackend
{
public:
    QtCameraBackend(const QCameraDevice& device, CameraBackendCallbacks callbacks);
    ~QtCameraBackend() override;

    bool isActive() const override;
    void setActive(bool active) override;
    int capture() override;
    QList<ExamCameraFormat> formats() const override;
    void setFormat(int index) override;

private:
    Q_DISABLE_COPY(QtCameraBackend)

    void build();

    CameraBackendCallbacks m_callbacks;
    QCameraDevice m_device;
    QList<QCameraFormat> m_formats;
    QCameraFormat m_format;
    QCamera* m_camera = nullptr;
    QMediaCaptureSession* m_session = nullptr;
    QImageCapture* m_capture = nullptr;
};
