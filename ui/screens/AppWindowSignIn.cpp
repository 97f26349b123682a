/*
 * Holds back sign-in until a server version check answers or times out, then runs the login
 * dialog, and after a successful login shows the main window and builds its pages.
 * startVersionGate races a single-shot timer against appVersionChecked, and versionGateHandled
 * lets only the first of the two go on, so the login dialog opens once. A login error hides the
 * window and reopens the dialog, with the message, on the next event-loop pass. A success builds
 * the pages through setupPages and starts loading the user data and the QCM list.
 */
#include "AppWindow.h"

#include "ConfirmDialog.h"
#include "DashboardLists.h"
#include "JsonLogger.h"
#include "LoginDialog.h"
#include "PellixBuildSettings.h"
#include "ToastManager.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QTimer>
#include <QUrl>

namespace {
const QString kUi = QStringLiteral("ui");
// After 8000 ms without a verdict, sign-in goes on as if the version had been accepted.
constexpr int kVersionGateTimeoutMs = 8000;

QJsonObject versionData()
{
    return { { QStringLiteral("version"), PellixBuildSettings::applicationVersion() } };
}

} // namespace

void AppWindow::startVersionGate()
{
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(kVersionGateTimeoutMs);
    connect(timer, &QTimer::timeout, this, [this] {
        if (versionGateHandled)
            return;
        versionGateHandled = true;
        JsonLogger::warn(kUi, QStringLiteral("versionGateTimeout"));
        showLoginDialog();
    });
    connect(networkManager, &NetworkManager::appVersionChecked, this,
        [this, timer](NetworkManager::VersionVerdict verdict, const QString& message, const QString& downloadUrl) {
            // A verdict that arrives after the timeout is dropped, and a timeout after a verdict
            // is prevented by stopping the timer.
            if (versionGateHandled)
                return;
            versionGateHandled = true;
            timer->stop();
            onAppVersionChecked(verdict, message, downloadUrl);
        });
    // The timer is started before the request, so a verdict emitted during checkAppVersion still
    // finds it running and stops it.
    timer->start();
    networkManager->checkAppVersion();
}

void AppWindow::onAppVersionChecked(
    NetworkManager::VersionVerdict verdict, const QString& message, const QString& downloadUrl)
{
    // A deprecated version only warns: any close of the dialog leads on to the login.
    if (verdict == NetworkManager::Deprecated) {
        JsonLogger::warn(kUi, QStringLiteral("appVersionDeprecated"), versionData());
        const QString text = message.isEmpty() ? tr("Cette version de l'application est obsolète et cessera bientôt "
                                                    "d'être acceptée. Pensez à la mettre à jour.")
                                               : message;
        auto* dialog = new ConfirmDialog(tr("Version obsolète"), text, ConfirmDialog::Warning, this);
        dialog->setConfirmText(tr("Continuer"));
        dialog->setCancelHidden(true);
        // Deferred so that the next dialog does not run inside the closing one.
        dialog->setCallback([this](bool) { QTimer::singleShot(0, this, &AppWindow::showLoginDialog); });
        dialog->open();
        return;
    }
    // An obsolete version never reaches the login: every answer quits. With a download URL,
    // "Télécharger" opens it first. Without one, only the confirm button is shown, and it just
    // quits.
    if (verdict == NetworkManager::Obsolete) {
        JsonLogger::security(QStringLiteral("app_version_obsolete"), versionData());
        const QString text = message.isEmpty() ? tr("Cette version de l'application n'est plus acceptée. "
                                                    "Téléchargez la version à jour pour passer votre examen.")
                                               : message;
        auto* dialog = new ConfirmDialog(tr("Mise à jour requise"), text, ConfirmDialog::Danger, this);
        dialog->setConfirmText(tr("Télécharger"));
        dialog->setCancelText(tr("Quitter"));
        dialog->setCancelHidden(downloadUrl.isEmpty());
        dialog->setCallback([downloadUrl](bool accepted) {
            if (accepted && !downloadUrl.isEmpty())
                QDesktopServices::openUrl(QUrl(downloadUrl));
            QCoreApplication::quit();
        });
        dialog->open();
        return;
    }
    // Any other verdict goes straight to the login dialog.
    showLoginDialog();
}

void AppWindow::showLoginDialog()
{
    JsonLogger::info(kUi, QStringLiteral("showLoginDialog"));
    // One dialog per pass, destroyed before the pass ends: no hidden dialog keeps a password.
    auto* dialog = new LoginDialog(this);
    // On a retry after a login error, the email entered before and the error message are put back,
    // and the message is shown once.
    if (!lastLoginError.isEmpty()) {
        dialog->setEmail(email);
        dialog->showError(lastLoginError);
        lastLoginError.clear();
    }
    dialog->raise();
    dialog->activateWindow();
    // The dialog is modal. Rejecting it by any means quits the application.
    const int result = dialog->exec();
    const bool accepted = result == QDialog::Accepted;
    JsonLogger::info(kUi, QStringLiteral("loginDialogClosed"), { { QStringLiteral("accepted"), accepted } });
    if (!accepted) {
        delete dialog;
        JsonLogger::info(kUi, QStringLiteral("loginDialogDismissedQuit"));
        QCoreApplication::quit();
        return;
    }
    // The email is kept in the member so that a failed login can pre-fill it and a successful one
    // can derive userName from it.
    email = dialog->email();
    QString password = dialog->password();
    delete dialog;
    // For an empty field, the warning is opened without blocking and the login dialog is shown
    // again by a nested call, so the warning and the new dialog appear together.
    if (email.isEmpty() || password.isEmpty()) {
        auto* warning
            = new ConfirmDialog(tr("Erreur"), tr("Veuillez remplir tous les champs"), ConfirmDialog::Warning, this);
        warning->setConfirmText(tr("Ok"));
        warning->setCancelHidden(true);
        warning->open();
        showLoginDialog();
        return;
    }
    networkManager->authenticate(email, password);
    // The local copy of the password is overwritten with NUL characters once it has been handed to
    // authenticate.
    password.fill(QLatin1Char('\0'));
}

void AppWindow::onLoginError(const QString& message)
{
    hide();
    // An empty server message is replaced with a generic one. That keeps lastLoginError non-empty,
    // so the next dialog both pre-fills the email and shows the error.
    lastLoginError = message.isEmpty() ? tr("Connexion impossible.") : message;
    QTimer::singleShot(0, this, &AppWindow::showLoginDialog);
}

void AppWindow::onLoginSuccess(const QString& token)
{
    Q_UNUSED(token)
    userName = DashboardLists::userNameFromEmail(email);
    show();
    // Only now does closing the last window end the application.
    QGuiApplication::setQuitOnLastWindowClosed(true);
    setupPages();
    // Toasts get the main window as their host only after the pages exist.
    ToastManager::instance()->setHost(this);
    networkManager->fetchUserData();
    startQcmLoad(tr("Chargement des QCM..."));
}
