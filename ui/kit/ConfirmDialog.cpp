/*
 * Builds every confirmation box on BaseDialog. The variant number is mapped to a look, the message
 * goes into a plain-text label, and the Cancel and Confirm buttons go into the actions bar. The
 * outcome reaches the callback once, from the finished signal, whichever way the dialog was
 * closed.
 */
#include "ConfirmDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

// Only Danger gives the confirm button the "danger" style. Danger and Warning share the "!" glyph
// and have a badge tone, while Info and Default have no tone. Any other number falls to the
// default branch, so lookFor(7) gives the Default look.
ConfirmDialog::VariantLook ConfirmDialog::lookFor(int variant)
{
    switch (variant) {
    case Danger:
        return { QStringLiteral("danger"), QStringLiteral("!"), QStringLiteral("danger"), QStringLiteral("danger") };
    case Warning:
        return { QStringLiteral("warning"), QStringLiteral("!"), QStringLiteral("warning"), QStringLiteral("primary") };
    case Info:
        return { QStringLiteral("info"), QStringLiteral("i"), QString(), QStringLiteral("primary") };
    default:
        return { QStringLiteral("default"), QStringLiteral("?"), QString(), QStringLiteral("primary") };
    }
}

ConfirmDialog::ConfirmDialog(const QString& title, const QString& message, int variant, QWidget* parent)
    : BaseDialog(parent)
{
    setWindowTitle(title);
    const VariantLook look = lookFor(variant);
    setProperty("variant", look.name);
    setHeader(title, look.glyph, look.tone);

    auto* messageLabel = new QLabel(message, this);
    messageLabel->setObjectName(QStringLiteral("DialogMessage"));
    messageLabel->setTextFormat(Qt::PlainText);
    messageLabel->setWordWrap(true);
    messageLabel->setMinimumWidth(320);
    bodyLayout()->addWidget(messageLabel);

    m_cancelButton = new QPushButton(tr("Annuler"), this);
    m_confirmButton = new QPushButton(tr("Confirmer"), this);
    m_confirmButton->setProperty("qstyle", look.confirmStyle);
    // Confirm is the default button and Cancel is not auto-default, so Enter confirms even while
    // Cancel has the focus.
    m_confirmButton->setDefault(true);
    m_confirmButton->setAutoDefault(true);
    m_cancelButton->setAutoDefault(false);
    connect(m_confirmButton, &QPushButton::clicked, this, &ConfirmDialog::onAccept);
    connect(m_cancelButton, &QPushButton::clicked, this, &ConfirmDialog::onReject);
    actionsLayout()->addWidget(m_cancelButton);
    actionsLayout()->addWidget(m_confirmButton);

    // Escape and the close button reject through QDialog itself, not through onReject: the
    // outcome is taken where every way of closing meets, once the dialog is hidden.
    connect(this, &QDialog::finished, this, &ConfirmDialog::deliver);
}

void ConfirmDialog::setConfirmText(const QString& text)
{
    m_confirmButton->setText(text);
}

void ConfirmDialog::setCancelText(const QString& text)
{
    m_cancelButton->setText(text);
    // An empty text hides Cancel and leaves a single button.
    m_cancelButton->setVisible(!text.isEmpty());
}

void ConfirmDialog::setCancelHidden(bool hidden)
{
    // A button without text stays hidden even when hidden is false.
    m_cancelButton->setVisible(!hidden && !m_cancelButton->text().isEmpty());
}

void ConfirmDialog::setCallback(std::function<void(bool)> callback)
{
    m_callback = std::move(callback);
}

void ConfirmDialog::onAccept()
{
    accept();
}

void ConfirmDialog::onReject()
{
    reject();
}

void ConfirmDialog::deliver(int result)
{
    // If finished is emitted again, this flag keeps the callback to a single call.
    if (m_delivered)
        return;
    m_delivered = true;
    if (m_callback)
        m_callback(result == QDialog::Accepted);
}
