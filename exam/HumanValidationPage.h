#pragma once

#include "BlinkStateMachine.h"
#include "PresenceCapture.h"
#include "PresenceDetection.h"
#include "PresenceFrame.h"

#include <QFutureWatcher>
#include <QString>
#include <QWidget>

#include <opencv2/core/mat.hpp>

#include <memory>

class QLabel;
class QPushButton;
class QTimer;

// The candidate proves to be a live person before the exam and at every rechallenge: the page
// opens the webcam, looks for a face and its eyes and counts blinks. The first blink lets the
// candidate continue. Everything runs on the GUI thread from a 50 ms tick, except what would stop
// the window from answering: the tries at opening the webcam and its first read and, on the first
// check of a run, the loading of the video-capture module, then, once a camera opened, of the
// presence-detection module and the cascades, which run on a worker.
class HumanValidationPage : public QWidget
{
    Q_OBJECT

public:
    explicit HumanValidationPage(QWidget* parent = nullptr);
    ~HumanValidationPage() override;

    void start();
    void stop();

    // Kept after a stop so the owner can read them once the check passed; the next start resets them.
    int blinkCount() const;
    double microMotionScore() const;

    void setStatusText(const QString& text);

    // Where the next start takes its frames from; the webcam unless replaced.
    void setCaptureFactory(CaptureFactory factory);

signals:
    void validationPassed();
    void validationFailed();

public slots:
    void processFrame();

private:
    Q_DISABLE_COPY(HumanValidationPage)

    void tryOpening(QFuture<CaptureOpening> opening);
    void onOpeningFinished();
    void retryOpening();
    void loadDetector();
    void onDetectorLoaded();
    void beginCheck();
    void failStart(const QString& viewText, const QString& message);
    void showFrame(const cv::Mat& frame);
    void onContinueClicked();
    void onCancelClicked();
    void onHintTimeout();

    CaptureFactory m_captureFactory;
    // The capture while the check runs, and between two tries at opening it; during a try it
    // belongs to the worker, and m_opening watches the try. The webcam's first try makes it there.
    std::unique_ptr<cv::VideoCapture> m_camera;
    // The frame the worker read when the device opened: the check's first frame.
    cv::Mat m_firstFrame;
    QFutureWatcher<CaptureOpening>* m_opening = nullptr;
    QTimer* m_retryTimer = nullptr;
    int m_openTries = 0;
    QLabel* m_cameraView = nullptr;
    QLabel* m_statusLabel = nullptr;
    QTimer* m_frameTimer = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_continueButton = nullptr;
    MicroMotion m_motion;
    // Watches the loading of the detector once the camera opened; the check begins when it ends.
    QFutureWatcher<PresenceDetectorLoading>* m_detectorLoading = nullptr;
    // The run's detector, shared by every page; without cascades when none could be parsed.
    std::shared_ptr<PresenceDetector> m_detector;
    BlinkStateMachine m_blink;
    QTimer* m_hintTimer = nullptr;
};
