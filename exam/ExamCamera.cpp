/*
 * Maps the no-camera reasons to the service's text and supplies the real camera. findDefault asks
 * the multimedia module for a backend, and ModuleExamCamera forwards each call to that backend. It
 * also re-emits the backend's activity, error and image reports as ExamCamera signals.
 */
#include "ExamCamera.h"

#include "MultimediaLoading.h"

QString webcamUnavailableReason(WebcamUnavailable why)
{
    switch (why) {
    case WebcamUnavailable::NoVideoInput:
        return QStringLiteral("no_video_input");
    case WebcamUnavailable::ModuleUnavailable:
        return QStringLiteral("module_unavailable");
    case WebcamUnavailable::CameraFailed:
        return QStringLiteral("camera_failed");
    }
    // Reached only by a value outside the three enumerators, which falls back to the camera_failed
    // text.
    return QStringLiteral("camera_failed");
}

ExamCamera::ExamCamera(QObject* parent)
    : QObject(parent)
{
}

ExamCamera::~ExamCamera() = default;

namespace {

// The module's camera, its reports turned into this camera's signals.
class ModuleExamCamera : public ExamCamera
{
public:
    ModuleExamCamera() = default;

    bool attach(MultimediaModule& module)
    {
        CameraBackendCallbacks callbacks;
        // The callbacks capture this, and the backend that holds them is owned by this camera
        // through m_backend.
        callbacks.activeChanged = [this](bool active) { emit activeChanged(active); };
        callbacks.errorOccurred = [this](int code) { emit errorOccurred(code); };
        callbacks.imageCaptured = [this](int id, const QImage& image) { emit imageCaptured(id, image); };
        m_backend = module.makeDefaultCamera(std::move(callbacks));
        return m_backend != nullptr;
    }

    // These calls dereference m_backend without a check, so they need a successful attach;
    // findDefault hands out only such cameras.
    bool isActive() const override { return m_backend->isActive(); }
    void setActive(bool active) override { m_backend->setActive(active); }
    int capture() override { return m_backend->capture(); }
    QList<ExamCameraFormat> formats() const override { return m_backend->formats(); }
    void setFormat(int index) override { m_backend->setFormat(index); }

private:
    std::unique_ptr<CameraBackend> m_backend;
};

} // namespace

ExamCamera::Found ExamCamera::findDefault()
{
    MultimediaModule* module = multimediaModule();
    if (!module)
        return { nullptr, WebcamUnavailable::ModuleUnavailable };
    auto camera = std::make_unique<ModuleExamCamera>();
    if (!camera->attach(*module))
        return { nullptr, WebcamUnavailable::NoVideoInput };
    // When a camera is returned, the unavailable field carries no meaning.
    return { std::move(camera), WebcamUnavailable::NoVideoInput };
}
