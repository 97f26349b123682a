/*
 * Builds the modal login form: a centred card with the logo, the e-mail and password fields, a
 * hidden error line and the login button. The button and Return in either field all run
 * onLoginClicked. That method accepts the dialog only when both trimmed fields are filled, and it
 * leaves the button disabled with its waiting text until showError or reset restores it. The eye
 * action in the password field switches the echo mode. An event filter on the action's tool button
 * redraws the icon whenever that button gains or loses focus. The two static helpers choose the
 * logo file and the label height from the theme variant and the device pixel ratio.
 */
#include "LoginDialog.h"

#include "EyeIcon.h"
#include "UiStyleManager.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The logo's width on screen in device-independent pixels; its height follows from the image's
// aspect ratio.
constexpr int kLogoWidth = 170;
// The label height used when no image could be read, so the layout keeps a gap for the logo.
constexpr int kMissingLogoHeight = 40;
} // namespace

// Only the ratio of the image's sides matters, so the file's pixel density does not change the
// result. For example, 340x100 gives 100*170/340 = 50, and integer division truncates. A pixmap
// that failed to load has width 0, which would divide by zero here.
int LoginDialog::logoHeightFor(const QSize& logoSize)
{
    if (logoSize.width() <= 0)
        return kMissingLogoHeight;
    return logoSize.height() * kLogoWidth / logoSize.width();
}

// The ratio picks the file: 1.0 gives the 170 file, 1.5 or 2.0 give the @2x file, and 2.5 gives
// the full original.
QString LoginDialog::logoResourceFor(bool dark, qreal devicePixelRatio)
{
    const QString variant = dark ? QStringLiteral("dark") : QStringLiteral("light");
    if (devicePixelRatio <= 1)
        return QStringLiteral(":/images/logo_%1_170.png").arg(variant);
    if (devicePixelRatio <= 2)
        return QStringLiteral(":/images/logo_%1_170@2x.png").arg(variant);
    return QStringLiteral(":/images/logo_%1.png").arg(variant);
}

LoginDialog::LoginDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Pellix - Connexion"));
    setFixedSize(460, 540);
    setModal(true);
    setFocusPolicy(Qt::StrongFocus);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(32, 32, 32, 32);
    outer->setSpacing(0);
    // The stretches above and below the card centre it vertically in the fixed-size dialog.
    outer->addStretch();
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("LoginCard"));
    outer->addWidget(card);
    outer->addStretch();

    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(32, 32, 32, 28);
    layout->setSpacing(6);

    logoLabel = new QLabel(card);
    logoLabel->setAlignment(Qt::AlignCenter);
    // The theme variant and pixel ratio are read only here, when the dialog is built.
    const bool dark = UiStyleManager::instance()->variant() == QLatin1String("dark");
    const qreal ratio = logoLabel->devicePixelRatioF();
    // The height is computed from the unscaled image, before any scaling below.
    QPixmap logo(logoResourceFor(dark, ratio));
    logoLabel->setFixedHeight(logoHeightFor(logo.size()));
    if (!logo.isNull()) {
        // The target width is in device pixels: 170 at ratio 1, 340 at ratio 2, 510 at ratio 3. A
        // file that already has this width is not scaled. Setting the ratio afterwards makes the
        // image draw 170 logical pixels wide.
        const int width = static_cast<int>(kLogoWidth * ratio);
        if (logo.width() != width)
            logo = logo.scaledToWidth(width, Qt::SmoothTransformation);
        logo.setDevicePixelRatio(ratio);
        logoLabel->setPixmap(logo);
    }
    layout->addWidget(logoLabel, 0, Qt::AlignCenter);
    layout->addSpacing(6);

    auto* subtitle = new QLabel(tr("Connectez-vous pour passer vos examens"), card);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setProperty("role", QStringLiteral("muted"));
    layout->addWidget(subtitle);
    layout->addSpacing(22);

    auto* emailCaption = new QLabel(tr("Adresse e-mail"), card);
    emailCaption->setProperty("role", QStringLiteral("h3"));
    layout->addWidget(emailCaption);
    emailEdit = new QLineEdit(card);
    emailEdit->setPlaceholderText(tr("prenom.nom@exemple.fr"));
    emailEdit->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    emailEdit->setClearButtonEnabled(true);
    layout->addWidget(emailEdit);
    layout->addSpacing(10);

    auto* passwordCaption = new QLabel(tr("Mot de passe"), card);
    passwordCaption->setProperty("role", QStringLiteral("h3"));
    layout->addWidget(passwordCaption);
    passwordEdit = new QLineEdit(card);
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordEdit->setPlaceholderText(tr("Votre mot de passe"));
    passwordEdit->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // The first argument of makeEyeIcon is false here, which matches the Password echo mode set
    // above, the same way refreshEyeIcon derives it.
    QAction* toggle = passwordEdit->addAction(makeEyeIcon(false), QLineEdit::TrailingPosition);
    toggle->setToolTip(tr("Afficher le mot de passe"));
    // The action is captured so that the handler can switch its own tooltip.
    connect(toggle, &QAction::triggered, this, [this, toggle] { togglePasswordVisibility(toggle); });
    eyeToggle = toggle;
    // The field draws the eye as a button that takes no focus: Tab must reach it, Space presses it,
    // and its icon shows when it holds the focus.
    for (QObject* object : toggle->associatedObjects()) {
        // The tool button that the line edit creates for the action appears among the action's
        // associated objects. If none is found, eyeButton stays null, and refreshEyeIcon then
        // draws the unfocused icon.
        if (auto* button = qobject_cast<QToolButton*>(object)) {
            eyeButton = button;
            eyeButton->setFocusPolicy(Qt::TabFocus);
            eyeButton->installEventFilter(this);
        }
    }
    layout->addWidget(passwordEdit);
    layout->addSpacing(12);

    errorLabel = new QLabel(card);
    errorLabel->setObjectName(QStringLiteral("LoginError"));
    // Plain text, so a message passed to showError is never read as markup.
    errorLabel->setTextFormat(Qt::PlainText);
    errorLabel->setWordWrap(true);
    errorLabel->hide();
    layout->addWidget(errorLabel);
    layout->addSpacing(6);

    loginButton = new QPushButton(tr("Se connecter"), card);
    loginButton->setProperty("qstyle", QStringLiteral("primary"));
    loginButton->setProperty("qsize", QStringLiteral("lg"));
    loginButton->setDefault(true);
    layout->addWidget(loginButton);

    connect(loginButton, &QPushButton::clicked, this, &LoginDialog::onLoginClicked);
    connect(emailEdit, &QLineEdit::returnPressed, this, &LoginDialog::onLoginClicked);
    connect(passwordEdit, &QLineEdit::returnPressed, this, &LoginDialog::onLoginClicked);

    // The dialog itself holds the focus when it opens, so the placeholder stays readable.
    emailEdit->setFocus(Qt::OtherFocusReason);
    setFocus(Qt::OtherFocusReason);
}

void LoginDialog::setEmail(const QString& email)
{
    emailEdit->setText(email);
}

// The focus goes to the field to correct: the e-mail when it is empty, otherwise the password.
void LoginDialog::showError(const QString& message)
{
    loginButton->setText(tr("Se connecter"));
    loginButton->setEnabled(true);
    errorLabel->setText(message);
    errorLabel->show();
    if (emailEdit->text().isEmpty())
        emailEdit->setFocus(Qt::OtherFocusReason);
    else
        passwordEdit->setFocus(Qt::OtherFocusReason);
    // The password is selected in both cases, so typing in it replaces the old value.
    passwordEdit->selectAll();
}

QString LoginDialog::email() const
{
    return emailEdit->text().trimmed();
}

QString LoginDialog::password() const
{
    // The password is trimmed like the e-mail, so a password made only of spaces counts as empty
    // in onLoginClicked.
    return passwordEdit->text().trimmed();
}

// Puts the form back to its idle state while keeping the typed text; the e-mail is selected so it
// can be retyped at once.
void LoginDialog::reset()
{
    loginButton->setText(tr("Se connecter"));
    loginButton->setEnabled(true);
    errorLabel->clear();
    errorLabel->hide();
    emailEdit->setFocus(Qt::OtherFocusReason);
    emailEdit->selectAll();
}

// The e-mail is checked before the password, and on either error the button stays enabled. After
// accept the button stays disabled with its waiting text until showError or reset runs.
void LoginDialog::onLoginClicked()
{
    const QString mail = email();
    const QString secret = password();
    if (mail.isEmpty()) {
        errorLabel->setText(tr("Entrez votre adresse e-mail."));
        errorLabel->show();
        emailEdit->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (secret.isEmpty()) {
        errorLabel->setText(tr("Entrez votre mot de passe."));
        errorLabel->show();
        passwordEdit->setFocus(Qt::OtherFocusReason);
        return;
    }
    errorLabel->clear();
    errorLabel->hide();
    loginButton->setText(tr("Connexion…"));
    loginButton->setEnabled(false);
    accept();
}

void LoginDialog::togglePasswordVisibility(QAction* toggle)
{
    if (passwordEdit->echoMode() == QLineEdit::Password) {
        passwordEdit->setEchoMode(QLineEdit::Normal);
        toggle->setToolTip(tr("Masquer le mot de passe"));
    } else {
        passwordEdit->setEchoMode(QLineEdit::Password);
        toggle->setToolTip(tr("Afficher le mot de passe"));
    }
    refreshEyeIcon();
}

void LoginDialog::refreshEyeIcon()
{
    // The second flag is false when no tool button was found or it lacks focus.
    eyeToggle->setIcon(
        makeEyeIcon(passwordEdit->echoMode() == QLineEdit::Normal, eyeButton && eyeButton->hasFocus()));
}

bool LoginDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Only focus changes of the eye button trigger a redraw. Every event, these included, is
    // passed on to the base class, and its result is returned, so nothing is swallowed here.
    if (watched == eyeButton && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        refreshEyeIcon();
    return QDialog::eventFilter(watched, event);
}
