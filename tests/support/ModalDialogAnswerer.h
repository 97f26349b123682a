#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QWidget;

// Answers the program's modal dialogs the way a person would: each time a new modal widget becomes
// active (QApplication::activeModalWidget()), the next expectation is taken and the button with
// its text is clicked. A dialog nobody expected is recorded as a failure and rejected, so that a
// test never hangs on it.
class ModalDialogAnswerer : public QObject
{
    Q_OBJECT

public:
    // Closes the dialog as Escape or the window's close button would.
    static QString reject() { return QStringLiteral("\x1b"); }

    explicit ModalDialogAnswerer(QObject* parent = nullptr);
    ~ModalDialogAnswerer() override;

    // The next modal dialog: look at it (fill fields, record texts), then press this button.
    void expect(const QString& buttonText, std::function<void(QWidget*)> inspect = {});
    // Leaves the next modal dialog open: the test answers it itself.
    void expectAndKeep(std::function<void(QWidget*)> inspect = {});

    int pending() const { return m_expected.size(); }
    int answered() const { return m_answered; }
    QStringList failures() const { return m_failures; }
    // Texts of the buttons of every dialog seen, in order ("title: button|button").
    QStringList seen() const { return m_seen; }

private:
    struct Expectation
    {
        QString button;
        std::function<void(QWidget*)> inspect;
        bool keep = false;
    };

    void poll();
    void answer(QWidget* dialog);

    QTimer m_timer;
    QList<Expectation> m_expected;
    QPointer<QWidget> m_current;
    QStringList m_failures;
    QStringList m_seen;
    int m_answered = 0;
};
