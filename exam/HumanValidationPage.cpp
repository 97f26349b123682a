#include "HumanValidationPage.h"
#include "JsonLogger.h"
#include "PresenceCascades.h"
#include "PresenceDetection.h"
#include "PresenceDetector.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <opencv2/videoio.hpp>

namespace {

constexpr int frameIntervalMs = 50;
constexpr int hintDelayMs = 20000;
constexpr int openRetries = 5;
constexpr unsigned long openRetryWaitMs = 200;
// cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), spelt out: the program does not link video I/O.
constexpr double mjpegFourcc = 'M' | ('J' << 8) | ('P' << 16) | ('G' << 24);

const QString securityComponent = QStringLiteral("security");

} // namespace

HumanValidationPage::HumanValidationPage(QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(32, 32, 32, 32);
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
    if (m_camera)
        return;
    m_blink.reset();
    m_motion.reset();
    m_continueButton->setEnabled(false);
    // No button holds the focus while the check waits for a blink: a key still pressed from the
    // step before must not land on "Annuler" and cancel the start.
    setFocus(Qt::OtherFocusReason);

    bool moduleMissing = false;
    if (!openCamera(&moduleMissing)) {
        failStart(QStringLiteral("Impossible d'accéder à la webcam."),
            moduleMissing ? videoCaptureModuleMessage()
                          : QStringLiteral("Impossible d'accéder à la webcam. L'examen ne peut pas démarrer sans "
                                           "vérification anti-bot."));
        return;
    }
    if (!loadCascades()) {
        failStart(QStringLiteral("Impossible de lancer la détection de présence."), presenceDetectionModuleMessage());
        return;
    }

    m_frameTimer = new QTimer(this);
    connect(m_frameTimer, &QTimer::timeout, this, &HumanValidationPage::processFrame);
    m_frameTimer->start(frameIntervalMs);

    setStatusText(QStringLiteral("Regardez la caméra et clignez des yeux."));

    m_hintTimer = new QTimer(this);
    m_hintTimer->setSingleShot(true);
    connect(m_hintTimer, &QTimer::timeout, this, &HumanValidationPage::onHintTimeout);
    m_hintTimer->start(hintDelayMs);
}

bool HumanValidationPage::openCamera(bool* moduleMissing)
{
    m_camera = m_captureFactory ? m_captureFactory() : makeCameraCapture(moduleMissing);
    if (!m_camera)
        return false;
    bool opened = openCaptureDevice(*m_camera);
    // Right after another program let go of it, a webcam often needs a moment before it opens.
    for (int retry = 0; !opened && retry < openRetries; ++retry) {
        QThread::msleep(openRetryWaitMs);
        opened = openCaptureDevice(*m_camera);
    }
    if (opened) {
        try {
            m_camera->set(cv::CAP_PROP_FOURCC, mjpegFourcc);
            m_camera->set(cv::CAP_PROP_FRAME_WIDTH, 640);
            m_camera->set(cv::CAP_PROP_FRAME_HEIGHT, 480);
        } catch (const cv::Exception&) {
            // Requests only: the check works with whatever frames the device delivers.
        }
    }
    return opened;
}

void HumanValidationPage::failStart(const QString& viewText, const QString& message)
{
    m_cameraView->setText(viewText);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Erreur"), message, QMessageBox::Ok, this);
    box.exec();
    releaseCapture(m_camera);
    emit validationFailed();
}

bool HumanValidationPage::loadCascades()
{
    if (!m_detector) {
        m_detector = makePresenceDetector();
        if (!m_detector)
            return false;
    }
    const QString dir = PresenceCascades::load(
        *m_detector, PresenceCascades::searchDirectories(QCoreApplication::applicationDirPath()));
    if (dir.isEmpty())
        JsonLogger::warn(securityComponent, QStringLiteral("haar_cascades_unavailable"));
    else
        JsonLogger::info(securityComponent, QStringLiteral("haar_cascades_loaded"), { { "dir", dir } });
    return true;
}

void HumanValidationPage::stop()
{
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
    // A stopped check cannot be confirmed: a second click would start a second exam session.
    m_continueButton->setEnabled(false);
    m_cameraView->clear();
}

void HumanValidationPage::processFrame()
{
    if (!m_camera)
        return;
    cv::Mat frame;
    try {
        if (!m_camera->isOpened())
            return;
        m_camera->read(frame);
    } catch (const cv::Exception&) {
        return;
    }
    const cv::Mat gray = grayFrame(frame);
    if (gray.empty())
        return;

    m_motion.update(gray);
    m_blink.update(m_detector && m_detector->eyesSeen(gray));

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
    if (!pixmap.isNull())
        m_cameraView->setPixmap(pixmap);
}

void HumanValidationPage::onContinueClicked()
{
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
    if (!m_continueButton->isEnabled()) {
        setStatusText(QStringLiteral("Détection impossible — vérifiez l'éclairage, placez votre visage bien en face de "
                                     "la caméra, puis clignez des yeux."));
    }
}
