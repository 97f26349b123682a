/*
 * Runs a webcam presence check inside a modal dialog. build shows a notice, opens the camera and
 * starts a 50 ms timer; each tick of processFrame reads a frame, feeds the motion score and the
 * blink counter with the centre's grey deviation, shows the picture and, every 60th tick, moves to
 * the next prompt. Success logs the figures, hands them to an ancestor ExamController and accepts;
 * the finished signal and the destructor both release the camera.
 */
#include "HumanValidationDialog.h"
#include "ExamController.h"
#include "JsonLogger.h"
#include "ProctoringEventNames.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

namespace {

constexpr int frameIntervalMs = 50;
// At 50 ms a tick, 60 ticks make about 3 s between prompts while the timer keeps pace.
constexpr int framesPerPrompt = 60;
constexpr int failedCameraRejectDelayMs = 100;

const QString blinkPrompt = QStringLiteral("Clignez des yeux");

// Standard deviation of the grey values in the middle ninth of the picture.
double centreDeviation(const cv::Mat& gray)
{
    // The middle cell of a 3×3 grid: 640×480 gives 213×160 pixels from (213, 160); under 3 pixels
    // in either direction the rectangle is empty and the result 0.
    const cv::Rect centre(gray.cols / 3, gray.rows / 3, gray.cols / 3, gray.rows / 3);
    if (centre.empty())
        return 0.0;
    cv::Scalar mean;
    cv::Scalar deviation;
    cv::meanStdDev(gray(centre), mean, deviation);
    return deviation[0];
}

} // namespace

ExamController* nearestExamController(QObject* start)
{
    for (QObject* object = start; object; object = object->parent()) {
        if (auto* controller = qobject_cast<ExamController*>(object))
            return controller;
    }
    return nullptr;
}

HumanValidationDialog::HumanValidationDialog(QWidget* parent)
    : QDialog(parent)
{
    // An empty factory sends build to the webcam capture.
    build({});
}

HumanValidationDialog::HumanValidationDialog(CaptureFactory captureFactory, QWidget* parent)
    : QDialog(parent)
{
    build(captureFactory);
}

HumanValidationDialog::~HumanValidationDialog()
{
    stopCapture();
}

void HumanValidationDialog::build(const CaptureFactory& captureFactory)
{
    // Blocks until dismissed, before the dialog is laid out or the camera opened.
    QMessageBox::information(this, QStringLiteral("Vérification anti-bot"),
        QStringLiteral("Vérification anti-bot : veuillez vous présenter devant la webcam."), QMessageBox::Ok);

    setWindowTitle(QStringLiteral("Vérification anti-bot"));
    setModal(true);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(640, 480);

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Vérification anti-bot"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: bold; color: #2c3e50; margin-bottom: 12px;"));
    layout->addWidget(title);
    m_videoLabel = new QLabel(QStringLiteral("Initialisation webcam..."), this);
    m_videoLabel->setAlignment(Qt::AlignCenter);
    m_videoLabel->setStyleSheet(QStringLiteral("font-size: 16px; color: #444; margin-bottom: 8px;"));
    layout->addWidget(m_videoLabel);
    auto* cancel = new QPushButton(QStringLiteral("Annuler"), this);
    cancel->setStyleSheet(
        QStringLiteral("padding: 10px 24px; font-size: 15px; border-radius: 8px; background: #eee; color: #333;"));
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // However the dialog ends, the camera and the tick end with it.
    connect(this, &QDialog::finished, this, &HumanValidationDialog::stopCapture);

    bool moduleMissing = false;
    m_camera = captureFactory ? captureFactory() : makeCameraCapture(&moduleMissing);
    // moduleMissing is set only by makeCameraCapture, so with a factory the plain webcam message
    // is shown.
    if (!m_camera || !openCaptureDevice(*m_camera)) {
        QMessageBox::critical(this, QStringLiteral("Erreur"),
            moduleMissing ? videoCaptureModuleMessage()
                          : QStringLiteral("Impossible d'accéder à la webcam. L'examen ne peut pas démarrer sans "
                                           "vérification anti-bot."),
            QMessageBox::Ok);
        // The reject is queued 100 ms ahead, so it runs from the event loop rather than during
        // construction; no frame timer is made on this path.
        QTimer::singleShot(failedCameraRejectDelayMs, this, &QDialog::reject);
        return;
    }

    m_frameTimer = new QTimer(this);
    connect(m_frameTimer, &QTimer::timeout, this, &HumanValidationDialog::processFrame);
    m_frameTimer->start(frameIntervalMs);
    m_videoLabel->setText(QStringLiteral("Regardez la caméra et attendez les instructions..."));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    m_motion.reset();
    m_blinks.reset();
}

void HumanValidationDialog::stopCapture()
{
    // Called from finished and from the destructor, so it can run twice; the timer is null when
    // opening failed.
    if (m_frameTimer)
        m_frameTimer->stop();
    releaseCapture(m_camera);
}

int HumanValidationDialog::blinkCount() const
{
    return m_blinks.blinkCount();
}

double HumanValidationDialog::microMotionScore() const
{
    return m_motion.score();
}

void HumanValidationDialog::setStatusText(const QString& text)
{
    m_videoLabel->setText(text);
}

void HumanValidationDialog::processFrame()
{
    if (!m_camera)
        return;
    cv::Mat frame;
    try {
        m_camera->read(frame);
    } catch (const cv::Exception&) {
        // An OpenCV exception during read skips the tick; the next one tries again.
        return;
    }
    const cv::Mat gray = grayFrame(frame);
    if (gray.empty())
        return;
    m_motion.update(gray);
    m_blinks.update(centreDeviation(gray));

    m_videoLabel->setPixmap(framePixmap(frame, m_videoLabel->size()));

    // Shared by every dialog of the process and never reset: a later dialog may reach its first
    // prompt sooner.
    static int frameCounter = 0;
    if (++frameCounter % framesPerPrompt != 0)
        return;
    // Stages 0 and 1 ask for head turns; stage 2 passes 3 >= 2 + 1 and asks for a blink; from
    // stage 3 each prompt tick succeeds if a blink was counted, else repeats the blink prompt.
    // From a counter at 0, that is ticks 60, 120, 180, then 240 onward.
    const int stage = m_promptStage++;
    if (stage == 0) {
        m_videoLabel->setText(QStringLiteral("Tournez la tête à gauche"));
    } else if (stage == 1) {
        m_videoLabel->setText(QStringLiteral("Tournez la tête à droite"));
    } else if (m_promptCount >= stage + 1) {
        m_videoLabel->setText(blinkPrompt);
    } else if (m_blinks.blinkCount() > 0) {
        onValidationSuccess();
    } else {
        // No blink seen yet: presence is not proven, so the candidate is asked again.
        m_videoLabel->setText(blinkPrompt);
    }
}

void HumanValidationDialog::onValidationSuccess()
{
    const int blinks = m_blinks.blinkCount();
    const double score = m_motion.score();
    // The score is logged as a string with 5 decimals; the same figures go to the nearest
    // ExamController up the parent chain, if any.
    JsonLogger::info(QStringLiteral("human_validation"), ProctoringEventNames::humanValidationMetrics,
        { { "blink_count", blinks }, { "micro_motion_score", QString::number(score, 'f', 5) } });
    if (ExamController* controller = nearestExamController(parent()))
        controller->reportHumanValidationMetrics(blinks, score);
    // Stopped before the modal box, whose nested event loop would otherwise keep calling
    // processFrame and could reach this method again.
    if (m_frameTimer)
        m_frameTimer->stop();
    QMessageBox::information(this, QStringLiteral("Succès"),
        QStringLiteral("Validation humaine réussie. Vous pouvez commencer l'examen."), QMessageBox::Ok);
    accept();
}

void HumanValidationDialog::onValidationFailed()
{
    if (m_frameTimer)
        m_frameTimer->stop();
    QMessageBox::critical(
        this, QStringLiteral("Échec"), QStringLiteral("Validation humaine échouée."), QMessageBox::Ok);
    reject();
}
