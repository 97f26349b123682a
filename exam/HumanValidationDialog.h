#pragma once

#include "BrightnessBlinkCounter.h"
#include "PresenceCapture.h"
#include "PresenceFrame.h"

#include <QDialog>

class ExamController;
class QLabel;
class QTimer;

// A modal form of the presence check with a simpler rule than the page: three timed prompts (turn
// the head left, then right, then blink) while brightness drops in the centre of the picture count
// as blinks. It ends with success only once a blink was seen, and reports the figures to the exam
// controller above it, if any. Nothing in the client opens it; it is made through the meta-object
// system.
class HumanValidationDialog : public QDialog
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit HumanValidationDialog(QWidget* parent = nullptr);
    // Frames from the given capture instead of the webcam.
    HumanValidationDialog(CaptureFactory captureFactory, QWidget* parent);
    ~HumanValidationDialog() override;

    void setStatusText(const QString& text);

    int blinkCount() const;
    double microMotionScore() const;

public slots:
    void processFrame();
    void onValidationSuccess();
    void onValidationFailed();

private:
    Q_DISABLE_COPY(HumanValidationDialog)

    void build(const CaptureFactory& captureFactory);
    void stopCapture();

    std::unique_ptr<cv::VideoCapture> m_camera;
    QLabel* m_videoLabel = nullptr;
    QTimer* m_frameTimer = nullptr;
    int m_promptStage = 0;
    int m_promptCount = 3;
    BrightnessBlinkCounter m_blinks;
    MicroMotion m_motion;
};

// The nearest ExamController among the ancestors of start (start included), or null.
ExamController* nearestExamController(QObject* start);
