#pragma once

#include <QFrame>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class ToastTimer;

// Short non-blocking messages near the bottom of the host window, one at a time, in the order they
// were asked for. Clicks pass through a toast to the window below.
class ToastManager : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        int durationMs = 3000; // below 1 means 3000
        QString variant; // "info", "success", "warning" or "danger": the colour of the stripe
    };

    static ToastManager* instance();

    explicit ToastManager(QObject* parent = nullptr);

    void setHost(QWidget* host);
    // Null restores the single-shot timer.
    void setDisplayTimer(std::shared_ptr<ToastTimer> timer);
    // Ignored while there is no host; otherwise queued, and shown at once when nothing is showing.
    void show(const QString& message, const Options& options);
    void show(const QString& message);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Q_DISABLE_COPY(ToastManager)

    struct Entry
    {
        QString message;
        int durationMs = 0;
        QString variant;
    };

    void showNext();
    void reposition();
    void fadeOut(QFrame* toast);

    std::shared_ptr<ToastTimer> m_displayTimer;
    QList<Entry> m_queue;
    QPointer<QWidget> m_host;
    QPointer<QFrame> m_currentToast;
    bool m_showing = false;
};
