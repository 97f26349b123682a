/*
 * A timer polls every few milliseconds for the application's active modal widget and hands each
 * new one to answer(). answer() logs the dialog's title and visible button texts, then takes the
 * oldest queued expectation. It then leaves the dialog open, rejects it, or clicks the button
 * whose text matches. expect() and expectAndKeep() fill that queue in the order the dialogs should
 * appear. The failures and seen lists keep what happened for the test to check afterwards.
 */
#include "ModalDialogAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QWidget>

namespace {
// Mnemonic markers are dropped so that expectations use the text a person reads: "&Yes" compares
// as "Yes".
QString plainButtonText(const QAbstractButton* button)
{
    QString text = button->text();
    return text.remove(QLatin1Char('&'));
}
} // namespace

ModalDialogAnswerer::ModalDialogAnswerer(QObject* parent)
    : QObject(parent)
{
    // Polling starts at construction, so expectations should be queued before the code that opens
    // the dialog runs.
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &ModalDialogAnswerer::poll);
    m_timer.start();
}

ModalDialogAnswerer::~ModalDialogAnswerer() = default;

void ModalDialogAnswerer::expect(const QString& buttonText, std::function<void(QWidget*)> inspect)
{
    m_expected.append({ buttonText, std::move(inspect), false });
}

void ModalDialogAnswerer::expectAndKeep(std::function<void(QWidget*)> inspect)
{
    m_expected.append({ QString(), std::move(inspect), true });
}

void ModalDialogAnswerer::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    // A dialog that was already answered stays active until it closes; comparing it with m_current
    // keeps it from taking a second expectation on the next tick.
    if (!modal || modal == m_current || !modal->isVisible())
        return;
    m_current = modal;
    answer(modal);
}

void ModalDialogAnswerer::answer(QWidget* dialog)
{
    QStringList buttons;
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
        if (b->isVisible())
            buttons.append(plainButtonText(b));
    }
    // Recorded before the queue is checked, so unexpected dialogs are listed too.
    m_seen.append(dialog->windowTitle() + QStringLiteral(": ") + buttons.join(QLatin1Char('|')));

    if (m_expected.isEmpty()) {
        m_failures.append(QStringLiteral("unexpected dialog ") + m_seen.last());
        if (auto* d = qobject_cast<QDialog*>(dialog))
            d->reject();
        else
            dialog->close();
        return;
    }
    const Expectation next = m_expected.takeFirst();
    if (next.inspect)
        next.inspect(dialog);
    ++m_answered;
    if (next.keep)
        return;
    if (next.button == reject()) {
        if (auto* d = qobject_cast<QDialog*>(dialog))
            d->reject();
        else
            dialog->close();
        return;
    }
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
        if (b->isVisible() && plainButtonText(b) == next.button) {
            // Clicked from the event loop, not from inside this timer's slot: a dialog that the
            // click opens in turn (a confirmation whose callback runs another dialog) would
            // otherwise wait for a timer that Qt does not fire again while its slot runs.
            QMetaObject::invokeMethod(b, &QAbstractButton::click, Qt::QueuedConnection);
            return;
        }
    }
    m_failures.append(QStringLiteral("no button \"%1\" in %2").arg(next.button, m_seen.last()));
    if (auto* d = qobject_cast<QDialog*>(dialog))
        d->reject();
}
