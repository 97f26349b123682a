/*
 * Drives FullscreenEnforcer with key presses that travel through the X server, not through Qt's
 * synthetic test events, so the path a real keyboard takes is covered. Each test gets a fresh
 * window holding one line edit. X input focus is set and Qt focus confirmed before any key is
 * sent, and a KeyProbe filter on the edit records which presses got past the enforcer. With
 * lockdown enabled, the press expected to be reported as Escape must raise exitAttempted and never
 * reach the edit, while a letter sent after it still types. Without lockdown both presses reach
 * the edit and no signal fires.
 */
#include "FullscreenEnforcer.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <xcb/xcb.h>

#include <memory>

namespace {

// Records the key presses that reach a widget.
class KeyProbe : public QObject
{
public:
    // Returning false lets every event continue to the line edit, so the probe only watches and
    // never changes what the widget receives.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys << static_cast<QKeyEvent*>(event)->key();
        return false;
    }
    QList<int> keys;
};

} // namespace

// Real key events from the X server, through the xcb platform plugin to the window.
class TestFullscreenEnforcerX11 : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QWidget> m_window;
    QLineEdit* m_edit = nullptr;
    KeyProbe m_probe;

    // Returns null when the application is not on the xcb platform; initTestCase turns that into a
    // failure.
    static xcb_connection_t* connection()
    {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        return x11 ? x11->connection() : nullptr;
    }

    // A key press that the X server delivers to our window, as a key typed on the keyboard would
    // reach it, then processed by the client.
    void sendKeyPress(quint8 keyCode, quint16 state)
    {
        const xcb_window_t target = xcb_window_t(m_window->winId());
        xcb_key_press_event_t event {};
        event.response_type = XCB_KEY_PRESS;
        event.detail = keyCode;
        event.time = XCB_CURRENT_TIME;
        // The event's root must name a root window; the first screen in the connection setup
        // supplies it.
        event.root = xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
        event.event = target;
        event.child = XCB_NONE;
        event.state = state;
        event.same_screen = 1;
        // With propagate set to 0 the server delivers only to the target window. The flush sends
        // the request now instead of leaving it buffered until the next xcb call.
        xcb_send_event(connection(), 0, target, XCB_EVENT_MASK_KEY_PRESS, reinterpret_cast<const char*>(&event));
        xcb_flush(connection());
    }

private slots:
    void initTestCase()
    {
        initQuietTestLogger();
        QVERIFY2(connection(), "needs the xcb platform (run under Xvfb)");
    }

    void init()
    {
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        m_edit = new QLineEdit(m_window.get());
        layout->addWidget(m_edit);
        m_edit->installEventFilter(&m_probe);
        m_probe.keys.clear();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Focus is set on the X side and then waited for on the Qt side, so the sent presses
        // arrive at a window Qt considers active and are routed to the edit.
        xcb_set_input_focus(
            connection(), XCB_INPUT_FOCUS_POINTER_ROOT, xcb_window_t(m_window->winId()), XCB_CURRENT_TIME);
        xcb_flush(connection());
        QTRY_VERIFY(m_window->isActiveWindow());
        m_edit->setFocus();
        QTRY_VERIFY(m_edit->hasFocus());
    }

    void cleanup() { m_window.reset(); }

    void escapeIsSwallowedWhileLetterPasses()
    {
        FullscreenEnforcer enforcer(m_window.get());
        QSignalSpy exits(&enforcer, &FullscreenEnforcer::exitAttempted);
        enforcer.enableLockdown();

        sendKeyPress(9, 0);
        sendKeyPress(38, 0); // the letter a: it must still reach the widget, after the Escape
        QTRY_COMPARE(m_edit->text(), QStringLiteral("a"));
        QCOMPARE(exits.count(), 1);
        QCOMPARE(exits.first().first().toString(), QStringLiteral("Escape"));
        // Only the letter reached the probe: the enforcer withheld the earlier press before the
        // edit's filter could see it.
        QCOMPARE(m_probe.keys, QList<int> { Qt::Key_A });
    }

    void escapeReachesTheWidgetWithoutLockdown()
    {
        FullscreenEnforcer enforcer(m_window.get());
        QSignalSpy exits(&enforcer, &FullscreenEnforcer::exitAttempted);
        sendKeyPress(9, 0);
        sendKeyPress(38, 0);
        QTRY_COMPARE(m_edit->text(), QStringLiteral("a"));
        QCOMPARE(exits.count(), 0);
        // Both presses reach the filter in the order sent, which shows that in the other test it
        // is the enforcer, not the window, that withholds the first press.
        QCOMPARE(m_probe.keys, (QList<int> { Qt::Key_Escape, Qt::Key_A }));
    }
};

PELLIX_TEST_MAIN(TestFullscreenEnforcerX11)
#include "TestFullscreenEnforcerX11.moc"
