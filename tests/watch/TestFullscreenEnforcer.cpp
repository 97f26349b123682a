/*
 * Tests the lockdown key filter of FullscreenEnforcer by handing hand-built xcb key events
 * straight to the event dispatcher's native filters, so no X server input is needed. While
 * lockdown is on, keys that would leave the window are swallowed and become exitAttempted, and
 * screenshot keys become screenshotAttempt, each carrying the method name; other keys pass.
 * Further tests check that enabling is logged once, that the filter goes away on disable or
 * destruction, and that the full-screen calls act on the given window or do nothing without one.
 */
#include "FullscreenEnforcer.h"
#include "JsonLogger.h"
#include "LogCapture.h"
#include "TestEnvironment.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

#include <xcb/xcb.h>

#include <memory>

namespace {

// Modifier masks from the X core protocol, named as the table rows use them.
constexpr quint16 shift = XCB_MOD_MASK_SHIFT;
constexpr quint16 control = XCB_MOD_MASK_CONTROL;
constexpr quint16 capsLock = XCB_MOD_MASK_LOCK;
constexpr quint16 alt = XCB_MOD_MASK_1;
constexpr quint16 numLock = XCB_MOD_MASK_2;
constexpr quint16 super = XCB_MOD_MASK_4;

// Pushes a hand-built key event through the application's native event dispatch, as the xcb
// platform plugin does with every event from the X server. True when a filter swallowed it.
bool dispatchKey(
    quint8 responseType, quint8 keyCode, quint16 state, const QByteArray& eventType = "xcb_generic_event_t")
{
    // Zero-initialised; the test sets only the event type, the keycode, the modifier state and
    // same_screen.
    xcb_key_press_event_t event {};
    event.response_type = responseType;
    event.detail = keyCode;
    event.state = state;
    event.same_screen = 1;
    qintptr result = 0;
    // Runs every installed native event filter. A true result means one of them asked to stop the
    // event.
    return QAbstractEventDispatcher::instance()->filterNativeEvent(eventType, &event, &result);
}

} // namespace

class TestFullscreenEnforcer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initQuietTestLogger(); }

    // signal is empty when the key must pass; otherwise it names the expected signal, and method
    // is the string that signal must carry. The rows pin down that the lock modifiers make no
    // difference, that Shift is reported over Alt with PrintScreen, and that Control with
    // PrintScreen is reported as plain PrintScreen.
    void keyFilter_data()
    {
        QTest::addColumn<int>("responseType");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("method");

        const int press = XCB_KEY_PRESS;
        // The high bit of response_type marks an event that another client forwarded with
        // SendEvent. The rows require such keys to be caught as well.
        const int sentPress = XCB_KEY_PRESS | 0x80;
        const int release = XCB_KEY_RELEASE;
        const QString exit = QStringLiteral("exit");
        const QString shot = QStringLiteral("screenshot");
        const QString none;

        QTest::newRow("print") << press << 107 << 0 << shot << "PrintScreen";
        QTest::newRow("shift print") << press << 107 << int(shift) << shot << "Shift+PrintScreen";
        QTest::newRow("alt print") << press << 107 << int(alt) << shot << "Alt+PrintScreen";
        QTest::newRow("shift alt print: shift first")
            << press << 107 << int(shift | alt) << shot << "Shift+PrintScreen";
        QTest::newRow("control print") << press << 107 << int(control) << shot << "PrintScreen";
        QTest::newRow("super shift s") << press << 39 << int(super | shift) << shot << "Super+Shift+S";
        QTest::newRow("super shift s with caps and num lock")
            << press << 39 << int(super | shift | capsLock | numLock) << shot << "Super+Shift+S";
        QTest::newRow("super s without shift") << press << 39 << int(super) << none << "";
        QTest::newRow("shift s without super") << press << 39 << int(shift) << none << "";
        QTest::newRow("escape") << press << 9 << 0 << exit << "Escape";
        QTest::newRow("super escape") << press << 9 << int(super) << exit << "Escape";
        QTest::newRow("left super") << press << 133 << 0 << exit << "Super";
        QTest::newRow("right super") << press << 134 << int(super) << exit << "Super";
        QTest::newRow("alt tab") << press << 23 << int(alt) << exit << "Alt+Tab";
        QTest::newRow("alt tab with num lock") << press << 23 << int(alt | numLock) << exit << "Alt+Tab";
        QTest::newRow("tab without alt") << press << 23 << int(shift | control) << none << "";
        QTest::newRow("alt f4") << press << 70 << int(alt) << exit << "Alt+F4";
        QTest::newRow("f4 without alt") << press << 70 << int(control) << none << "";
        QTest::newRow("plain letter") << press << 38 << 0 << none << "";
        QTest::newRow("sent by another client") << sentPress << 9 << 0 << exit << "Escape";
        // Only presses are acted on; releases of caught keys pass through.
        QTest::newRow("print release") << release << 107 << 0 << none << "";
        QTest::newRow("escape release") << release << 9 << 0 << none << "";
        QTest::newRow("alt f4 release") << release << 70 << int(alt) << none << "";
        // The filter must check the event type, not just the detail byte.
        QTest::newRow("button press with escape's detail") << int(XCB_BUTTON_PRESS) << 9 << 0 << none << "";
    }

    void keyFilter()
    {
        QFETCH(int, responseType);
        QFETCH(int, keyCode);
        QFETCH(int, state);
        QFETCH(QString, signal);
        QFETCH(QString, method);

        // No window; the key filter works without one.
        FullscreenEnforcer enforcer(nullptr);
        QSignalSpy exits(&enforcer, &FullscreenEnforcer::exitAttempted);
        QSignalSpy shots(&enforcer, &FullscreenEnforcer::screenshotAttempt);
        enforcer.enableLockdown();

        const bool swallowed = dispatchKey(quint8(responseType), quint8(keyCode), quint16(state));

        // The event must be swallowed exactly when a signal is expected.
        QCOMPARE(swallowed, !signal.isEmpty());
        QCOMPARE(exits.count(), signal == QLatin1String("exit") ? 1 : 0);
        QCOMPARE(shots.count(), signal == QLatin1String("screenshot") ? 1 : 0);
        if (!signal.isEmpty()) {
            const QSignalSpy& spy = signal == QLatin1String("exit") ? exits : shots;
            QCOMPARE(spy.first().first().toString(), method);
        }
    }

    // Before any enable, and again after a disable, caught keys must pass and no signal may be
    // emitted.
    void lockdownOffPassesEverything()
    {
        FullscreenEnforcer enforcer(nullptr);
        QSignalSpy exits(&enforcer, &FullscreenEnforcer::exitAttempted);
        QSignalSpy shots(&enforcer, &FullscreenEnforcer::screenshotAttempt);
        QVERIFY(!dispatchKey(XCB_KEY_PRESS, 9, 0));
        enforcer.enableLockdown();
        enforcer.disableLockdown();
        QVERIFY(!enforcer.isLockdownActive());
        QVERIFY(!dispatchKey(XCB_KEY_PRESS, 9, 0));
        QVERIFY(!dispatchKey(XCB_KEY_PRESS, 107, 0));
        QVERIFY(!dispatchKey(XCB_KEY_PRESS, 70, alt));
        QCOMPARE(exits.count() + shots.count(), 0);
    }

    void otherEventTypesPass()
    {
        FullscreenEnforcer enforcer(nullptr);
        QSignalSpy exits(&enforcer, &FullscreenEnforcer::exitAttempted);
        enforcer.enableLockdown();
        // A native event with a different type name must be left alone, even when its bytes look
        // like an Escape press.
        QVERIFY(!dispatchKey(XCB_KEY_PRESS, 9, 0, "windows_generic_MSG"));
        QCOMPARE(exits.count(), 0);
    }

    // Repeated enable must write one lockdownMode record and install one filter, and disable while
    // inactive must do nothing. Re-enabling after a disable must log again.
    void lockdownRecordOnceAndOneFilter()
    {
        LogCapture capture;
        FullscreenEnforcer enforcer(nullptr);
        QSignalSpy exits(&enforcer, &FullscreenEnforcer::exitAttempted);
        enforcer.disableLockdown(); // while inactive: nothing
        enforcer.enableLockdown();
        enforcer.enableLockdown();
        QVERIFY(enforcer.isLockdownActive());
        QCOMPARE(capture.count(QStringLiteral("lockdownMode")), 1);
        const LogCapture::Record record = capture.last(QStringLiteral("lockdownMode"));
        QCOMPARE(record.level, JsonLogger::Info);
        QCOMPARE(record.component, QStringLiteral("fullscreen"));
        // The record carries the mode string at Info level under the fullscreen component.
        QCOMPARE(record.data, (QJsonObject { { "mode", "PELLIX_LOCKDOWN=strict" } }));
        QVERIFY(record.correlationId.isEmpty());
        QVERIFY(dispatchKey(XCB_KEY_PRESS, 9, 0));
        QCOMPARE(exits.count(), 1);
        enforcer.disableLockdown();
        QVERIFY(!dispatchKey(XCB_KEY_PRESS, 9, 0));
        QCOMPARE(exits.count(), 1);
        enforcer.enableLockdown();
        QCOMPARE(capture.count(QStringLiteral("lockdownMode")), 2);
    }

    void destroyedWhileActiveRemovesItsFilter()
    {
        // Heap-allocated so the enforcer can be destroyed while lockdown is still on.
        auto enforcer = std::make_unique<FullscreenEnforcer>(nullptr);
        enforcer->enableLockdown();
        QVERIFY(dispatchKey(XCB_KEY_PRESS, 9, 0));
        enforcer.reset();
        // A filter left installed would be called through a dangling pointer here.
        QVERIFY(!dispatchKey(XCB_KEY_PRESS, 9, 0));
    }

    // enterFullscreen must show the window in the full-screen state, and exitFullscreen must clear
    // that flag. With a null window both calls must simply return.
    void fullScreenCallsFollowTheWindow()
    {
        QWidget window;
        FullscreenEnforcer enforcer(&window);
        enforcer.enterFullscreen();
        QVERIFY(window.isVisible());
        QVERIFY(window.windowState() & Qt::WindowFullScreen);
        enforcer.exitFullscreen();
        QVERIFY(!(window.windowState() & Qt::WindowFullScreen));

        FullscreenEnforcer withoutWindow(nullptr);
        withoutWindow.enterFullscreen();
        withoutWindow.exitFullscreen();
    }
};

PELLIX_TEST_MAIN(TestFullscreenEnforcer)
#include "TestFullscreenEnforcer.moc"
