#pragma once

#include <QObject>

class QEvent;

// Notices when the client as a whole loses or regains the input focus and counts the losses. It
// watches the application object's events and never blocks one. The count is never reset, so a
// consumer that needs figures per attempt counts the signals itself.
class FocusWatcher : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit FocusWatcher(QObject* parent = nullptr);

    bool start();
    void stop();
    bool isActive() const;
    int lossCount() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void focusLost(int count);
    void focusGained();
    void focusLossCountChanged(int count);

private:
    Q_DISABLE_COPY(FocusWatcher)

    bool m_active = false;
    int m_lossCount = 0;
};
