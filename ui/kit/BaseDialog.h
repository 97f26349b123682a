#pragma once

#include <QDialog>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// The common frame of the client's modal dialogs: a header with an optional glyph badge and a
// title, a body that subclasses fill, and an action bar whose buttons sit on the right. The look
// comes from the style sheet through object names; the dialog deletes itself once closed.
class BaseDialog : public QDialog
{
    Q_OBJECT

public:
    explicit BaseDialog(QWidget* parent = nullptr);

    // An empty glyph hides the badge; the tone ("warning", "danger" or empty) tints it.
    void setHeader(const QString& title, const QString& glyph, const QString& tone);

protected:
    QVBoxLayout* bodyLayout() const;
    QHBoxLayout* actionsLayout() const;

private:
    Q_DISABLE_COPY(BaseDialog)

    QLabel* m_titleLabel = nullptr;
    QLabel* m_iconLabel = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QHBoxLayout* m_actionsLayout = nullptr;
};
