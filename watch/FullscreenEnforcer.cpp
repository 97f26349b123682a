/*
 * Turns raw XCB key presses into lockdown verdicts and, while the lockdown is on, swallows the
 * exit and screenshot presses. classifyKeyPress is a pure function of key code and modifier mask;
 * the nested filter feeds it each key press and emits the enforcer's signals. enableLockdown and
 * disableLockdown install and remove that filter on the application, and the destructor removes it
 * before deleting it.
 */
#include "FullscreenEnforcer.h"
#include "JsonLogger.h"

#include <QCoreApplication>
#include <QWidget>

#include <xcb/xcb.h>

namespace {

// Key presses sent by another client (xcb_send_event) carry this bit; they are key presses all the same.
constexpr quint8 sendEventBit = 0x80;

constexpr quint8 printKey = 107;
constexpr quint8 sKey = 39;
constexpr quint8 escapeKey = 9;
constexpr quint8 leftSuperKey = 133;
constexpr quint8 rightSuperKey = 134;
constexpr quint8 tabKey = 23;
constexpr quint8 f4Key = 70;

constexpr quint16 shiftMask = 0x01;
constexpr quint16 altMask = 0x08;
constexpr quint16 superMask = 0x40;

} // namespace

FullscreenEnforcer::KeyDecision FullscreenEnforcer::classifyKeyPress(quint8 keyCode, quint16 modifiers)
{
    const bool shift = modifiers & shiftMask;
    const bool alt = modifiers & altMask;
    const bool super = modifiers & superMask;
    const auto screenshot = [](const char* method) {
        return KeyDecision { KeyVerdict::Screenshot, QString::fromLatin1(method) };
    };
    const auto exit = [](const char* method) { return KeyDecision { KeyVerdict::Exit, QString::fromLatin1(method) }; };

    // PrintScreen is tested first, so it counts as a screenshot under any modifiers. When both are
    // held, Shift wins over Alt, giving "Shift+PrintScreen".
    if (keyCode == printKey) {
        if (shift)
            return screenshot("Shift+PrintScreen");
        if (alt)
            return screenshot("Alt+PrintScreen");
        return screenshot("PrintScreen");
    }
    if (keyCode == sKey && super && shift)
        return screenshot("Super+Shift+S");
    // Escape and the Super keys are exits whatever the modifiers; Tab and F4 count only with Alt,
    // so plain Tab passes.
    if (keyCode == escapeKey)
        return exit("Escape");
    if (keyCode == leftSuperKey || keyCode == rightSuperKey)
        return exit("Super");
    if (keyCode == tabKey && alt)
        return exit("Alt+Tab");
    if (keyCode == f4Key && alt)
        return exit("Alt+F4");
    return {};
}

FullscreenEnforcer::XcbNativeFilter::XcbNativeFilter(FullscreenEnforcer* enforcer)
    : m_enforcer(enforcer)
{
}

FullscreenEnforcer::XcbNativeFilter::~XcbNativeFilter() = default;

bool FullscreenEnforcer::XcbNativeFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    // Event streams other than XCB, and events arriving while the lockdown is off, are left alone.
    if (eventType != "xcb_generic_event_t" || !m_enforcer || !m_enforcer->m_active || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & ~sendEventBit) != XCB_KEY_PRESS)
        return false;
    const auto* key = static_cast<const xcb_key_press_event_t*>(message);
    const KeyDecision decision = classifyKeyPress(key->detail, key->state);
    // Returning true consumes the event, so Qt never delivers an exit or screenshot key to any
    // widget; keys that pass return false.
    switch (decision.verdict) {
    case KeyVerdict::Pass:
        return false;
    case KeyVerdict::Exit:
        emit m_enforcer->exitAttempted(decision.method);
        return true;
    case KeyVerdict::Screenshot:
        emit m_enforcer->screenshotAttempt(decision.method);
        return true;
    }
    return false;
}

FullscreenEnforcer::FullscreenEnforcer(QWidget* window, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_filter(new XcbNativeFilter(this))
{
}

FullscreenEnforcer::~FullscreenEnforcer()
{
    // Removes the filter from the application before deleting it, so no event is dispatched to a
    // freed filter.
    disableLockdown();
    delete m_filter;
}

void FullscreenEnforcer::enterFullscreen()
{
    if (!m_window)
        return;
    // Raises and activates after going full screen so that the exam window also asks for the input
    // focus.
    m_window->showFullScreen();
    m_window->raise();
    m_window->activateWindow();
}

void FullscreenEnforcer::exitFullscreen()
{
    if (m_window)
        m_window->showNormal();
}

void FullscreenEnforcer::enableLockdown()
{
    // A second call neither logs again nor installs the filter twice.
    if (m_active)
        return;
    m_active = true;
    JsonLogger::info(
        QStringLiteral("fullscreen"), QStringLiteral("lockdownMode"), { { "mode", "PELLIX_LOCKDOWN=strict" } });
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installNativeEventFilter(m_filter);
}

void FullscreenEnforcer::disableLockdown()
{
    if (!m_active)
        return;
    m_active = false;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(m_filter);
}

bool FullscreenEnforcer::isLockdownActive() const
{
    return m_active;
}
