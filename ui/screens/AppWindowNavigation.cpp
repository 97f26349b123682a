// The pages after sign-in and the moves between them: the start of an exam from a card, its end,
// its cancellation, logout, and the exam window's full-screen mode.
#include "AppWindow.h"

#include "ConfirmDialog.h"
#include "ExamController.h"
#include "ExamDisclaimerDialog.h"
#include "ExamNavigationRules.h"
#include "ExamResultsView.h"
#include "ExamView.h"
#include "FullscreenEnforcer.h"
#include "HistoryView.h"
#include "JsonLogger.h"
#include "ToastManager.h"

#include <QCoreApplication>
#include <QMenuBar>
#include <QStackedWidget>

namespace {
const QString kUi = QStringLiteral("ui");
} // namespace

// The controller is not stored: it is looked up each time as a child of the exam view, so this
// returns null before setupPages has built the view or when the view has no such child.
ExamController* AppWindow::examController() const
{
    return examView ? examView->findChild<ExamController*>() : nullptr;
}

// Every exam-only reaction in this file goes through this check or its inline form, so nothing
// reaches the controller between attempts.
bool AppWindow::examRunning() const
{
    const ExamController* controller = examController();
    return controller && controller->isRunning();
}

// Builds the post-sign-in stack in the order dashboard, exam, results, history. onLoginSuccess
// calls it after setting userName, which the history page receives here.
void AppWindow::setupPages()
{
    pages = new QStackedWidget(this);
    setCentralWidget(pages);
    dashboardPage = new QWidget;
    buildDashboardPage();
    examView = new ExamView(this);
    examView->setNetworkManager(networkManager);
    resultsView = new ExamResultsView(this);
    historyView = new HistoryView(this);
    historyView->setUser(userName, email);
    pages->addWidget(dashboardPage);
    pages->addWidget(examView);
    pages->addWidget(resultsView);
    pages->addWidget(historyView);

    // Every way back from the exam, results and history pages lands in onBackToDashboard, which
    // also reloads the QCM list. A cancellation goes to onExamCancelled instead.
    connect(examView, &ExamView::examFinished, this, &AppWindow::onExamFinished);
    connect(examView, &ExamView::fullscreenModeRequested, this, &AppWindow::onFullscreenModeRequested);
    connect(examView, &ExamView::examCancelled, this, &AppWindow::onExamCancelled);
    connect(examView, &ExamView::backToDashboardRequested, this, &AppWindow::onBackToDashboard);
    connect(resultsView, &ExamResultsView::backToDashboard, this, &AppWindow::onBackToDashboard);
    connect(historyView, &HistoryView::backToDashboard, this, &AppWindow::onBackToDashboard);
    pages->setCurrentWidget(dashboardPage);

    // The enforcer's exit and screenshot signals are forwarded to the controller only while an
    // exam runs.
    fullscreenEnforcer = new FullscreenEnforcer(this, this);
    connect(fullscreenEnforcer, &FullscreenEnforcer::exitAttempted, this, &AppWindow::onShortcutAttempt);
    connect(fullscreenEnforcer, &FullscreenEnforcer::screenshotAttempt, this, &AppWindow::onScreenshotAttempt);
    // The window is handed over only if the exam view already has a controller child at this
    // point.
    if (ExamController* controller = examController())
        controller->setExamWindow(this);
}

void AppWindow::onShortcutAttempt(const QString& combination)
{
    // Counted even with no exam running; this counter is shared with onEscapeDuringExam and reset
    // to zero by startConfirmedExam.
    ++escapeCount;
    if (ExamController* controller = examController(); controller && controller->isRunning())
        controller->onBlockedShortcut(combination);
}

void AppWindow::onScreenshotAttempt(const QString& method)
{
    if (ExamController* controller = examController(); controller && controller->isRunning())
        controller->onScreenshotAttempt(method);
}

void AppWindow::onStartQcm(QString qcmId, QString title)
{
    // The emptiness and length of the id are logged so that a card carrying no id shows up in the
    // log.
    JsonLogger::debug(kUi, QStringLiteral("startQcmClicked"),
        { { QStringLiteral("qcmId"), qcmId }, { QStringLiteral("isEmpty"), qcmId.isEmpty() },
            { QStringLiteral("length"), qcmId.length() } });
    // The flag stays set from the disclaimer until the confirm dialog answers. A second card click
    // during that time is ignored instead of stacking a second pair of dialogs.
    if (startDialogsOpen) {
        JsonLogger::info(kUi, QStringLiteral("startQcmIgnored"), { { QStringLiteral("qcmId"), qcmId } });
        return;
    }
    startDialogsOpen = true;
    ExamDisclaimerDialog disclaimer(this);
    // Both the dialog's exec result and its own acceptance state must agree before the start goes
    // on.
    if (disclaimer.exec() != QDialog::Accepted || !disclaimer.isAccepted()) {
        startDialogsOpen = false;
        JsonLogger::info(kUi, QStringLiteral("disclaimerDeclined"), { { QStringLiteral("qcmId"), qcmId } });
        return;
    }
    if (examView)
        examView->setProperty("disclaimerAccepted", true);
    // A card without a title shows its id instead; for example, id "42" with an empty title asks
    // to start exam 42.
    const QString displayTitle = title.isEmpty() ? qcmId : title;
    auto* confirm = new ConfirmDialog(tr("Démarrer l'examen"),
        tr("Voulez-vous commencer l'examen %1 ?\nUne fois commencé, vous ne pourrez plus revenir au tableau de bord "
           "jusqu'à la fin.")
            .arg(displayTitle),
        ConfirmDialog::Info, this);
    confirm->setConfirmText(tr("Commencer"));
    confirm->setCancelText(tr("Annuler"));
    // The id and title are captured by value because open() returns at once and this method ends
    // before the candidate answers. The flag is cleared on either answer.
    confirm->setCallback([this, qcmId, displayTitle](bool yes) {
        startDialogsOpen = false;
        if (yes)
            startConfirmedExam(qcmId, displayTitle);
    });
    confirm->open();
}

void AppWindow::startConfirmedExam(const QString& qcmId, const QString& displayTitle)
{
    if (!examView)
        return;
    // Each attempt starts clean: its own Escape count and no score of an earlier attempt.
    escapeCount = 0;
    if (resultsView)
        resultsView->clearResults();
    // UniqueConnection keeps one link however many attempts are started, so each result is
    // displayed once. onExamFinished makes the same connection with the same guard.
    if (ExamController* controller = examController()) {
        connect(controller, &ExamController::examResultsReceived, resultsView, &ExamResultsView::displayResults,
            Qt::UniqueConnection);
    }
    examView->setExamTitle(displayTitle);
    // Current before the start: a presence check that cannot begin (no video-capture module)
    // cancels inside startExam, and the dashboard it returns to must stay current.
    pages->setCurrentWidget(examView);
    examView->startExam(qcmId);
}

void AppWindow::onLogout()
{
    auto* dialog = new ConfirmDialog(
        tr("Déconnexion"), tr("Êtes-vous sûr de vouloir vous déconnecter ?"), ConfirmDialog::Danger, this);
    dialog->setConfirmText(tr("Oui"));
    dialog->setCancelText(tr("Non"));
    dialog->setCallback([](bool yes) {
        if (yes)
            QCoreApplication::quit();
    });
    dialog->open();
}

// The results link is made again here in case no attempt was started through startConfirmedExam.
// The submission-error slot is connected once, guarded by submissionErrorConnected.
void AppWindow::onExamFinished()
{
    if (ExamController* controller = examController()) {
        connect(controller, &ExamController::examResultsReceived, resultsView, &ExamResultsView::displayResults,
            Qt::UniqueConnection);
        if (!submissionErrorConnected) {
            submissionErrorConnected = true;
            connect(controller, &ExamController::examSubmissionFailed, this, &AppWindow::showSubmissionError);
        }
    }
    // The results page becomes current before any results arrive; it still shows the dash set by
    // clearResults until displayResults fills it.
    if (pages && resultsView)
        pages->setCurrentWidget(resultsView);
}

// There is no cancel button, and the callback ignores its answer, so closing the dialog in any way
// returns to the dashboard.
void AppWindow::showSubmissionError(const QString& message)
{
    auto* dialog = new ConfirmDialog(tr("Erreur"),
        tr("Erreur lors de la soumission: %1\nVeuillez contacter votre administrateur.").arg(message),
        ConfirmDialog::Danger, this);
    dialog->setConfirmText(tr("Ok"));
    dialog->setCancelHidden(true);
    dialog->setCallback([this](bool) { onBackToDashboard(); });
    dialog->open();
}

void AppWindow::onBackToDashboard()
{
    JsonLogger::info(kUi, QStringLiteral("returnToDashboardRefreshQcms"));
    if (pages && dashboardPage)
        pages->setCurrentWidget(dashboardPage);
    // Unlike onExamCancelled, this path reloads the list through startQcmLoad with a loading text.
    startQcmLoad(tr("Chargement des QCM..."));
    JsonLogger::info(kUi, QStringLiteral("returnToDashboard"));
}

void AppWindow::onFullscreenModeRequested(bool on)
{
    // The menu bar stays disabled for as long as full-screen mode is on.
    menuBar()->setEnabled(!on);
    if (on) {
        JsonLogger::debug(kUi, QStringLiteral("fullscreenEnableRequested"));
        // fullscreenActive makes repeated "on" requests enter full screen only once. The lockdown
        // is re-enabled on every such request.
        if (!fullscreenActive) {
            fullscreenActive = true;
            if (fullscreenEnforcer)
                fullscreenEnforcer->enterFullscreen();
            JsonLogger::debug(kUi, QStringLiteral("fullscreenActivated"));
        }
        if (fullscreenEnforcer)
            fullscreenEnforcer->enableLockdown();
        return;
    }
    JsonLogger::debug(kUi, QStringLiteral("fullscreenDisableRequested"));
    // The lockdown is lifted on every "off" request. Leaving full screen, and reporting that exit
    // to a running exam, happen only if full screen had been entered here.
    if (fullscreenEnforcer)
        fullscreenEnforcer->disableLockdown();
    if (fullscreenActive) {
        fullscreenActive = false;
        if (fullscreenEnforcer)
            fullscreenEnforcer->exitFullscreen();
        if (ExamController* controller = examController(); controller && controller->isRunning())
            controller->onFullscreenExit();
        JsonLogger::debug(kUi, QStringLiteral("windowedRestored"));
    }
}

void AppWindow::onShowHistory()
{
    if (!historyView)
        return;
    historyView->setHistory(completedHistory);
    pages->setCurrentWidget(historyView);
}

void AppWindow::onExamCancelled()
{
    JsonLogger::info(kUi, QStringLiteral("examCancelledFromPrep"));
    if (pages && dashboardPage)
        pages->setCurrentWidget(dashboardPage);
    if (networkManager)
        networkManager->fetchAssignedQcms();
    // isFullScreen covers a window made full screen by other means. In that case fullscreenActive
    // is false, so only the lockdown and menu bar are released and exitFullscreen is not called.
    if (fullscreenActive || isFullScreen())
        onFullscreenModeRequested(false);
}

void AppWindow::onEscapeDuringExam()
{
    ++escapeCount;
    JsonLogger::security(QStringLiteral("fullscreenEscapeKey"), { { QStringLiteral("count"), escapeCount } });
    // Each swallowed Escape re-enters full screen while full-screen mode is active.
    if (fullscreenActive && fullscreenEnforcer)
        fullscreenEnforcer->enterFullscreen();
    // Worked count: presses 1, 3 and 5 give info, warning and danger toasts; presses 2, 4 and 6
    // give none; from press 7 on, every press is reported as a full-screen exit. Unlike the
    // shortcut path, that report does not check isRunning.
    const ExamNavigationRules::EscapeToast toast = ExamNavigationRules::escapeToastFor(escapeCount);
    if (!toast.text.isEmpty()) {
        ToastManager::Options options;
        options.durationMs = toast.durationMs;
        options.variant = toast.variant;
        ToastManager::instance()->show(toast.text, options);
    }
    if (ExamNavigationRules::reportsFullscreenExit(escapeCount)) {
        if (ExamController* controller = examController())
            controller->onFullscreenExit();
    }
}
