/*
 * Tests of LoginDialog: its layout and first state, the checks made before it accepts, how
 * showError presents a message, the password eye by mouse and by keyboard, and which logo file it
 * picks for the theme and screen density. partsOf finds the widgets by type, echo mode, object
 * name and tooltip, so every slot acts on the same five parts. The light theme is applied once
 * before the slots through the shared UiStyleManager instance. The logo test switches the theme
 * and then puts it back, so its change does not reach later slots.
 */
#include "LoginDialog.h"
#include "TestEnvironment.h"
#include "UiStyleManager.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// The widgets the tests act on. Any of them stays null if partsOf does not find it, which layout()
// checks for all five.
struct Parts
{
    QLineEdit* email = nullptr;
    QLineEdit* password = nullptr;
    QPushButton* button = nullptr;
    QLabel* error = nullptr;
    QAction* toggle = nullptr;
};

// The e-mail field is the line edit not in password mode; if there were several such edits, the
// last one found would win. The eye is the password field's action that has a tooltip, so actions
// without a tooltip are skipped.
Parts partsOf(LoginDialog& dialog)
{
    Parts p;
    const QList<QLineEdit*> edits = dialog.findChildren<QLineEdit*>();
    for (QLineEdit* edit : edits) {
        if (edit->echoMode() == QLineEdit::Password)
            p.password = edit;
        else
            p.email = edit;
    }
    // findChild returns the first push button, so the dialog must hold only one for this to be the
    // sign-in button.
    p.button = dialog.findChild<QPushButton*>();
    p.error = dialog.findChild<QLabel*>(QStringLiteral("LoginError"));
    // Guarded because a dialog without a password-mode field leaves p.password null.
    if (p.password) {
        for (QAction* a : p.password->actions()) {
            if (!a->toolTip().isEmpty())
                p.toggle = a;
        }
    }
    return p;
}

} // namespace

class TestLoginDialog : public QObject
{
    Q_OBJECT

private slots:
    // Fixes the theme before any slot, so colours and the logo file do not depend on the order the
    // slots run in.
    void initTestCase() { UiStyleManager::instance()->applyTheme(QStringLiteral("light")); }

    void layout()
    {
        LoginDialog dialog;
        const Parts p = partsOf(dialog);
        QVERIFY(p.email && p.password && p.button && p.error && p.toggle);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Pellix - Connexion"));
        // Checked before the dialog is shown, so 460 by 540 is its own initial size.
        QCOMPARE(dialog.size(), QSize(460, 540));
        QVERIFY(dialog.isModal());
        QCOMPARE(p.button->text(), QStringLiteral("Se connecter"));
        QVERIFY(p.button->isDefault());
        QVERIFY(p.error->isHidden());
        QVERIFY(p.email->inputMethodHints().testFlag(Qt::ImhEmailCharactersOnly));
        QVERIFY(p.password->inputMethodHints().testFlag(Qt::ImhSensitiveData));
        QCOMPARE(p.toggle->toolTip(), QStringLiteral("Afficher le mot de passe"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The dialog, not the e-mail field, holds the focus when it opens.
        QCOMPARE(QApplication::focusWidget(), &dialog);
    }

    // Each row gives the field texts, how the form is submitted (button, Return in the e-mail
    // field or Return in the password field), the expected error and the field that should get
    // focus. An empty error means the dialog accepts. Texts are trimmed, so spaces alone count as
    // empty, and the e-mail is checked before the password.
    void validation_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("focus");
        QTest::newRow("both empty") << ""
                                    << ""
                                    << "button"
                                    << "Entrez votre adresse e-mail."
                                    << "email";
        QTest::newRow("e-mail of spaces") << "   "
                                          << "secret"
                                          << "button"
                                          << "Entrez votre adresse e-mail."
                                          << "email";
        QTest::newRow("password of spaces") << "a@b.fr"
                                            << "   "
                                            << "button"
                                            << "Entrez votre mot de passe."
                                            << "password";
        QTest::newRow("enter in e-mail field, no password") << "a@b.fr"
                                                            << ""
                                                            << "enterEmail"
                                                            << "Entrez votre mot de passe."
                                                            << "password";
        QTest::newRow("enter in password field, no e-mail") << ""
                                                            << "x"
                                                            << "enterPassword"
                                                            << "Entrez votre adresse e-mail."
                                                            << "email";
        // Surrounding spaces are accepted and dropped: email() and password() return the trimmed
        // texts.
        QTest::newRow("button accepts") << " a@b.fr "
                                        << " pw "
                                        << "button"
                                        << ""
                                        << "";
        QTest::newRow("enter in e-mail field accepts") << "a@b.fr"
                                                       << "pw"
                                                       << "enterEmail"
                                                       << ""
                                                       << "";
        QTest::newRow("enter in password field accepts") << "a@b.fr"
                                                         << "pw"
                                                         << "enterPassword"
                                                         << ""
                                                         << "";
    }

    void validation()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, how);
        QFETCH(QString, error);
        QFETCH(QString, focus);
        LoginDialog dialog;
        const Parts p = partsOf(dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The window is activated so focusWidget() reports the dialog's own widgets during the
        // focus checks.
        dialog.activateWindow();
        p.email->setText(email);
        p.password->setText(password);
        if (how == QLatin1String("button"))
            QTest::mouseClick(p.button, Qt::LeftButton);
        else if (how == QLatin1String("enterEmail"))
            QTest::keyClick(p.email, Qt::Key_Return);
        else
            QTest::keyClick(p.password, Qt::Key_Return);

        if (error.isEmpty()) {
            // On success the dialog is hidden as Accepted and its button stays disabled with
            // 'Connexion…', so it cannot be submitted a second time.
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QVERIFY(!dialog.isVisible());
            QCOMPARE(p.button->text(), QStringLiteral("Connexion…"));
            QVERIFY(!p.button->isEnabled());
            QCOMPARE(dialog.email(), email.trimmed());
            QCOMPARE(dialog.password(), password.trimmed());
            return;
        }
        // On failure the dialog stays open, shows the message, moves focus to the field at fault
        // and keeps the button enabled.
        QVERIFY(dialog.isVisible());
        QCOMPARE(p.error->text(), error);
        QVERIFY(p.error->isVisible());
        QCOMPARE(QApplication::focusWidget(), focus == QLatin1String("email") ? p.email : p.password);
        QVERIFY(p.button->isEnabled());
    }

    void showError_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("focus");
        QTest::newRow("e-mail filled: focus on password") << "candidat@pellix.example"
                                                          << "password";
        QTest::newRow("e-mail empty: focus on e-mail") << ""
                                                       << "email";
    }

    // The password is filled before setEmail, so focus can go to it when the e-mail is known.
    void showError()
    {
        QFETCH(QString, email);
        QFETCH(QString, focus);
        LoginDialog dialog;
        const Parts p = partsOf(dialog);
        p.password->setText(QStringLiteral("mauvais"));
        dialog.setEmail(email);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.activateWindow();
        // The message contains markup to prove it is shown as plain text, tags included.
        dialog.showError(QStringLiteral("<b>Identifiants</b> invalides"));
        QCOMPARE(p.error->text(), QStringLiteral("<b>Identifiants</b> invalides"));
        QCOMPARE(p.error->textFormat(), Qt::PlainText);
        QVERIFY(p.error->isVisible());
        // showError also returns the button to its idle text and enabled state.
        QCOMPARE(p.button->text(), QStringLiteral("Se connecter"));
        QVERIFY(p.button->isEnabled());
        // QTRY_COMPARE retries for a while, so focus that moves after showError returns still
        // passes. The old password is selected, so typing replaces it.
        QTRY_COMPARE(QApplication::focusWidget(), focus == QLatin1String("email") ? p.email : p.password);
        QCOMPARE(p.password->selectedText(), QStringLiteral("mauvais"));
    }

    void passwordToggle()
    {
        LoginDialog dialog;
        const Parts p = partsOf(dialog);
        // The first icon is kept to prove the eye returns to that exact image, not just to some
        // other one.
        const QImage openEye = p.toggle->icon().pixmap(18).toImage();
        p.toggle->trigger();
        QCOMPARE(p.password->echoMode(), QLineEdit::Normal);
        QCOMPARE(p.toggle->toolTip(), QStringLiteral("Masquer le mot de passe"));
        QVERIFY(p.toggle->icon().pixmap(18).toImage() != openEye);
        p.toggle->trigger();
        QCOMPARE(p.password->echoMode(), QLineEdit::Password);
        QCOMPARE(p.toggle->toolTip(), QStringLiteral("Afficher le mot de passe"));
        QCOMPARE(p.toggle->icon().pixmap(18).toImage(), openEye);
        // The icon holds exactly two sizes, 18 px and its double.
        QCOMPARE(p.toggle->icon().availableSizes(), (QList<QSize> { QSize(18, 18), QSize(36, 36) }));
    }

    // By keyboard alone: Tab goes from the password to its eye and on to the button, Space on the
    // eye shows the password, and the eye looks different while it holds the focus.
    void passwordEyeByKeyboard()
    {
        LoginDialog dialog;
        const Parts p = partsOf(dialog);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // Each key goes to whatever widget has focus at that moment, as a real keyboard would, so
        // the tab order itself is under test.
        auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QWidget* target = QApplication::focusWidget();
            QVERIFY(target);
            QTest::keyClick(target, key, modifiers);
        };
        // The first Tab reaches the e-mail field because the dialog itself has the focus when it
        // opens.
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), p.email);
        QTest::keyClicks(p.email, QStringLiteral("candidat@exemple.fr"));
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), p.password);
        QTest::keyClicks(p.password, QStringLiteral("secret"));
        press(Qt::Key_Tab);
        // The widget reached by Tab after the password is a tool button inside the password field,
        // and it must be visible.
        auto* eye = qobject_cast<QToolButton*>(QApplication::focusWidget());
        QVERIFY(eye);
        QCOMPARE(eye->parentWidget(), p.password);
        QVERIFY(eye->isVisible());
        press(Qt::Key_Space);
        QCOMPARE(p.password->echoMode(), QLineEdit::Normal);
        QCOMPARE(QApplication::focusWidget(), eye);
        // Grabbed while it has focus. The grab after Tab must differ and the grab after Shift+Tab
        // must match, so the focused look appears and goes away each time.
        const QImage focused = eye->grab().toImage();
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), p.button);
        QVERIFY(eye->grab().toImage() != focused);
        press(Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), eye);
        QCOMPARE(eye->grab().toImage(), focused);
        press(Qt::Key_Space);
        QCOMPARE(p.password->echoMode(), QLineEdit::Password);
        // Toggling the echo mode leaves the typed text unchanged.
        QCOMPARE(p.password->text(), QStringLiteral("secret"));
    }

    void logo_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("large");
        QTest::newRow("light") << "light"
                               << ":/images/logo_light.png";
        QTest::newRow("dark") << "dark"
                              << ":/images/logo_dark.png";
    }

    // The logo takes the place and the width the large original gave it, and shows the file drawn
    // for the screen's density as it is, without scaling it (run at one and at two device pixels).
    void logo()
    {
        QFETCH(QString, variant);
        QFETCH(QString, large);
        QVERIFY(UiStyleManager::instance()->applyTheme(variant));
        LoginDialog dialog;
        // The large original gives only the aspect ratio; an empty size would mean the resource
        // failed to load.
        const QSize largeSize = QImage(large).size();
        QVERIFY(!largeSize.isEmpty());
        QLabel* logoLabel = nullptr;
        // The logo label is the label that holds a pixmap; if there were several, the last one
        // found would win.
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            if (!label->pixmap().isNull())
                logoLabel = label;
        }
        QVERIFY(logoLabel);
        // The height follows the original's aspect ratio at a width of 170, truncated by integer
        // division.
        QCOMPARE(logoLabel->height(), largeSize.height() * 170 / largeSize.width());
        // deviceIndependentSize divides by the pixmap's own ratio, so the width is 170 at any
        // density.
        QCOMPARE(logoLabel->pixmap().deviceIndependentSize().width(), 170.0);
        const qreal ratio = logoLabel->devicePixelRatioF();
        const QImage drawn(LoginDialog::logoResourceFor(variant == QLatin1String("dark"), ratio));
        // The file chosen for the label's ratio is exactly 170 times that ratio wide (340 px at a
        // ratio of 2), so it is shown without scaling.
        QCOMPARE(drawn.width(), int(170 * ratio));
        const QImage shown = logoLabel->pixmap().toImage();
        // Compared premultiplied, as the pixmap holds it: taking that back rounds differently from
        // one CPU to the next.
        QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
            drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        // Pixmaps read from a file are shared through the pixmap cache: the label holds the very one
        // read from that file, not a copy scaled from a larger image that happens to look the same.
        const QPixmap read(LoginDialog::logoResourceFor(variant == QLatin1String("dark"), ratio));
        // Equal cache keys show that the label holds the pixmap loaded from that file.
        QCOMPARE(logoLabel->pixmap().cacheKey(), read.cacheKey());
        // Restores the shared theme, so later slots start from light.
        UiStyleManager::instance()->applyTheme(QStringLiteral("light"));
    }

    // There is a 1x and an @2x file for each theme. A fractional ratio such as 1.25 needs 212 px
    // and takes the @2x file, and ratios above 2 take the large original.
    void logoResource_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QString>("resource");
        QTest::newRow("light, one device pixel") << false << 1.0 << ":/images/logo_light_170.png";
        QTest::newRow("dark, one device pixel") << true << 1.0 << ":/images/logo_dark_170.png";
        QTest::newRow("light, two device pixels") << false << 2.0 << ":/images/logo_light_170@2x.png";
        QTest::newRow("dark, two device pixels") << true << 2.0 << ":/images/logo_dark_170@2x.png";
        QTest::newRow("fractional density takes the larger file") << false << 1.25 << ":/images/logo_light_170@2x.png";
        QTest::newRow("above two, the original") << true << 3.0 << ":/images/logo_dark.png";
    }

    void logoResource()
    {
        QFETCH(bool, dark);
        QFETCH(qreal, ratio);
        QFETCH(QString, resource);
        QCOMPARE(LoginDialog::logoResourceFor(dark, ratio), resource);
        // The chosen file is never narrower than the logo's width in device pixels, so it is only
        // ever scaled down.
        QVERIFY(QImage(resource).width() >= int(170 * ratio));
    }

    void logoFallbackHeight()
    {
        // An empty or zero-width size falls back to 40 instead of dividing by zero. A size of 340
        // by 101 gives 101*170/340 = 50.5, truncated to 50.
        QCOMPARE(LoginDialog::logoHeightFor(QSize()), 40);
        QCOMPARE(LoginDialog::logoHeightFor(QSize(0, 50)), 40);
        QCOMPARE(LoginDialog::logoHeightFor(QSize(340, 101)), 50);
    }
};

PELLIX_TEST_MAIN(TestLoginDialog)
#include "TestLoginDialog.moc"
