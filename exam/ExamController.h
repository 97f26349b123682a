#pragma once

#include "ExamAttempt.h"
#include "ExamCamera.h"
#include "NetworkManager.h"
#include "PreparedExam.h"
#include "ProctoringClient.h"

#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class FocusWatcher;
class QTimer;

// Runs the exam attempts started from one exam view: preparation checks, questions and time
// limit, the session, the countdown, the answers, captures, the security policy, the submission
// and the attempt summary. One controller serves every attempt of the view's lifetime: the
// prepared exam and the attempt are two values replaced whole, and a reply is acted on only when
// it belongs to the current one.
class ExamController : public QObject
{
    Q_OBJECT

public:
    // One preparation check as the exam view draws it.
    struct SecurityCheck
    {
        enum Status { Pending = 0, Passed = 1, Failed = 2 };

        QString title;
        QString message;
        int status = Pending;
        QStringList apps;
        QString hint;
    };

    explicit ExamController(QObject* parent = nullptr);
    ~ExamController() override;

    void setNetworkManager(NetworkManager* client);

    void prepareExam(const QString& qcmId);
    // The candidate turned back before the attempt began: its pending start goes with the exam.
    void withdrawExam();
    void startExam();
    // The candidate finishes the attempt.
    void finishExam();

    int currentQuestionIndex() const { return m_attempt.currentQuestionIndex; }
    bool nextQuestion();
    bool previousQuestion();
    bool goToQuestion(int index);

    int answerAt(int index) const;
    void setAnswer(int index, int value);
    void storeAnswer(int index, int value);
    bool allQuestionsAnswered() const;
    void submitAnswers();
    // Sends the ended attempt's frozen answers once more, after a refusal or a failed save.
    bool resendAnswers();
    ExamAttempt::Submission submissionState() const { return m_attempt.submission; }
    const ExamAttempt& attempt() const { return m_attempt; }
    QString computeQuestionsHash() const;
    NetworkManager::SubmissionMeta buildSubmissionMeta() const;

    QList<ExamController::SecurityCheck> runSecurityChecks();
    QList<ExamController::SecurityCheck> buildSecurityChecks(const QStringList& runningProcesses);
    void scanForbiddenProcesses();

    void onRechallengePassed();
    void onRechallengeFailed();
    void reportHumanValidationMetrics(int blinkCount, double microMotionScore);

    bool isRunning() const { return m_attempt.running; }
    bool isFinished() const { return m_attempt.finished; }
    void setExamWindow(QWidget* window) { m_examWindow = window; }
    void onFullscreenExit();
    void onScreenshotAttempt(const QString& method);
    void onBlockedShortcut(const QString& combination);

    int remainingSeconds() const { return m_attempt.remainingSeconds; }
    void requestFullscreenExit();

    // Where every time window and time stamp reads "now" (ms since the Unix epoch).
    void setClock(std::function<qint64()> nowMs);
    // The photo camera to use instead of the default device; taken before an attempt begins.
    void setCamera(std::unique_ptr<ExamCamera> camera);
    // Where an attempt that begins without a camera looks for one (the default device unless set).
    void setCameraSource(std::function<ExamCamera::Found()> source);

signals:
    void examStartFailed(QString error);
    void examStartPending();
    void securityCheckCompleted(QList<ExamController::SecurityCheck> checks);
    void examPrepared(QJsonArray questions);
    void examStarted();
    void examFinished();
    void questionChanged(int index);
    void answersSubmitted(bool success, QString message);
    void timerTick(int remainingSeconds);
    void timeExpired();
    void photoTaken(QImage photo);
    void examResultsReceived(QJsonObject results);
    void examSubmissionFailed(QString error);
    void fullscreenModeRequested(bool enabled);
    void focusLossCountUpdated(int count);
    void timeLimitChanged(int seconds);
    void webcamInitializationFailed();
    void rechallengeRequired();
    void rechallengePassed();
    void rechallengeFailed();
    void infractionWarning(int count, int remaining);
    void examTerminatedForInfractions(int count, QString kind);
    // Every way an attempt ends comes out here, once, when it has ended: after its answers left
    // (or were kept) and before the notices of time and infractions.
    void attemptEnded(AttemptEnding ending);

public slots:
    void onQcmQuestionsReady(const QJsonArray& list);
    void onQcmSubmitted(bool success, const QJsonObject& result);
    void onKeyPressed(int key, const QString& text);
    void onExamSessionStarted(const QString& token, const QString& qcmId);
    void onExamSessionFailed(const QString& error);
    void setExamTimeLimit(int minutes);
    void enablePhotoSurveillance(bool enabled);
    void captureSurveillancePhoto();
    void setPhotoIntervalSeconds(int seconds);
    void updateTimer();
    void takePhoto();
    void onFocusLost(int count);
    void captureScreen();
    void onHeartbeatTick();
    void onRechallengeTick();

private slots:
    void onQcmQuestionsLoaded(const QString& qcmId, const QJsonArray& list);
    void onQcmQuestionsFailed(const QString& qcmId, const QString& error);

private:
    Q_DISABLE_COPY(ExamController)

    qint64 now() const;
    // The attempt of the prepared exam, before anything happened in it.
    ExamAttempt freshAttempt() const;
    void requestSession();
    // The start of the prepared exam is given up while its session is being opened.
    void noteWithdrawnSessionRequest();
    void closeWithdrawnSession(const QString& token, const QString& qcmId);
    void refuseStart(const QString& reason, const QString& message);
    void beginExam(const QString& sessionToken);
    void sendEvent(const QString& type, const QJsonObject& payload);
    void sendSubmission();
    // The one way an attempt ends: records, automatic submission, timers and camera off, then
    // attemptEnded with the reason.
    void endAttempt(const AttemptEnding& ending);
    // Whether the offline queue holds this attempt's answers.
    bool answersInOfflineQueue() const;

    QJsonArray demoQuestions() const;

    void onPolicyReady();

    void setupWebcam();
    void wirePhotoTimer(bool surveillance);
    void captureBaselinePhoto();
    void captureAnswerPhoto(int index);
    void escalateCapture(const QString& reason);
    void deescalateCapture();
    void startBurst(int frames);
    void onBurstTick();
    QJsonObject buildMediaMeta(const QString& kind);
    void onImageCaptured(int id, const QImage& image);
    void onCameraError(int code);
    void onCameraActiveChanged(bool active);
    void reportWebcamUnavailable(WebcamUnavailable why);
    bool cameraActive() const;

    void registerInfraction(const QString& kind, const QString& detail);
    void resumeCamera();

    QPointer<NetworkManager> m_networkManager;
    PreparedExam m_exam;
    ExamAttempt m_attempt;
    quint64 m_preparations = 0;
    // Session requests still out for starts given up since, by exam: the sessions their replies
    // open on the server are closed again.
    QHash<QString, int> m_withdrawnSessionRequests;

    QTimer* m_processScanTimer = nullptr;
    QTimer* m_countdownTimer = nullptr;
    QTimer* m_photoTimer = nullptr;
    bool m_photoSurveillanceEnabled = false;
    int m_photoIntervalSeconds = 60;
    QTimer* m_screenTimer = nullptr;
    int m_screenIntervalSeconds = 30;
    std::unique_ptr<ExamCamera> m_camera;
    bool m_cameraSetUp = false;
    std::function<ExamCamera::Found()> m_cameraSource;
    QTimer* m_deescalationTimer = nullptr;
    int m_baselinePhotoIntervalSeconds = 60;
    int m_escalatedPhotoIntervalSeconds = 10;
    int m_deescalationDelaySeconds = 300;
    QTimer* m_burstTimer = nullptr;
    int m_burstSpacingMs = 1000;
    QTimer* m_heartbeatTimer = nullptr;
    QTimer* m_rechallengeTimer = nullptr;
    FocusWatcher* m_focusWatcher = nullptr;
    ProctoringClient m_proctoringClient;
    QPointer<QWidget> m_examWindow;
    std::function<qint64()> m_clock;
};

Q_DECLARE_METATYPE(ExamController::SecurityCheck)
