#pragma once

#include "BaseDialog.h"

#include <functional>

class QPushButton;

// Every confirmation, warning and message box. Created on the heap with the calling screen as
// parent; the callback learns the outcome exactly once: true for the confirm button, false for
// every other way of closing (cancel, Escape, the window's close button, reject()).
class ConfirmDialog : public BaseDialog
{
    Q_OBJECT

public:
    enum Variant { Default = 0, Danger = 1, Warning = 2, Info = 3 };

    // What a variant changes; an unknown value looks like Default.
    struct VariantLook
    {
        QString name; // the dialog's "variant" property
        QString glyph; // the badge's text
        QString tone; // the badge's "tone" property
        QString confirmStyle; // the confirm button's "qstyle" property
    };
    static VariantLook lookFor(int variant);

    ConfirmDialog(const QString& title, const QString& message, int variant, QWidget* parent = nullptr);

    void setConfirmText(const QString& text);
    void setCancelText(const QString& text);
    void setCancelHidden(bool hidden);
    void setCallback(std::function<void(bool)> callback);

public slots:
    void onAccept();
    void onReject();

private:
    Q_DISABLE_COPY(ConfirmDialog)

    void deliver(int result);

    QPushButton* m_confirmButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    std::function<void(bool)> m_callback;
    bool m_delivered = false;
};
