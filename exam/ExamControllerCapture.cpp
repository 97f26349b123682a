// Exam controller: webcam photos (periodic, answer, burst), escalation and screen captures.
#include "ExamController.h"

#include "CaptureExclusion.h"
#include "CaptureRules.h"
#include "ExamCamera.h"
#include "JsonLogger.h"

#include <QBuffer>
#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QUuid>

namespace {

const QString kCapture = QStringLiteral("capture");

QByteArray encodeJpeg(const QImage& image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "JPG", quality))
        return {};
    return bytes;
}

} // namespace

void ExamController::setCamera(std::unique_ptr<ExamCamera> camera)
{
    m_camera = std::move(camera);
    m_cameraSetUp = false;
}

void ExamController::setCameraSource(std::function<ExamCamera::Found()> source)
{
    m_cameraSource = std::move(source);
}

bool ExamController::cameraActive() const
{
    return m_camera && m_camera->isActive();
}

void ExamController::setupWebcam()
{
    if (m_cameraSetUp) {
        // Set up by an earlier attempt and switched off when it finished.
        m_camera->setActive(true);
        return;
    }
    if (!m_camera) {
        // Nothing is kept of an attempt that found no camera: the next one looks again, and finds
        // a webcam plugged in meanwhile.
        ExamCamera::Found found = m_cameraSource ? m_cameraSource() : ExamCamera::findDefault();
        if (!found.camera) {
            reportWebcamUnavailable(found.unavailable);
            return;
        }
        m_camera = std::move(found.camera);
    }
    m_cameraSetUp = true;

    const QList<ExamCameraFormat> formats = m_camera->formats();
    const int chosen = CaptureRules::chooseCameraFormat(formats);
    if (chosen >= 0)
        m_camera->setFormat(chosen);
    JsonLogger::info(kCapture, QStringLiteral("webcamFormat"),
        { { QStringLiteral("mjpeg"), chosen >= 0 },
            { QStringLiteral("width"), chosen >= 0 ? formats.at(chosen).width : 0 },
            { QStringLiteral("height"), chosen >= 0 ? formats.at(chosen).height : 0 } },
        m_attempt.correlationId);

    connect(m_camera.get(), &ExamCamera::errorOccurred, this, [this](int code) { onCameraError(code); });
    connect(m_camera.get(), &ExamCamera::activeChanged, this, [this](bool active) { onCameraActiveChanged(active); });
    connect(m_camera.get(), &ExamCamera::imageCaptured, this,
        [this](int id, const QImage& image) { onImageCaptured(id, image); });

    m_camera->setActive(true);
}

void ExamController::reportWebcamUnavailable(WebcamUnavailable why)
{
    emit webcamInitializationFailed();
    // The reason lets the proctoring service tell a machine without a webcam from a client whose
    // multimedia module was taken away.
    sendEvent(QStringLiteral("webcam_unavailable"),
        { { QStringLiteral("attempts"), m_attempt.webcamInitAttempts },
            { QStringLiteral("reason"), webcamUnavailableReason(why) } });
}

void ExamController::onCameraError(int code)
{
    if (code == 0 || !m_attempt.running)
        return;
    JsonLogger::error(
        kCapture, QStringLiteral("webcamError"), { { QStringLiteral("code"), code } }, m_attempt.correlationId);
}

void ExamController::onCameraActiveChanged(bool active)
{
    if (active || !m_attempt.running || m_attempt.cameraPausedForRechallenge)
        return;
    ++m_attempt.webcamInitAttempts;
    JsonLogger::error(kCapture, QStringLiteral("webcamInitStatusFail"),
        { { QStringLiteral("attempt"), m_attempt.webcamInitAttempts } }, m_attempt.correlationId);
    if (m_attempt.webcamInitAttempts < 3) {
        QTimer::singleShot(1500, this, [this] {
            // An attempt that ended meanwhile switched the camera off for good: its light must not
            // come back on after the exam.
            if (m_attempt.running && m_camera && !m_camera->isActive())
                m_camera->setActive(true);
        });
        return;
    }
    reportWebcamUnavailable(WebcamUnavailable::CameraFailed);
}

void ExamController::wirePhotoTimer(bool surveillance)
{
    // Each start wires the timer to exactly the capture it needs, whatever an earlier attempt left.
    disconnect(m_photoTimer, &QTimer::timeout, this, nullptr);
    if (surveillance) {
        connect(m_photoTimer, &QTimer::timeout, this, &ExamController::takePhoto);
        m_photoTimer->setInterval(CaptureRules::intervalMs(m_photoIntervalSeconds));
    } else {
        connect(m_photoTimer, &QTimer::timeout, this, [this] { captureBaselinePhoto(); });
        m_photoTimer->setInterval(m_baselinePhotoIntervalSeconds * 1000);
    }
    m_photoTimer->start();
}

void ExamController::enablePhotoSurveillance(bool enabled)
{
    m_photoSurveillanceEnabled = enabled;
    if (!enabled && m_photoTimer->isActive())
        m_photoTimer->stop();
}

void ExamController::setPhotoIntervalSeconds(int seconds)
{
    if (seconds > 0)
        m_photoIntervalSeconds = seconds;
}

void ExamController::takePhoto()
{
    if (m_attempt.running && m_photoSurveillanceEnabled)
        captureSurveillancePhoto();
}

void ExamController::captureSurveillancePhoto()
{
    if (!cameraActive()) {
        JsonLogger::warn(
            kCapture, QStringLiteral("surveillancePhotoSkippedWebcamInactive"), {}, m_attempt.correlationId);
        return;
    }
    m_attempt.surveillanceCapturePending = true;
    m_camera->capture();
}

void ExamController::captureBaselinePhoto()
{
    if (m_attempt.running && cameraActive())
        m_camera->capture();
}

void ExamController::captureAnswerPhoto(int index)
{
    if (!m_attempt.running || !cameraActive())
        return;
    const qint64 nowMs = now();
    if (m_attempt.lastAnswerPhotoAtMs != 0 && nowMs - m_attempt.lastAnswerPhotoAtMs < 10000)
        return;
    m_attempt.lastAnswerPhotoAtMs = nowMs;
    const int id = m_camera->capture();
    if (id < 0)
        return;
    m_attempt.pendingAnswerPhotos.insert(id, index + 1);
}

void ExamController::onImageCaptured(int id, const QImage& image)
{
    const int question = m_attempt.pendingAnswerPhotos.take(id);
    if (!m_attempt.running)
        return;
    if (m_attempt.surveillanceCapturePending) {
        m_attempt.surveillanceCapturePending = false;
        emit photoTaken(image);
    }
    const QByteArray jpeg = encodeJpeg(image, 80);
    if (jpeg.isEmpty()) {
        JsonLogger::warn(kCapture, QStringLiteral("webcamEncodeFailed"), {}, m_attempt.correlationId);
        return;
    }
    const QString fileName = QStringLiteral("cam_")
        + QDateTime::fromMSecsSinceEpoch(now()).toString(QStringLiteral("yyyyMMdd_hhmmss_zzz"))
        + QStringLiteral(".jpg");
    QJsonObject meta = buildMediaMeta(QStringLiteral("webcam"));
    if (question > 0) {
        meta.insert(QStringLiteral("trigger"), QStringLiteral("answer"));
        meta.insert(QStringLiteral("question"), question);
    }
    m_proctoringClient.uploadMedia(jpeg, fileName, QStringLiteral("image/jpeg"), m_attempt.correlationId, meta, true);
    if (m_burstTimer->isActive())
        ++m_attempt.burstIndex;
}

void ExamController::captureScreen()
{
    if (!m_attempt.running)
        return;
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return;
    QImage grab;
    QString source = QStringLiteral("screen");
    {
        CaptureExclusion::Guard guard(m_examWindow);
        grab = screens.first()->grabWindow(0).toImage();
        if ((grab.isNull() || CaptureRules::isDarkFrame(grab)) && m_examWindow) {
            grab = m_examWindow->grab().toImage();
            source = QStringLiteral("exam_window");
        }
    }
    if (grab.isNull())
        return;
    const QByteArray jpeg = encodeJpeg(grab, 85);
    if (jpeg.isEmpty()) {
        JsonLogger::warn(kCapture, QStringLiteral("screenEncodeFailed"), {}, m_attempt.correlationId);
        return;
    }
    const QString fileName = QStringLiteral("screen_")
        + QDateTime::fromMSecsSinceEpoch(now()).toString(QStringLiteral("yyyyMMdd_hhmmss")) + QStringLiteral(".jpg");
    QJsonObject meta = buildMediaMeta(QStringLiteral("screen"));
    if (source != QLatin1String("screen"))
        meta.insert(QStringLiteral("source"), source);
    m_proctoringClient.uploadMedia(jpeg, fileName, QStringLiteral("image/jpeg"), m_attempt.correlationId, meta, true);
}

void ExamController::escalateCapture(const QString& reason)
{
    if (!m_attempt.running)
        return;
    if (m_attempt.escalated) {
        m_attempt.escalationReason = reason;
    } else {
        const int oldInterval = m_photoTimer->interval() / 1000;
        m_attempt.escalated = true;
        m_attempt.escalationReason = reason;
        m_photoTimer->setInterval(m_escalatedPhotoIntervalSeconds * 1000);
        JsonLogger::security(QStringLiteral("capture_escalated"),
            { { QStringLiteral("reason"), reason }, { QStringLiteral("oldInterval"), oldInterval },
                { QStringLiteral("newInterval"), m_escalatedPhotoIntervalSeconds },
                { QStringLiteral("attemptId"), m_attempt.attemptId } },
            m_attempt.correlationId);
        ++m_attempt.escalationCount;
    }
    m_deescalationTimer->start(m_deescalationDelaySeconds * 1000);
    startBurst(5);
}

void ExamController::deescalateCapture()
{
    if (!m_attempt.escalated)
        return;
    const int oldInterval = m_photoTimer->interval() / 1000;
    const QString reason = m_attempt.escalationReason;
    m_attempt.escalated = false;
    m_attempt.escalationReason.clear();
    m_photoTimer->setInterval(m_baselinePhotoIntervalSeconds * 1000);
    JsonLogger::security(QStringLiteral("capture_deescalated"),
        { { QStringLiteral("reason"), reason }, { QStringLiteral("oldInterval"), oldInterval },
            { QStringLiteral("newInterval"), m_baselinePhotoIntervalSeconds },
            { QStringLiteral("attemptId"), m_attempt.attemptId } },
        m_attempt.correlationId);
}

void ExamController::startBurst(int frames)
{
    if (!m_attempt.running || frames <= 0)
        return;
    m_attempt.burstSequenceId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_attempt.burstFramesRemaining = m_attempt.burstTotalFrames = frames;
    m_attempt.burstIndex = 0;
    if (!m_burstTimer->isActive())
        m_burstTimer->start();
    ++m_attempt.burstCount;
    JsonLogger::security(QStringLiteral("burst_started"),
        { { QStringLiteral("frames"), frames }, { QStringLiteral("sequenceId"), m_attempt.burstSequenceId },
            { QStringLiteral("reason"), m_attempt.escalationReason },
            { QStringLiteral("attemptId"), m_attempt.attemptId } },
        m_attempt.correlationId);
}

void ExamController::onBurstTick()
{
    if (m_attempt.running && m_attempt.burstFramesRemaining > 0) {
        --m_attempt.burstFramesRemaining;
        if (cameraActive()) {
            m_camera->capture();
        } else if (m_camera) {
            JsonLogger::warn(kCapture, QStringLiteral("webcamInactiveDuringBurst"),
                { { QStringLiteral("state"), m_camera->isActive() ? 1 : 0 } }, m_attempt.correlationId);
            m_camera->setActive(true);
        }
    }
    if (!m_attempt.running || m_attempt.burstFramesRemaining <= 0)
        m_burstTimer->stop();
}

QJsonObject ExamController::buildMediaMeta(const QString& kind)
{
    const bool burstRunning = m_burstTimer->isActive();
    const QString mode = CaptureRules::captureMode(burstRunning, m_attempt.escalated);
    QJsonObject meta { { QStringLiteral("mode"), mode }, { QStringLiteral("kind"), kind },
        { QStringLiteral("attemptId"), m_attempt.attemptId } };
    if (m_attempt.escalated && !m_attempt.escalationReason.isEmpty())
        meta.insert(QStringLiteral("reason"), m_attempt.escalationReason);
    if (burstRunning && !m_attempt.burstSequenceId.isEmpty()) {
        meta.insert(QStringLiteral("sequenceId"), m_attempt.burstSequenceId);
        meta.insert(QStringLiteral("burstIndex"), m_attempt.burstIndex);
        meta.insert(QStringLiteral("totalFrames"), m_attempt.burstTotalFrames);
    }
    meta.insert(QStringLiteral("timestamp"), now());
    meta.insert(QStringLiteral("monotonicCaptureId"), ++m_attempt.monotonicCaptureId);
    return meta;
}
