#pragma once

#include "NetworkManager.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMainWindow>
#include <QString>

class ConfigManager;
class ExamController;
class ExamResultsView;
class ExamView;
class FullscreenEnforcer;
class HistoryView;
class FlowLayout;
class QAction;
class QCloseEvent;
class QFrame;
class QLabel;
class QNetworkAccessManager;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QcmCardWidget;

// The program's only main window. It runs the version gate, then the sign-in loop, and only after
// a successful sign-in shows itself with the dashboard.
class AppWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit AppWindow(QWidget* parent = nullptr);

    void startVersionGate();
    void onAppVersionChecked(
        NetworkManager::VersionVerdict verdict, const QString& message, const QString& downloadUrl);
    void showLoginDialog();

public slots:
    void onLoginSuccess(const QString& token);
    void onLoginError(const QString& message);
    void onAssignedQcmsReady(const QJsonArray& qcms);
    void onQcmDataReady(const QJsonObject& data);
    void onUserInfoReady(const QJsonObject& user);
    // By value: the card that asked may be deleted while the dialogs below are open.
    void onStartQcm(QString qcmId, QString title);
    void onLogout();
    void onExamFinished();
    void onBackToDashboard();
    void onFullscreenModeRequested(bool on);
    void onShowHistory();
    void onExamCancelled();
    void onAssignedQcmsFailed(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    Q_DISABLE_COPY(AppWindow)

    void reloadConfiguration();
    void setupPages();
    void buildDashboardPage();
    QFrame* makeStateCard(const QString& title, const QString& body, const QString& actionText);
    void clearCards();
    void populateQcmCards(const QJsonArray& qcms);
    QcmCardWidget* makeQcmCard(const QJsonObject& qcm);
    void showLoadError(const QString& message);
    void startQcmLoad(const QString& loadingText);
    void refreshQcms();
    void loadAvatar();
    // The exam view's controller, looked up each time: the window keeps no pointer to it.
    ExamController* examController() const;
    bool examRunning() const;
    void startConfirmedExam(const QString& qcmId, const QString& displayTitle);
    void onShortcutAttempt(const QString& combination);
    void onScreenshotAttempt(const QString& method);
    void onEscapeDuringExam();
    void showSubmissionError(const QString& message);

    bool versionGateHandled = false;
    NetworkManager* networkManager = nullptr;
    ConfigManager* configManager = nullptr;
    QString email;
    QString userName;
    QStackedWidget* pages = nullptr;
    QWidget* dashboardPage = nullptr;
    QScrollArea* scrollArea = nullptr;
    QWidget* scrollContent = nullptr;
    FlowLayout* cardsLayout = nullptr;
    QLabel* nameLabel = nullptr;
    QLabel* avatarLabel = nullptr;
    QLabel* emailLabel = nullptr;
    QString lastLoginError;
    QLabel* countPill = nullptr;
    QString avatarUrl;
    QNetworkAccessManager* avatarNetwork = nullptr;
    QLabel* statusLabel = nullptr;
    QJsonArray completedHistory;
    int escapeCount = 0;
    bool fullscreenActive = false;
    QAction* reloadAction = nullptr;
    QTimer* loadTimer = nullptr;
    ExamView* examView = nullptr;
    ExamResultsView* resultsView = nullptr;
    HistoryView* historyView = nullptr;
    FullscreenEnforcer* fullscreenEnforcer = nullptr;
    bool submissionErrorConnected = false;
    // From a card's start until its confirmation is answered: a second start queued meanwhile
    // (a second card, or the same one clicked twice) would stack its own dialogs.
    bool startDialogsOpen = false;
};
