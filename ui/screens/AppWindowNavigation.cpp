#include "AppWindow.h"

#include "ConfirmDialog.h"
#include "ExamDisclaimerDialog.h"
#include "JsonLogger.h"
#include "ToastManager.h"

#include <QCoreApplication>
#include <QMenuBar>
#include <QStackedWidget>

namespace {
const QString kUi = QStringLiteral("ui");
} // namespace

void AppWindow::setupPages()
{
    pages = new QStackedWidget(this);
    setCentralWidget(pages);
    dashboardPage = new QWidget;
    buildDashboardPage();
    pages->addWidget(dashboardPage);
    pages->setCurrentWidget(dashboardPage);
}

void AppWindow::onStartQcm(QString qcmId, QString title)
{
    JsonLogger::debug(kUi, QStringLiteral("startQcmClicked"),
        { { QStringLiteral("qcmId"), qcmId }, { QStringLiteral("isEmpty"), qcmId.isEmpty() },
            { QStringLiteral("length"), qcmId.length() } });
    ExamDisclaimerDialog disclaimer(this);
    if (disclaimer.exec() != QDialog::Accepted || !disclaimer.isAccepted()) {
        JsonLogger::info(kUi, QStringLiteral("disclaimerDeclined"), { { QStringLiteral("qcmId"), qcmId } });
        return;
    }
    Q_UNUSED(title)
    ToastManager::Options options;
    options.durationMs = 4000;
    options.variant = QStringLiteral("info");
    ToastManager::instance()->show(tr("L'écran d'examen n'est pas encore disponible."), options);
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

void AppWindow::onExamFinished()
{
    // The results page does not exist yet: nothing can finish an exam.
}

void AppWindow::onBackToDashboard()
{
    JsonLogger::info(kUi, QStringLiteral("returnToDashboardRefreshQcms"));
    if (pages && dashboardPage)
        pages->setCurrentWidget(dashboardPage);
    startQcmLoad(tr("Chargement des QCM..."));
    JsonLogger::info(kUi, QStringLiteral("returnToDashboard"));
}

void AppWindow::onFullscreenModeRequested(bool on)
{
    menuBar()->setEnabled(!on);
    if (on) {
        JsonLogger::debug(kUi, QStringLiteral("fullscreenEnableRequested"));
        if (!fullscreenActive) {
            fullscreenActive = true;
            JsonLogger::debug(kUi, QStringLiteral("fullscreenActivated"));
        }
        return;
    }
    JsonLogger::debug(kUi, QStringLiteral("fullscreenDisableRequested"));
    if (fullscreenActive) {
        fullscreenActive = false;
        JsonLogger::debug(kUi, QStringLiteral("windowedRestored"));
    }
}

void AppWindow::onShowHistory()
{
    // The history page does not exist yet; completedHistory is kept for it.
}

void AppWindow::onExamCancelled()
{
    JsonLogger::info(kUi, QStringLiteral("examCancelledFromPrep"));
    if (pages && dashboardPage)
        pages->setCurrentWidget(dashboardPage);
    if (networkManager)
        networkManager->fetchAssignedQcms();
    if (fullscreenActive || isFullScreen())
        onFullscreenModeRequested(false);
}
