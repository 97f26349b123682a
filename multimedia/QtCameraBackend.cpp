/*
 * Drives one camera device through a QCamera, a capture session and an image capture, which
 * setActive(true) builds when they are missing and setActive(false) tears down, forwarding their
 * signals to the program's callbacks. The formats are read once at construction. A chosen format
 * is remembered, so a camera built later gets it too.
 */
#include "QtCameraBackend.h"

#include <QCamera>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QVideoFrameFormat>

QtCameraBackend::QtCameraBackend(const QCameraDevice& device, CameraBackendCallbacks callbacks)
    : m_callbacks(std::move(callbacks))
    , m_device(device)
    , m_formats(device.videoFormats())
{
}

QtCameraBackend::~QtCameraBackend() = default;

bool QtCameraBackend::isActive() const
{
    return m_camera && m_camera->isActive();
}

void QtCameraBackend::setActive(bool active)
{
    if (active) {
        if (!m_camera)
            build();
        m_camera->setActive(true);
        return;
    }
    if (!m_camera)
        return;
    // Read before the disconnect, so the callback below reports false only for a camera that was
    // actually on.
    const bool wasActive = m_camera->isActive();
    // Disconnected first: the switch-off is reported once, here, and not again from a camera
    // already on its way out.
    disconnect(m_camera, nullptr, this, nullptr);
    disconnect(m_capture, nullptr, this, nullptr);
    m_camera->setActive(false);
    // Later, not now: the switch-off may come from inside one of their own signals.
    m_session->deleteLater();
    m_capture->deleteLater();
    m_camera->deleteLater();
    // Nulled at once, so isActive() and capture() treat the camera as gone while the objects still
    // await deletion, and the next switch-on builds fresh ones.
    m_session = nullptr;
    m_capture = nullptr;
    m_camera = nullptr;
    if (wasActive && m_callbacks.activeChanged)
        m_callbacks.activeChanged(false);
}

int QtCameraBackend::capture()
{
    // Gives -1 while the camera is off, since the image capture exists only while it is on.
    return m_capture ? m_capture->capture() : -1;
}

QList<ExamCameraFormat> QtCameraBackend::formats() const
{
    QList<ExamCameraFormat> list;
    for (const QCameraFormat& format : m_formats) {
        list.append({ format.resolution().width(), format.resolution().height(), format.maxFrameRate(),
            format.pixelFormat() == QVideoFrameFormat::Format_Jpeg });
    }
    return list;
}

void QtCameraBackend::setFormat(int index)
{
    // An out-of-range index leaves the remembered format and the camera unchanged.
    if (index < 0 || index >= m_formats.size())
        return;
    m_format = m_formats.at(index);
    if (m_camera)
        m_camera->setCameraFormat(m_format);
}

void QtCameraBackend::build()
{
    m_camera = new QCamera(m_device, this);
    m_session = new QMediaCaptureSession(this);
    m_capture = new QImageCapture(this);
    // A null format means none was chosen, so the camera keeps its own default.
    if (!m_format.isNull())
        m_camera->setCameraFormat(m_format);
    m_session->setCamera(m_camera);
    m_session->setImageCapture(m_capture);
    connect(m_camera, &QCamera::activeChanged, this, [this](bool active) {
        if (m_callbacks.activeChanged)
            m_callbacks.activeChanged(active);
    });
    connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString&) {
        if (m_callbacks.errorOccurred)
            m_callbacks.errorOccurred(int(error));
    });
    connect(m_capture, &QImageCapture::imageCaptured, this, [this](int id, const QImage& image) {
        if (m_callbacks.imageCaptured)
            m_callbacks.imageCaptured(id, image);
    });
}
