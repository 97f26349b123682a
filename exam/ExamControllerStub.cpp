#include "ExamCamera.h"
#include "ExamController.h"
#include <QTimer>

ExamController::ExamController(QObject* parent)
    : QObject(parent)
{
}
ExamController::~ExamController() = default;
void ExamController::setNetworkManager(NetworkManager*) { }
void ExamController::prepareExam(const QString&) { }
void ExamController::startExam() { }
void ExamController::finishExam() { }
bool ExamController::nextQuestion()
{
    return {};
}
bool ExamController::previousQuestion()
{
    return {};
}
bool ExamController::goToQuestion(int)
{
    return {};
}
void ExamController::setAnswer(int, int) { }
void ExamController::storeAnswer(int, int) { }
void ExamController::submitAnswers() { }
QList<ExamController::SecurityCheck> ExamController::runSecurityChecks()
{
    return {};
}
QList<ExamController::SecurityCheck> ExamController::buildSecurityChecks(const QStringList&)
{
    return {};
}
void ExamController::scanForbiddenProcesses() { }
void ExamController::onRechallengePassed() { }
void ExamController::onRechallengeFailed() { }
void ExamController::reportHumanValidationMetrics(int, double) { }
void ExamController::onFullscreenExit() { }
void ExamController::onScreenshotAttempt(const QString&) { }
void ExamController::onBlockedShortcut(const QString&) { }
void ExamController::requestFullscreenExit() { }
void ExamController::setClock(std::function<qint64()>) { }
void ExamController::setCamera(std::unique_ptr<ExamCamera>) { }
void ExamController::onQcmQuestionsReady(const QJsonArray&) { }
void ExamController::onQcmSubmitted(bool, const QJsonObject&) { }
void ExamController::onKeyPressed(int, const QString&) { }
void ExamController::onExamSessionStarted(const QString&, const QString&) { }
void ExamController::onExamSessionFailed(const QString&) { }
void ExamController::setExamTimeLimit(int) { }
void ExamController::enablePhotoSurveillance(bool) { }
void ExamController::captureSurveillancePhoto() { }
void ExamController::setPhotoIntervalSeconds(int) { }
void ExamController::updateTimer() { }
void ExamController::takePhoto() { }
void ExamController::onFocusLost(int) { }
void ExamController::captureScreen() { }
void ExamController::onHeartbeatTick() { }
void ExamController::onRechallengeTick() { }
void ExamController::beginExam() { }
void ExamController::resetAttemptState() { }
void ExamController::sendEvent(const QString&, const QJsonObject&) { }
void ExamController::sendSubmission() { }
void ExamController::onPolicyReady() { }
void ExamController::setupWebcam() { }
void ExamController::wirePhotoTimer(bool) { }
void ExamController::captureBaselinePhoto() { }
void ExamController::captureAnswerPhoto(int) { }
void ExamController::escalateCapture(const QString&) { }
void ExamController::deescalateCapture() { }
void ExamController::startBurst(int) { }
void ExamController::onBurstTick() { }
QJsonObject ExamController::buildMediaMeta(const QString&)
{
    return {};
}
void ExamController::onImageCaptured(int, const QImage&) { }
void ExamController::onCameraError(int) { }
void ExamController::onCameraActiveChanged(bool) { }
void ExamController::reportWebcamUnavailable() { }
void ExamController::registerInfraction(const QString&, const QString&) { }
void ExamController::resumeCamera() { }
