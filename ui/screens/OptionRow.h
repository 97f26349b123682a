#pragma once

#include <QFrame>

class QAbstractButton;
class QMouseEvent;

// One answer option of the exam screen: a check box or radio button with its text, clickable as a
// whole row. Its "checked" property mirrors the button for the style sheet.
class OptionRow : public QFrame
{
    Q_OBJECT

public:
    OptionRow(QAbstractButton* button, QWidget* parent);

    QAbstractButton* button() const { return m_button; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Q_DISABLE_COPY(OptionRow)

    QAbstractButton* m_button = nullptr;
};
