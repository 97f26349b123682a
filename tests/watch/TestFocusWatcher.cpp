/*
 * Drives a real X11 window between focused and unfocused by moving the X input focus. It checks
 * that a started FocusWatcher turns each application deactivation into one counted focus loss with
 * a log record, and each reactivation into a focusGained signal. init gives each test a fresh
 * window, already active before the test body runs, and cleanup destroys it. AppEventProbe
 * confirms that the watcher's event filter lets events continue on.
 */
#include "FocusWatcher.h"
#include "JsonLogger.h"
#include "LogCapture.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <xcb/xcb.h>

#include <memory>

namespace {

// Sees the application's events after the watcher, so it only sees what the watcher let through.
class AppEventProbe : public QObject
{
public:
    // Returning false lets the event continue, so the probe never changes delivery.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == qApp && event->type() == QEvent::ApplicationDeactivate)
            ++deactivations;
        return false;
    }
    int deactivations = 0;
};

} // namespace

class TestFocusWatcher : public QObject
{
    Q_OBJECT

private:
    // A real top-level window with several visible children: window deactivation reaches each of
    // them, which must still count as one loss of focus for the application. The application's
    // activation only changes with the window system's focus, so these tests run on X11.
    std::unique_ptr<QWidget> m_window;

    // Null when the application is not on the xcb platform; initTestCase fails the run in that
    // case.
    static xcb_connection_t* xcbConnection()
    {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        return x11 ? x11->connection() : nullptr;
    }

    // The window manager's part on Alt+Tab, played through the X server: the input focus moves to
    // our window or away from it, while our window stays visible.
    static void setInputFocus(xcb_window_t target)
    {
        // XCB_CURRENT_TIME keeps the server from ignoring the request as older than the last focus
        // change. Flushing sends the request now instead of leaving it in the client's buffer.
        xcb_set_input_focus(xcbConnection(), XCB_INPUT_FOCUS_POINTER_ROOT, target, XCB_CURRENT_TIME);
        xcb_flush(xcbConnection());
    }

    void activate()
    {
        setInputFocus(xcb_window_t(m_window->winId()));
        // Waits for both the application state and the widget's active flag, so the next
        // deactivate starts from a settled state.
        QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
        QTRY_VERIFY(m_window->isActiveWindow());
    }

    void deactivate()
    {
        // Giving the input focus to the root window takes focus from the application without
        // hiding the test window.
        setInputFocus(xcb_setup_roots_iterator(xcb_get_setup(xcbConnection())).data->root);
        QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationInactive);
        // The window stays visible, so any loss comes from the focus change alone.
        QVERIFY(m_window->isVisible());
    }

private slots:
    void initTestCase()
    {
        // Sets up the test logger before any watcher writes a record.
        initQuietTestLogger();
        QVERIFY2(xcbConnection(), "needs the xcb platform (run under Xvfb)");
    }

    void init()
    {
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        layout->addWidget(new QLabel(QStringLiteral("Question 1"), m_window.get()));
        layout->addWidget(new QLineEdit(m_window.get()));
        layout->addWidget(new QPushButton(QStringLiteral("Valider"), m_window.get()));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        activate();
    }

    void cleanup() { m_window.reset(); }

    // A watcher must start inactive with a zero count, including one built through the
    // meta-object. newInstance needs an invokable default constructor for that.
    void constructedInactive()
    {
        FocusWatcher watcher;
        QVERIFY(!watcher.isActive());
        QCOMPARE(watcher.lossCount(), 0);
        std::unique_ptr<QObject> made(FocusWatcher::staticMetaObject.newInstance());
        auto* viaMetaType = qobject_cast<FocusWatcher*>(made.get());
        QVERIFY(viaMetaType);
        QVERIFY(!viaMetaType->isActive());
        QCOMPARE(viaMetaType->lossCount(), 0);
    }

    // Without start, focus changes must produce no signal, no count and no log record.
    void deactivationWhileInactiveChangesNothing()
    {
        FocusWatcher watcher;
        QSignalSpy lost(&watcher, &FocusWatcher::focusLost);
        QSignalSpy gained(&watcher, &FocusWatcher::focusGained);
        LogCapture capture;
        deactivate();
        activate();
        QCOMPARE(lost.count(), 0);
        QCOMPARE(gained.count(), 0);
        QCOMPARE(watcher.lossCount(), 0);
        QVERIFY(!capture.contains(QStringLiteral("focus_lost")));
    }

    // Within one loss the order must be focusLost, then the count change, then focusGained on
    // return. The count must go 1, 2, 3 even though each visible child also sees the window's
    // deactivation.
    void threeLossesCountOnceEach()
    {
        FocusWatcher watcher;
        QStringList seen;
        connect(&watcher, &FocusWatcher::focusLost, this, [&](int n) { seen << QStringLiteral("lost:%1").arg(n); });
        connect(&watcher, &FocusWatcher::focusLossCountChanged, this,
            [&](int n) { seen << QStringLiteral("changed:%1").arg(n); });
        connect(&watcher, &FocusWatcher::focusGained, this, [&] { seen << QStringLiteral("gained"); });
        LogCapture capture;
        QVERIFY(watcher.start());
        QVERIFY(watcher.isActive());
        for (int i = 0; i < 3; ++i) {
            deactivate();
            activate();
        }
        QCOMPARE(seen,
            (QStringList {
                "lost:1", "changed:1", "gained", "lost:2", "changed:2", "gained", "lost:3", "changed:3", "gained" }));
        QCOMPARE(watcher.lossCount(), 3);
        // Each loss writes one focus_lost record at Debug level under the security component,
        // holding the running count and no correlation id.
        QCOMPARE(capture.count(QStringLiteral("focus_lost")), 3);
        const LogCapture::Record last = capture.last(QStringLiteral("focus_lost"));
        QCOMPARE(last.level, JsonLogger::Debug);
        QCOMPARE(last.component, QStringLiteral("security"));
        QCOMPARE(last.data, (QJsonObject { { "count", 3 } }));
        QVERIFY(last.correlationId.isEmpty());
    }

    // stop keeps the count. Losses while stopped are not counted, so the first loss after
    // restarting is number 4.
    void countSurvivesStopAndStart()
    {
        FocusWatcher watcher;
        QSignalSpy lost(&watcher, &FocusWatcher::focusLost);
        watcher.start();
        for (int i = 0; i < 3; ++i) {
            deactivate();
            activate();
        }
        watcher.stop();
        QVERIFY(!watcher.isActive());
        deactivate();
        activate();
        QCOMPARE(lost.count(), 3);
        watcher.start();
        deactivate();
        QCOMPARE(lost.count(), 4);
        QCOMPARE(lost.last().first().toInt(), 4);
    }

    // A second start must not install a second filter, which would report a single loss twice. One
    // stop then removes the filter completely.
    void startTwiceInstallsOnce()
    {
        FocusWatcher watcher;
        QSignalSpy lost(&watcher, &FocusWatcher::focusLost);
        QVERIFY(watcher.start());
        QVERIFY(watcher.start());
        deactivate();
        QCOMPARE(lost.count(), 1);
        activate();
        watcher.stop();
        deactivate();
        QCOMPARE(lost.count(), 1);
    }

    // The watcher observes without consuming. The probe, which filters after it, must still see
    // the one deactivation.
    void eventsContinueToTheirReceiver()
    {
        AppEventProbe probe;
        qApp->installEventFilter(&probe);
        FocusWatcher watcher;
        watcher.start(); // installed last, so it filters first
        QSignalSpy lost(&watcher, &FocusWatcher::focusLost);
        deactivate();
        qApp->removeEventFilter(&probe);
        QCOMPARE(lost.count(), 1);
        QCOMPARE(probe.deactivations, 1);
    }
};

PELLIX_TEST_MAIN(TestFocusWatcher)
#include "TestFocusWatcher.moc"
