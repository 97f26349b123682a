#pragma once

#include "ExamController.h"
#include "ExamViewRules.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class HumanValidationPage;
class MediaPlayerBackend;
class NetworkManager;
class QAbstractButton;
class QButtonGroup;
class QFrame;
class QImage;
class QKeyEvent;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
class QGridLayout;

// The exam screen: presence check, preparation checks, the timed questions, the review, the finish
// dialogs and the closing screen. It owns the attempt's controller, forwards the candidate's actions
// to it and turns the controller's signals into pages, dialogs and labels.
class ExamView : public QWidget
{
    Q_OBJECT

public:
    explicit ExamView(QWidget* parent = nullptr);
    ~ExamView() override;

    void setNetworkManager(NetworkManager* client);
    void setExamTitle(const QString& title);
    void startExam(const QString& qcmId);
    void prepareExam(const QString& qcmId);

    void displayQuestions(const QJsonArray& questions);
    void displayQuestion(int index);
    void displayQuestionMedia(const QJsonObject& question);
    void displaySecurityChecks(const QList<ExamController::SecurityCheck>& checks);
    void showReview();
    void updateReviewSummary();
    void showQuestionPage();
    void showFinishedScreen();

    bool isQuestionAnswered(int index) const;
    int answeredCount() const;

signals:
    void examFinished();
    void fullscreenModeRequested(bool enable);
    void examCancelled();
    // An ended attempt with no results to show: its answers wait on this computer, were refused, or
    // had nowhere to go (demo mode).
    void backToDashboardRequested();

public slots:
    void onStartExamClicked();
    void onRefreshChecksClicked();
    void onNextQuestionClicked();
    void onPreviousQuestionClicked();
    void onFinishExamClicked();
    void onOptionSelected(int optionIndex);
    void updateTimerDisplay(int remainingSeconds);
    void onTimeExpired();
    void onInfractionWarning(int count, int remaining);
    void onExamTerminatedForInfractions(int count, const QString& lastReason);
    void onPhotoTaken(const QImage& photo);
    void onBackClicked();
    void onFocusLossCountUpdated(int);
    void onTimeLimitChanged(int seconds);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    Q_DISABLE_COPY(ExamView)

    void buildPreparationPage();
    void buildExamPage();
    QWidget* buildQuestionCard(QWidget* column);
    QWidget* buildReviewCard(QWidget* column);
    void buildFinishedPage();
    void connectController();

    void clearOptions();
    void placeOptionsInTabOrder();
    void focusCurrentOption();
    void addOptionRow(int question, int option, const QString& text, bool multiple, int value);
    void onMultipleToggled(int question, int option, bool ticked);
    void showDroppedAnswer(int question);
    void fadeOutPhotoNotice();

    void resetMedia();
    bool makeMediaPlayer();
    void onMediaPlayClicked();
    void onImageReplyFinished(QNetworkReply* reply);

    void onReturnToQuestions();
    void onAttemptEnded(const AttemptEnding& ending);
    void onAnswersSubmitted(bool success, const QString& message);
    // Fills the closing screen from where the attempt's answers stand, without changing the page.
    void drawFinishedScreen();
    ExamViewRules::FinishedKind finishedKind() const;
    // Whether the controller's attempt began: the presence page's outcomes then belong to a
    // rechallenge or to nothing, never to a start.
    bool attemptBegun() const;
    void resetTimerDisplay();
    void onResendClicked();
    void onDashboardClicked();
    void countdownTick();
    void emitExamFinished();

    void onPresencePassed();
    void onPresenceFailed();
    void onRechallengeRequired();
    void onExamStartPending();
    void onExamStartFailed(const QString& error);
    void onExamStarted();

    // Runs a modal confirmation; the callback receives the answer before the dialog goes.
    void runDialog(const ExamViewRules::DialogText& text, const std::function<void(bool)>& callback = {});

    ExamController* controller = nullptr;
    QWidget* preparationPage = nullptr;
    QLabel* preparationTitle = nullptr;
    QLabel* preparationSubtitle = nullptr;
    QVBoxLayout* checksLayout = nullptr;
    QPushButton* startButton = nullptr;
    QPushButton* recheckButton = nullptr;
    QPushButton* backButton = nullptr;
    QWidget* examPage = nullptr;
    QLabel* examTitleLabel = nullptr;
    QLabel* questionCounterLabel = nullptr;
    QLabel* questionTextLabel = nullptr;
    QWidget* optionsContainer = nullptr;
    QLabel* answerModeLabel = nullptr;
    QButtonGroup* optionGroup = nullptr;
    QVBoxLayout* optionsLayout = nullptr;
    QFrame* mediaFrame = nullptr;
    QVBoxLayout* mediaLayout = nullptr;
    QLabel* mediaImageLabel = nullptr;
    QPushButton* mediaPlayButton = nullptr;
    // Made by the multimedia module when a question first shows a clip, and kept for the next
    // ones; the video widget is the player's, laid out in the media frame.
    std::unique_ptr<MediaPlayerBackend> mediaPlayer;
    QWidget* videoWidget = nullptr;
    QNetworkAccessManager* mediaNetwork = nullptr;
    QNetworkReply* pendingMediaReply = nullptr;
    // The question whose media is attached now (empty when none is).
    QJsonObject attachedMediaQuestion;
    QList<QAbstractButton*> optionButtons;
    QList<bool> multipleChoice;
    QPushButton* previousButton = nullptr;
    QPushButton* nextButton = nullptr;
    QPushButton* finishButton = nullptr;
    QProgressBar* questionProgress = nullptr;
    QPushButton* reviewButton = nullptr;
    QFrame* footer = nullptr;
    QStackedWidget* contentStack = nullptr;
    QScrollArea* questionScroll = nullptr;
    QScrollArea* reviewScroll = nullptr;
    QLabel* reviewTitleLabel = nullptr;
    QLabel* reviewSummaryLabel = nullptr;
    QFrame* reviewCallout = nullptr;
    QLabel* reviewCalloutLabel = nullptr;
    QGridLayout* reviewGrid = nullptr;
    int reviewReturnIndex = 0;
    QLabel* timerLabel = nullptr;
    QProgressBar* timeBar = nullptr;
    int timeLimitSeconds = 0;
    QLabel* photoNotice = nullptr;
    QTimer* photoNoticeTimer = nullptr;
    QWidget* finishedPage = nullptr;
    QLabel* finishedIcon = nullptr;
    QLabel* finishedTitleLabel = nullptr;
    QLabel* finishedMessageLabel = nullptr;
    QLabel* finishedReasonLabel = nullptr;
    QLabel* countdownLabel = nullptr;
    QTimer* countdownTimer = nullptr;
    int countdownSeconds = 10;
    QPushButton* closeButton = nullptr;
    QPushButton* resendButton = nullptr;
    QPushButton* dashboardButton = nullptr;
    QStackedWidget* pages = nullptr;
    QJsonArray questions;
    QList<int> answers;
    bool disclaimerAccepted = false;
    bool presenceValidated = false;
    HumanValidationPage* presencePage = nullptr;
    bool rechallengeActive = false;
    // The attempt's closing screen was left (to the results or the dashboard): a late result after
    // that must not move the window a second time.
    bool finishedEmitted = false;
};

// Makes a changed dynamic property take effect.
void repolish(QWidget* widget);
