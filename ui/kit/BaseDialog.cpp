/*
 * Builds the frame that other dialogs share: a header row with the glyph badge and a column
 * holding the title and the body, with the actions bar below it. Subclasses fill the body and the
 * bar through bodyLayout() and actionsLayout(), and call setHeader() to set the title and the
 * badge.
 */
#include "BaseDialog.h"

#include "DialogParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

BaseDialog::BaseDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PellixDialog"));
    setModal(true);
    // The dialog deletes itself once closed, so no pointer to it may be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumWidth(440);
    setMaximumWidth(560);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(24, 22, 24, 20);
    headerLayout->setSpacing(14);

    m_iconLabel = new QLabel(header);
    m_iconLabel->setObjectName(QStringLiteral("DialogIcon"));
    m_iconLabel->setAlignment(Qt::AlignCenter);
    m_iconLabel->hide();
    headerLayout->addWidget(m_iconLabel, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    m_titleLabel = new QLabel(header);
    m_titleLabel->setObjectName(QStringLiteral("DialogTitle"));
    m_titleLabel->setWordWrap(true);
    // Plain text makes markup in a title show as typed.
    m_titleLabel->setTextFormat(Qt::PlainText);
    column->addWidget(m_titleLabel);
    // The body sits in the title's column, so its widgets line up under the title and not under
    // the badge.
    m_bodyLayout = new QVBoxLayout;
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(10);
    column->addLayout(m_bodyLayout);
    headerLayout->addLayout(column, 1);

    const DialogParts::ActionsRow row = DialogParts::buildActionsRow(this);
    QFrame* actions = row.frame;
    m_actionsLayout = row.layout;
    // The stretch goes in before any button, so buttons that subclasses add later sit on the
    // right.
    m_actionsLayout->addStretch();

    outer->addWidget(header);
    outer->addWidget(actions);
}

void BaseDialog::setHeader(const QString& title, const QString& glyph, const QString& tone)
{
    m_titleLabel->setText(title);
    m_iconLabel->setText(glyph);
    m_iconLabel->setVisible(!glyph.isEmpty());
    m_iconLabel->setProperty("tone", tone);
    // Style sheet rules that depend on "tone" are only applied again after the badge is unpolished
    // and polished.
    m_iconLabel->style()->unpolish(m_iconLabel);
    m_iconLabel->style()->polish(m_iconLabel);
}

QVBoxLayout* BaseDialog::bodyLayout() const
{
    return m_bodyLayout;
}

QHBoxLayout* BaseDialog::actionsLayout() const
{
    return m_actionsLayout;
}
