/*
 * Sets up the main window's network and configuration services, its reload shortcut and Help menu,
 * and the event handling that protects a running exam. The constructor keeps the window hidden and
 * turns off quitting on last window close, then defers the version gate to the first event loop
 * pass. One application-wide event filter catches Escape and focus loss during an exam, and
 * closeEvent refuses to close while an exam runs.
 */
#include "AppWindow.h"

#include "AboutDialog.h"
#include "ConfigManager.h"
#include "ExamController.h"
#include "FullscreenEnforcer.h"
#include "JsonLogger.h"
#include "ToastManager.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QTimer>

namespace {
const QString kUi = QStringLiteral("ui");
// Thirty seconds between automatic configuration reloads.
constexpr int kConfigReloadIntervalMs = 30000;
} // namespace

AppWindow::AppWindow(QWidget* parent)
    : QMainWindow(parent)
    , networkManager(new NetworkManager(this))
    , configManager(new ConfigManager(this, QStringLiteral("config.ini")))
{
    setWindowTitle(tr("Pellix - Examens"));
    setMinimumSize(920, 620);
    userName = tr("Utilisateur");

    networkManager->setConfigManager(configManager);
    configManager->setAutoReloadInterval(kConfigReloadIntervalMs);

    reloadAction = new QAction(tr("Recharger la configuration"), this);
    reloadAction->setShortcut(QKeySequence(QStringLiteral("F5")));
    connect(reloadAction, &QAction::triggered, this, &AppWindow::reloadConfiguration);
    // Added to the window as well as the menu, so F5 works without opening the menu.
    addAction(reloadAction);

    QMenu* help = menuBar()->addMenu(tr("Aide"));
    QAction* about = help->addAction(tr("À propos de Pellix Exam"));
    connect(about, &QAction::triggered, this, [this] {
        AboutDialog dialog(this);
        dialog.exec();
    });
    help->addSeparator();
    help->addAction(reloadAction);

    connect(configManager, &ConfigManager::focusThresholdsChanged, this, [](int, int) {});

    connect(networkManager, &NetworkManager::authSuccess, this, &AppWindow::onLoginSuccess);
    connect(networkManager, &NetworkManager::authFailed, this, &AppWindow::onLoginError);
    connect(networkManager, &NetworkManager::assignedQcmsReady, this, &AppWindow::onAssignedQcmsReady);
    connect(networkManager, &NetworkManager::qcmDataReady, this, &AppWindow::onQcmDataReady);
    connect(networkManager, &NetworkManager::userInfoReady, this, &AppWindow::onUserInfoReady);
    connect(networkManager, &NetworkManager::assignedQcmsFailed, this, &AppWindow::onAssignedQcmsFailed);

    // Until sign-in, closing a version or sign-in dialog must not end the program behind our back.
    hide();
    QGuiApplication::setQuitOnLastWindowClosed(false);

    // Zero-delay single shot: the gate starts only once the event loop runs, after the constructor
    // has returned.
    QTimer::singleShot(0, this, [this] {
        JsonLogger::info(kUi, QStringLiteral("versionGateDeferred"));
        startVersionGate();
    });

    // Installed on the application, so keys and deactivations from every widget pass through
    // eventFilter.
    qApp->installEventFilter(this);
}

void AppWindow::reloadConfiguration()
{
    JsonLogger::info(kUi, QStringLiteral("manualConfigReloadRequested"));
    configManager->reload();
    ToastManager::Options options;
    options.durationMs = 2500;
    options.variant = QStringLiteral("info");
    ToastManager::instance()->show(tr("Configuration rechargée"), options);
}

bool AppWindow::eventFilter(QObject* watched, QEvent* event)
{
    // During an exam, Escape is swallowed wherever it is pressed and handed to onEscapeDuringExam.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && examRunning()) {
        onEscapeDuringExam();
        return true;
    }
    // Qt delivers a deactivation to the window and to each of its visible children; one focus loss
    // is one record, so only the window's own event counts.
    if (event->type() == QEvent::WindowDeactivate && watched == this && !QApplication::activeModalWidget()
        && !QApplication::activePopupWidget() && examRunning()) {
        JsonLogger::security(QStringLiteral("windowDeactivatedDuringExam"));
        // The log entry is always written, but only with fullscreen mode on is the window pulled
        // back to fullscreen.
        if (fullscreenActive && fullscreenEnforcer)
            fullscreenEnforcer->enterFullscreen();
    }
    return QMainWindow::eventFilter(watched, event);
}

void AppWindow::closeEvent(QCloseEvent* event)
{
    // Closing the window would end the program with the answers never submitted.
    if (examRunning()) {
        JsonLogger::warn(kUi, QStringLiteral("closeRefusedDuringExam"));
        ToastManager::Options options;
        options.durationMs = 4000;
        options.variant = QStringLiteral("warning");
        ToastManager::instance()->show(tr("Terminez l'examen avant de fermer la fenêtre."), options);
        // Ignoring the event keeps the window open; the toast tells the student why.
        event->ignore();
        return;
    }
    JsonLogger::info(kUi, QStringLiteral("appClosing"));
    QMainWindow::closeEvent(event);
}
