/*
 * Runs the presence check as a page of a larger window. start opens the capture on a worker,
 * retrying a few times, then loadDetector loads the presence detector on a worker from the first
 * frame, and beginCheck starts the frame and hint timers. Each frame feeds the motion score and
 * the blink counter from the detector's eye test; the first blink enables Continuer. Continuer and
 * Annuler go through stop, which cancels whatever is pending and releases the camera, before
 * validationPassed or validationFailed; any start failure shows a box and emits validationFailed.
 */
#include "HumanValidationPage.h"
#include "PresenceCascades.h"
#include "PresenceDetector.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

#include <opencv2/videoio.hpp>

namespace {

constexpr int frameIntervalMs = 50;
constexpr int hintDelayMs = 20000;
// One try plus up to 5 retries, 200 ms apart, before the start fails.
constexpr int openRetries = 5;
constexpr int openRetryWaitMs = 200;

const QString cameraFailureMessage
    = QStringLiteral("Impossible d'accéder à la webcam. L'examen ne peut pas démarrer sans vérification anti-bot.");

} // namespace

HumanValidationPage::HumanValidationPage(QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(32, 32, 32, 32);
    // Stretches of 1 above and 2 below put a third of the spare height over the content and two
    // thirds under it.
    outer->addStretch(1);
    auto* row = new QHBoxLayout();
    outer->addLayout(row);
    outer->addStretch(2);

    auto* content = new QWidget(this);
    content->setMaximumWidth(640);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addStretch(1);
    row->addWidget(content, 100);
    row->addStretch(1);

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* title = new QLabel(QStringLiteral("Vérification de présence"), content);
    title->setAlignment(Qt::AlignCenter);
    title->setProperty("role", QStringLiteral("h1"));
    column->addWidget(title);

    m_statusLabel = new QLabel(QStringLiteral("Placez-vous face à la webcam et suivez les instructions."), content);
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_statusLabel->setWordWrap(true);
    m_statusLabel->setProperty("role", QStringLiteral("muted"));
    column->addWidget(m_statusLabel);
    column->addSpacing(12);

    m_cameraView = new QLabel(QStringLiteral("Initialisation de la webcam…"), content);
    m_cameraView->setObjectName(QStringLiteral("CameraView"));
    m_cameraView->setAlignment(Qt::AlignCenter);
    m_cameraView->setFixedSize(480, 360);
    column->addWidget(m_cameraView, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch();
    // Return presses the focused button, as in a dialog; "Continuer" is the page's default.
    m_cancelButton = new QPushButton(QStringLiteral("Annuler"), content);
    m_cancelButton->setProperty("qsize", QStringLiteral("lg"));
    m_cancelButton->setAutoDefault(true);
    buttons->addWidget(m_cancelButton);
    m_continueButton = new QPushButton(QStringLiteral("Continuer"), content);
    m_continueButton->setEnabled(false);
    m_continueButton->setAutoDefault(true);
    m_continueButton->setDefault(true);
    m_continueButton->setProperty("qstyle", QStringLiteral("primary"));
    m_continueButton->setProperty("qsize", QStringLiteral("lg"));
    m_continueButton->setMinimumWidth(140);
    buttons->addWidget(m_continueButton);
    buttons->addStretch();
    column->addLayout(buttons);

    connect(m_continueButton, &QPushButton::clicked, this, &HumanValidationPage::onContinueClicked);
    connect(m_cancelButton, &QPushButton::clicked, this, &HumanValidationPage::onCancelClicked);
}

HumanValidationPage::~HumanValidationPage()
{
    stop();
}

void HumanValidationPage::setCaptureFactory(CaptureFactory factory)
{
    m_captureFactory = std::move(factory);
}

int HumanValidationPage::blinkCount() const
{
    return m_blink.blinkCount();
}

double HumanValidationPage::microMotionScore() const
{
    return m_motion.score();
}

void HumanValidationPage::setStatusText(const QString& text)
{
    m_statusLabel->setText(text);
}

void HumanValidationPage::start()
{
    // A check that holds a camera, is opening one or is loading the detector is left alone, so a
    // second start cannot open a second device; during a retry wait, a capture held in m_camera
    // keeps this guard shut.
    if (m_camera || m_opening || m_detectorLoading)
        return;
    m_blink.reset();
    m_motion.reset();
    m_continueButton->setEnabled(false);
    // No button holds the focus while the check waits for a blink: a key still pressed from the
    // step before must not land on "Annuler" and cancel the start.
    setFocus(Qt::OtherFocusReason);

    m_openTries = 0;
    if (!m_captureFactory) {
        // The webcam's capture is made by the video-capture module, which the first check of a run
        // loads: on the worker, with the first try.
        tryOpening(openCameraCaptureInBackground());
        return;
    }
    // The factory runs here on the GUI thread; only the opening goes to the worker.
    std::unique_ptr<cv::VideoCapture> capture = m_captureFactory();
    if (!capture) {
        failStart(QStringLiteral("Impossible d'accéder à la webcam."), cameraFailureMessage);
        return;
    }
    tryOpening(openCaptureDeviceInBackground(std::move(capture)));
}

void HumanValidationPage::tryOpening(QFuture<CaptureOpening> opening)
{
    ++m_openTries;
    m_opening = new QFutureWatcher<CaptureOpening>(this);
    // Connected before setFuture so a future that has already finished still reports to this page.
    connect(m_opening, &QFutureWatcherBase::finished, this, &HumanValidationPage::onOpeningFinished);
    m_opening->setFuture(opening);
}

void HumanValidationPage::onOpeningFinished()
{
    // Clearing m_opening first tells start and stop that nothing is opening; the watcher is
    // deleted later since its finished signal is still being delivered.
    QFutureWatcher<CaptureOpening>* watcher = std::exchange(m_opening, nullptr);
    CaptureOpening opening = watcher->future().takeResult();
    watcher->deleteLater();
    // Kept even when not opened, so retryOpening can hand the same capture back to the worker.
    m_camera = std::move(opening.capture);
    // The frame read while opening feeds the detector loading and is then the first frame
    // processed.
    m_firstFrame = opening.firstFrame;
    if (opening.moduleLoading) {
        recordVideoCaptureModuleLoading(*opening.moduleLoading);
        if (!m_camera) {
            // With a module-loading record but no capture, a record with an entry points at the
            // camera, one without at the module.
            failStart(QStringLiteral("Impossible d'accéder à la webcam."),
                opening.moduleLoading->entry ? cameraFailureMessage : videoCaptureModuleMessage());
            return;
        }
    }
    if (opening.opened) {
        loadDetector();
        return;
    }
    // m_openTries counts this failed try: tries 1 to 5 each get another 200 ms later, and a sixth
    // failure ends the start.
    if (m_openTries <= openRetries) {
        // Right after another program let go of it, a webcam often needs a moment before it opens.
        m_retryTimer = new QTimer(this);
        m_retryTimer->setSingleShot(true);
        connect(m_retryTimer, &QTimer::timeout, this, &HumanValidationPage::retryOpening);
        m_retryTimer->start(openRetryWaitMs);
        return;
    }
    failStart(QStringLiteral("Impossible d'accéder à la webcam."), cameraFailureMessage);
}

void HumanValidationPage::retryOpening()
{
    // The timer that just fired is deleted later, from the event loop.
    std::exchange(m_retryTimer, nullptr)->deleteLater();
    tryOpening(openCaptureDeviceInBackground(std::move(m_camera)));
}

void HumanValidationPage::loadDetector()
{
    // The folders are asked here: the application object is the GUI thread's.
    m_detectorLoading = new QFutureWatcher<PresenceDetectorLoading>(this);
    connect(m_detectorLoading, &QFutureWatcherBase::finished, this, &HumanValidationPage::onDetectorLoaded);
    m_detectorLoading->setFuture(loadPresenceDetectorInBackground(
        PresenceCascades::searchDirectories(QCoreApplication::applicationDirPath()), grayFrame(m_firstFrame)));
}

void HumanValidationPage::onDetectorLoaded()
{
    QFutureWatcher<PresenceDetectorLoading>* watcher = std::exchange(m_detectorLoading, nullptr);
    const PresenceDetectorLoading loading = watcher->future().takeResult();
    watcher->deleteLater();
    recordPresenceDetectorLoading(loading);
    m_detector = loading.detector;
    // Without a detector no eyes can be seen, so the start fails rather than run a check that
    // could never enable Continuer.
    if (!m_detector) {
        failStart(QStringLiteral("Impossible de lancer la détection de présence."), presenceDetectionModuleMessage());
        return;
    }
    beginCheck();
}

void HumanValidationPage::beginCheck()
{
    m_frameTimer = new QTimer(this);
    connect(m_frameTimer, &QTimer::timeout, this, &HumanValidationPage::processFrame);
    m_frameTimer->start(frameIntervalMs);

    setStatusText(QStringLiteral("Regardez la caméra et clignez des yeux."));

    m_hintTimer = new QTimer(this);
    m_hintTimer->setSingleShot(true);
    connect(m_hintTimer, &QTimer::timeout, this, &HumanValidationPage::onHintTimeout);
    m_hintTimer->start(hintDelayMs);
}

void HumanValidationPage::failStart(const QString& viewText, const QString& message)
{
    m_cameraView->setText(viewText);
    // The box runs its own event loop; the capture and first frame are let go only after it
    // closes, just before the failure signal.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Erreur"), message, QMessageBox::Ok, this);
    box.exec();
    releaseCapture(m_camera);
    m_firstFrame.release();
    emit validationFailed();
}

void HumanValidationPage::stop()
{
    // A try still running on the worker finishes there unheard: its capture, and the device if it
    // opened, go with its result. A loading of the detector finishes unheard too; what it loaded
    // is kept for the next check.
    if (m_opening) {
        // Disconnecting keeps a late finished from reaching onOpeningFinished or onDetectorLoaded.
        m_opening->disconnect(this);
        std::exchange(m_opening, nullptr)->deleteLater();
    }
    if (m_detectorLoading) {
        m_detectorLoading->disconnect(this);
        std::exchange(m_detectorLoading, nullptr)->deleteLater();
    }
    if (m_retryTimer) {
        m_retryTimer->stop();
        std::exchange(m_retryTimer, nullptr)->deleteLater();
    }
    if (m_hintTimer) {
        m_hintTimer->stop();
        m_hintTimer->deleteLater();
        m_hintTimer = nullptr;
    }
    if (m_frameTimer) {
        m_frameTimer->stop();
        m_frameTimer->deleteLater();
        m_frameTimer = nullptr;
    }
    releaseCapture(m_camera);
    m_firstFrame.release();
    // A stopped check cannot be confirmed: a second click would start a second exam session.
    m_continueButton->setEnabled(false);
    // Clearing the view removes the last frame, so a later start begins on an empty view.
    m_cameraView->clear();
}

void HumanValidationPage::processFrame()
{
    if (!m_camera)
        return;
    // The frame read during opening is used once, on the first tick, instead of a fresh read.
    cv::Mat frame = std::exchange(m_firstFrame, cv::Mat());
    try {
        // isOpened and read are both inside the try: an OpenCV exception from either skips the
        // tick.
        if (!m_camera->isOpened())
            return;
        if (frame.empty())
            m_camera->read(frame);
    } catch (const cv::Exception&) {
        return;
    }
    const cv::Mat gray = grayFrame(frame);
    if (gray.empty())
        return;

    m_motion.update(gray);
    // The blink counter gets one yes or no per tick: eyes found by the detector on the grey image.
    m_blink.update(m_detector && m_detector->eyesSeen(gray));

    // Runs once, as the enabled button fails this test afterwards. Focus moves to Continuer so
    // Return confirms, and the hint timer stops so its text cannot replace this one.
    if (!m_continueButton->isEnabled() && m_blink.blinkCount() > 0) {
        m_continueButton->setEnabled(true);
        m_continueButton->setFocus(Qt::OtherFocusReason);
        setStatusText(QStringLiteral("Clignement détecté — vous pouvez continuer."));
        if (m_hintTimer)
            m_hintTimer->stop();
    }
    showFrame(frame);
}

void HumanValidationPage::showFrame(const cv::Mat& frame)
{
    const QPixmap pixmap = framePixmap(frame, m_cameraView->size());
    // A null pixmap leaves the view as it was.
    if (!pixmap.isNull())
        m_cameraView->setPixmap(pixmap);
}

void HumanValidationPage::onContinueClicked()
{
    // stop releases the camera and disables Continuer before the signal's receivers run.
    stop();
    emit validationPassed();
}

void HumanValidationPage::onCancelClicked()
{
    stop();
    emit validationFailed();
}

void HumanValidationPage::onHintTimeout()
{
    // Once a blink is counted the success text stays.
    if (!m_continueButton->isEnabled()) {
        setStatusText(QStringLiteral("Détection impossible — vérifiez l'éclairage, placez votre visage bien en face de "
                                     "la caméra, puis clignez des yeux."));
    }
}
