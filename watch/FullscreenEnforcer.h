#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

// Keeps the exam window in full screen and, while the lockdown is on, swallows the raw X11 key
// presses with which a candidate would leave the exam or take a screenshot, reporting each one.
// It reads the XCB event stream, so on any platform other than "xcb" the lockdown sees nothing.
class FullscreenEnforcer : public QObject
{
    Q_OBJECT

public:
    // What a key press amounts to under the lockdown.
    enum class KeyVerdict { Pass, Exit, Screenshot };
    struct KeyDecision
    {
        KeyVerdict verdict = KeyVerdict::Pass;
        QString method;
    };
    // The decision for one key press: raw X11 key code and modifier mask.
    static KeyDecision classifyKeyPress(quint8 keyCode, quint16 modifiers);

    class XcbNativeFilter : public QAbstractNativeEventFilter
    {
    public:
        explicit XcbNativeFilter(FullscreenEnforcer* enforcer);
        ~XcbNativeFilter() override;
        bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    private:
        Q_DISABLE_COPY(XcbNativeFilter)
        FullscreenEnforcer* m_enforcer;
    };

    explicit FullscreenEnforcer(QWidget* window, QObject* parent = nullptr);
    ~FullscreenEnforcer() override;

    void enterFullscreen();
    void exitFullscreen();
    void enableLockdown();
    void disableLockdown();
    bool isLockdownActive() const;

signals:
    void exitAttempted(const QString& method);
    void screenshotAttempt(const QString& method);

private:
    Q_DISABLE_COPY(FullscreenEnforcer)

    QPointer<QWidget> m_window;
    bool m_active = false;
    XcbNativeFilter* m_filter;
};
