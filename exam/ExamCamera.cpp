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
// The three exist only while the camera is switched on: an inactive QCamera held by a capture
// session keeps its GStreamer pipeline, and for a device that went away that pipeline is a test
// pattern that runs flat out.
class QtExamCamera : public ExamCamera
{
public:
    explicit QtExamCamera(const QCameraDevice& device)
        : m_device(device)
        , m_formats(device.videoFormats())
    {
    }

    bool hasDevice() const override { return !m_device.isNull(); }
    bool isActive() const override { return m_camera && m_camera->isActive(); }

    void setActive(bool active) override
    {
        if (active) {
            if (!m_camera)
                build();
            m_camera->setActive(true);
            return;
        }
        if (!m_camera)
            return;
        const bool wasActive = m_camera->isActive();
        // Disconnected first: the switch-off is reported once, here, and not again from a
        // camera already on its way out.
        disconnect(m_camera, nullptr, this, nullptr);
        disconnect(m_capture, nullptr, this, nullptr);
        m_camera->setActive(false);
        // Later, not now: the switch-off may come from inside one of their own signals.
        m_session->deleteLater();
        m_capture->deleteLater();
        m_camera->deleteLater();
        m_session = nullptr;
        m_capture = nullptr;
        m_camera = nullptr;
        if (wasActive)
            emit activeChanged(false);
    }

    int capture() override { return m_capture ? m_capture->capture() : -1; }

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
        if (index < 0 || index >= m_formats.size())
            return;
        m_format = m_formats.at(index);
        if (m_camera)
            m_camera->setCameraFormat(m_format);
    }

private:
    void build()
    {
        m_camera = new QCamera(m_device, this);
        m_session = new QMediaCaptureSession(this);
        m_capture = new QImageCapture(this);
        if (!m_format.isNull())
            m_camera->setCameraFormat(m_format);
        m_session->setCamera(m_camera);
        m_session->setImageCapture(m_capture);
        connect(m_camera, &QCamera::activeChanged, this, &ExamCamera::activeChanged);
        connect(m_camera, &QCamera::errorOccurred, this,
            [this](QCamera::Error error, const QString&) { emit errorOccurred(int(error)); });
        connect(m_capture, &QImageCapture::imageCaptured, this, &ExamCamera::imageCaptured);
    }

    QCameraDevice m_device;
    QList<QCameraFormat> m_formats;
    QCameraFormat m_format;
    QCamera* m_camera = nullptr;
    QMediaCaptureSession* m_session = nullptr;
    QImageCapture* m_capture = nullptr;
};

} // namespace

std::unique_ptr<ExamCamera> ExamCamera::createDefault()
{
    // Qt Multimedia gives a camera made for no device at all a test-pattern source: nothing is
    // built unless a video input is listed.
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    if (inputs.isEmpty())
        return nullptr;
    QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull())
        device = inputs.first();
    return std::make_unique<QtExamCamera>(device);
}
