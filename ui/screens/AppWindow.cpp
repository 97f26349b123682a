#include "AppWindow.h"

#include "AboutDialog.h"
#include "ConfigManager.h"
#include "JsonLogger.h"
#include "ToastManager.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QTimer>

namespace {
const QString kUi = QStringLiteral("ui");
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

    QTimer::singleShot(0, this, [this] {
        JsonLogger::info(kUi, QStringLiteral("versionGateDeferred"));
        startVersionGate();
    });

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
    // Exam-time key and focus handling joins here with the exam page.
    return QMainWindow::eventFilter(watched, event);
}

void AppWindow::closeEvent(QCloseEvent* event)
{
    JsonLogger::info(kUi, QStringLiteral("appClosing"));
    QMainWindow::closeEvent(event);
}
