#include "ExamCamera.h"

#include <QCamera>
#include <QCameraDevice>
#include <QCameraFormat>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrameFormat>

ExamCamera::ExamCamera(QObject* parent)
    : QObject(parent)
{
}

ExamCamera::~ExamCamera() = default;

namespace {

// The default camera device through Qt Multimedia's camera, capture session and image capture.
class QtExamCamera : public ExamCamera
{
public:
    QtExamCamera()
        : m_device(QMediaDevices::defaultVideoInput())
        , m_camera(new QCamera(m_device, this))
        , m_session(new QMediaCaptureSession(this))
        , m_capture(new QImageCapture(this))
    {
        m_session->setCamera(m_camera);
        m_session->setImageCapture(m_capture);
        connect(m_camera, &QCamera::activeChanged, this, &ExamCamera::activeChanged);
        connect(m_camera, &QCamera::errorOccurred, this,
            [this](QCamera::Error error, const QString&) { emit errorOccurred(int(error)); });
        connect(m_capture, &QImageCapture::imageCaptured, this, &ExamCamera::imageCaptured);
        m_formats = m_device.videoFormats();
    }

    bool hasDevice() const override { return !m_device.isNull(); }
    bool isActive() const override { return m_camera->isActive(); }
    void setActive(bool active) override { m_camera->setActive(active); }
    int capture() override { return m_capture->capture(); }

    QList<ExamCameraFormat> formats() const override
    {
        QList<ExamCameraFormat> list;
        for (const QCameraFormat& format : m_formats) {
            list.append({ format.resolution().width(), format.resolution().height(), format.maxFrameRate(),
                format.pixelFormat() == QVideoFrameFormat::Format_Jpeg });
        }
        return list;
    }

    void setFormat(int index) override
    {
        if (index >= 0 && index < m_formats.size())
            m_camera->setCameraFormat(m_formats.at(index));
    }

private:
    QCameraDevice m_device;
    QCamera* m_camera;
    QMediaCaptureSession* m_session;
    QImageCapture* m_capture;
    QList<QCameraFormat> m_formats;
};

} // namespace

std::unique_ptr<ExamCamera> ExamCamera::createDefault()
{
    return std::make_unique<QtExamCamera>();
}
