#include "ExamCamera.h"

#include "MultimediaLoading.h"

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
        callbacks.activeChanged = [this](bool active) { emit activeChanged(active); };
        callbacks.errorOccurred = [this](int code) { emit errorOccurred(code); };
        callbacks.imageCaptured = [this](int id, const QImage& image) { emit imageCaptured(id, image); };
        m_backend = module.makeDefaultCamera(std::move(callbacks));
        return m_backend != nullptr;
    }

    bool hasDevice() const override { return m_backend->hasDevice(); }
    bool isActive() const override { return m_backend->isActive(); }
    void setActive(bool active) override { m_backend->setActive(active); }
    int capture() override { return m_backend->capture(); }
    QList<ExamCameraFormat> formats() const override { return m_backend->formats(); }
    void setFormat(int index) override { m_backend->setFormat(index); }

private:
    std::unique_ptr<CameraBackend> m_backend;
};

} // namespace

std::unique_ptr<ExamCamera> ExamCamera::createDefault()
{
    MultimediaModule* module = multimediaModule();
    if (!module)
        return nullptr;
    auto camera = std::make_unique<ModuleExamCamera>();
    if (!camera->attach(*module))
        return nullptr;
    return camera;
}
