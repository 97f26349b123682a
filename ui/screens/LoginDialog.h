#pragma once

#include <QDialog>
#include <QString>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// Asks for the e-mail address and the password. It only checks that both are filled; the main
// window reads them once the dialog was accepted and talks to the server itself.
class LoginDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LoginDialog(QWidget* parent = nullptr);

    void setEmail(const QString& email);
    // A server error after a failed attempt: the form is ready for a new try, password selected.
    void showError(const QString& message);
    QString email() const;
    QString password() const;
    void reset();

    // The logo label's height for a logo of this size shown 170 pixels wide.
    static int logoHeightFor(const QSize& logoSize);
    // The logo image to load: one drawn 170 or 340 pixels wide, so that opening the dialog decodes
    // a small file and scales nothing on screens of one or two device pixels per pixel; the large
    // original only above that.
    static QString logoResourceFor(bool dark, qreal devicePixelRatio);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onLoginClicked();

private:
    Q_DISABLE_COPY(LoginDialog)

    void togglePasswordVisibility(QAction* toggle);
    void refreshEyeIcon();

    QLineEdit* emailEdit = nullptr;
    QLineEdit* passwordEdit = nullptr;
    QPushButton* loginButton = nullptr;
    QLabel* logoLabel = nullptr;
    QLabel* errorLabel = nullptr;
    QAction* eyeToggle = nullptr;
    QToolButton* eyeButton = nullptr;
};
