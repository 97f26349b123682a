/*
 * Makes a whole answer row act as its button: a left-button release inside the row clicks the
 * wrapped button.
 */
#include "OptionRow.h"

#include <QAbstractButton>
#include <QMouseEvent>

OptionRow::OptionRow(QAbstractButton* button, QWidget* parent)
    : QFrame(parent)
    , m_button(button)
{
    setObjectName(QStringLiteral("OptionRow"));
}

void OptionRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_button)
        m_button->click();
    QFrame::mouseReleaseEvent(event);
}
