/*
 * Exercises the toast queue of ToastManager, which shows each message as a frame named QpxToast
 * directly over a host widget, one at a time, for a display time it hands to a ToastTimer.
 * SteppedToastTimer takes the place of the real timer so a test can record each requested delay
 * and end displays when it chooses. The helpers flush deferred deletes and then read back which
 * toasts remain. Other tests check the placement rule, both on ToastPlacement directly and on a
 * shown toast, as well as the variant property, the three-second default, and that toasts and
 * waiting messages disappear with their host.
 */
#include "TestEnvironment.h"
#include "ToastManager.h"
#include "ToastPlacement.h"
#include "ToastTimer.h"
#include "UiStyleManager.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Records each display time and fires only when the test steps it.
class SteppedToastTimer : public ToastTimer
{
public:
    // Only stores the request; nothing fires from here. The delay list keeps every request in call
    // order, so a test can compare the whole history.
    void schedule(int delayMs, QObject* context, std::function<void()> fire) override
    {
        delays.append(delayMs);
        pending.append({ context, std::move(fire) });
    }

    // Ends the oldest waiting display time, as its timer would; false when none waits.
    bool step()
    {
        // An entry whose context object has been deleted is dropped without firing, as a timer
        // tied to a destroyed object would be. The loop then tries the next entry.
        while (!pending.isEmpty()) {
            const Pending next = pending.takeFirst();
            // The QPointer reads null once its object is deleted.
            if (next.context) {
                next.fire();
                return true;
            }
        }
        return false;
    }

    // Every delay passed to schedule, in call order, including delays for toasts that are already
    // gone.
    QList<int> delays;

private:
    // A display end that is still waiting; its callback runs only while its context still lives.
    struct Pending
    {
        QPointer<QObject> context;
        std::function<void()> fire;
    };
    QList<Pending> pending;
};

} // namespace

// Each test uses its own manager and host, so nothing queued by one test reaches the next.
class TestToastManager : public QObject
{
    Q_OBJECT

private:
    // The toasts over the host; one whose fade-out has ended is gone.
    static QList<QFrame*> toasts(QWidget* host)
    {
        // A toast removed through deleteLater stays a child until its DeferredDelete event runs.
        // Flushing those events first makes a finished toast drop out of the list at once.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Only direct children are counted, so a frame nested inside a toast is not mistaken for
        // another toast.
        return host->findChildren<QFrame*>(QStringLiteral("QpxToast"), Qt::FindDirectChildrenOnly);
    }

    static QStringList texts(QWidget* host)
    {
        QStringList out;
        for (QFrame* toast : toasts(host))
            out.append(text(toast));
        return out;
    }

    // Assumes that each toast holds a label and that the first QLabel found carries the message.
    static QString text(QFrame* toast) { return toast->findChild<QLabel*>()->text(); }

    // The caller owns the host, and resetting the pointer deletes it; toastsLeaveWithTheirHost
    // relies on that.
    static std::unique_ptr<QWidget> shownHost(int width, int height)
    {
        auto host = std::make_unique<QWidget>();
        host->resize(width, height);
        host->show();
        return host;
    }

private slots:
    // Toasts are styled through the process-wide theme, so one theme is applied before any test
    // runs.
    void initTestCase() { UiStyleManager::instance()->applyTheme(QStringLiteral("light")); }

    // Each toast for its own display time, one after another, never two at once.
    void oneAtATimeInOrder()
    {
        ToastManager manager;
        auto timer = std::make_shared<SteppedToastTimer>();
        manager.setDisplayTimer(timer);
        auto host = shownHost(800, 600);
        manager.setHost(host.get());
        manager.show(QStringLiteral("un"), { 120, QStringLiteral("info") });
        manager.show(QStringLiteral("deux"), { 4000, QStringLiteral("info") });
        manager.show(QStringLiteral("trois"), { 9000, QStringLiteral("info") });
        // Only the first toast is shown and only its delay has been requested. The next delay is
        // asked for only after the previous display ends.
        QCOMPARE(texts(host.get()), QStringList { "un" });
        QCOMPARE(timer->delays, QList<int> { 120 });
        // Stepping ends the 120 ms display. The next toast can appear only after the fade-out,
        // hence QTRY.
        QVERIFY(timer->step());
        QTRY_COMPARE(texts(host.get()), QStringList { "deux" });
        QCOMPARE(timer->delays, (QList<int> { 120, 4000 }));
        QVERIFY(timer->step());
        QTRY_COMPARE(texts(host.get()), QStringList { "trois" });
        QCOMPARE(timer->delays, (QList<int> { 120, 4000, 9000 }));
        QVERIFY(timer->step());
        // Once the third display and its fade have ended, nothing is left in the queue: no fourth
        // delay was requested and there is nothing to step.
        QTRY_VERIFY(toasts(host.get()).isEmpty());
        QCOMPARE(timer->delays.size(), 3);
        QVERIFY(!timer->step());
    }

    // Both zero and a negative duration must be replaced by the 3000 ms default.
    void nonPositiveDurationMeansThreeSeconds_data()
    {
        QTest::addColumn<int>("duration");
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -5;
    }

    void nonPositiveDurationMeansThreeSeconds()
    {
        QFETCH(int, duration);
        ToastManager manager;
        auto timer = std::make_shared<SteppedToastTimer>();
        manager.setDisplayTimer(timer);
        auto host = shownHost(800, 600);
        manager.setHost(host.get());
        // An empty variant; only the delay is checked here.
        manager.show(QStringLiteral("Configuration rechargée"), { duration, QString() });
        QCOMPARE(toasts(host.get()).size(), 1);
        QCOMPARE(timer->delays, QList<int> { 3000 });
        QVERIFY(timer->step());
        QTRY_VERIFY(toasts(host.get()).isEmpty());
    }

    // Without a stepped timer the display time runs on a real one.
    void realTimerEndsTheToast()
    {
        // No setDisplayTimer call, so the manager uses its own timer. QTRY's default wait must
        // outlast the 50 ms display plus the fade.
        ToastManager manager;
        auto host = shownHost(800, 600);
        manager.setHost(host.get());
        manager.show(QStringLiteral("bref"), { 50, QString() });
        QCOMPARE(toasts(host.get()).size(), 1);
        QTRY_VERIFY(toasts(host.get()).isEmpty());
    }

    // maxWidth is the exact width expected for the long message and an exclusive upper bound for
    // the short one. On a 400-wide host the width is 400 - 48 = 352; on a 1200-wide host 1200 - 48
    // = 1152 is larger than the cap, so 460 applies.
    void placement_data()
    {
        QTest::addColumn<int>("hostWidth");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("maxWidth");
        const QString longMessage
            = QString(QStringLiteral("Un message vraiment long pour la notification. ")).repeated(4);
        QTest::newRow("narrow host caps at width - 48") << 400 << longMessage << 352;
        QTest::newRow("wide host caps at 460") << 1200 << longMessage << 460;
        QTest::newRow("short message is narrower") << 1200 << "OK" << 100;
    }

    void placement()
    {
        QFETCH(int, hostWidth);
        QFETCH(QString, message);
        QFETCH(int, maxWidth);
        ToastManager manager;
        auto host = shownHost(hostWidth, 600);
        manager.setHost(host.get());
        manager.show(message, { 5000, QString() });
        QFrame* toast = toasts(host.get()).value(0);
        QVERIFY(toast);
        // A value of 352 or more marks a row whose message is long enough to reach the limit.
        if (maxWidth >= 352)
            QCOMPARE(toast->width(), maxWidth);
        else
            QVERIFY(toast->width() < maxWidth);
        // The toast is centred horizontally using integer division, and its bottom edge sits 88
        // pixels above the bottom of the host.
        QCOMPARE(toast->x(), (hostWidth - toast->width()) / 2);
        QCOMPARE(toast->y(), 600 - toast->height() - 88);
        // The toast must let mouse events through to the widgets beneath it and must render the
        // message as plain text.
        QVERIFY(toast->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(toast->findChild<QLabel*>()->textFormat(), Qt::PlainText);

        const int widthBefore = toast->width();
        // Resizing the host must place the toast again. For the narrow row the new limit is 600 -
        // 48 = 552, which is above the cap, so the width grows to 460. A capped toast or a short
        // one keeps its width.
        host->resize(hostWidth + 200, 700);
        if (maxWidth == 352)
            QCOMPARE(toast->width(), 460); // room for more: the width is worked out again
        else
            QCOMPARE(toast->width(), widthBefore);
        QCOMPARE(toast->x(), (hostWidth + 200 - toast->width()) / 2);
        QCOMPARE(toast->y(), 700 - toast->height() - 88);
    }

    // width(hostWidth, wanted) is the smallest of wanted, hostWidth - 48 and 460. A wanted width
    // of 200 fits as it is; on a 400-wide host 400 - 48 = 352 wins; on a 1200-wide host the 460
    // cap wins.
    void placementRule_data()
    {
        QTest::addColumn<int>("hostWidth");
        QTest::addColumn<int>("wanted");
        QTest::addColumn<int>("width");
        QTest::newRow("wanted fits") << 1200 << 200 << 200;
        QTest::newRow("side clearance") << 400 << 1000 << 352;
        QTest::newRow("cap") << 1200 << 1000 << 460;
    }

    void placementRule()
    {
        QFETCH(int, hostWidth);
        QFETCH(int, wanted);
        QFETCH(int, width);
        QCOMPARE(ToastPlacement::width(hostWidth, wanted), width);
        QCOMPARE(ToastPlacement::wantedWidth(100, 16, 18), 138);
        // A 200x40 toast on an 800x600 host: x = (800 - 200) / 2 = 300 and y = 600 - 40 - 88 =
        // 472.
        QCOMPARE(ToastPlacement::geometry(QSize(800, 600), QSize(200, 40)), QRect(300, 472, 200, 40));
    }

    // An empty variant must leave the dynamic property unset, not set it to an empty string.
    void variantProperty_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::newRow("empty sets nothing") << "";
        QTest::newRow("danger") << "danger";
        QTest::newRow("info") << "info";
    }

    void variantProperty()
    {
        QFETCH(QString, variant);
        ToastManager manager;
        auto host = shownHost(800, 600);
        manager.setHost(host.get());
        manager.show(QStringLiteral("x"), { 5000, variant });
        QFrame* toast = toasts(host.get()).value(0);
        QVERIFY(toast);
        QCOMPARE(toast->property("variant").isValid(), !variant.isEmpty());
        if (!variant.isEmpty())
            QCOMPARE(toast->property("variant").toString(), variant);
    }

    // Calling show with only a message must default to the info variant and to the 3000 ms display
    // time.
    void messageOnlyIsInfo()
    {
        ToastManager manager;
        auto timer = std::make_shared<SteppedToastTimer>();
        manager.setDisplayTimer(timer);
        auto host = shownHost(800, 600);
        manager.setHost(host.get());
        manager.show(QStringLiteral("Configuration rechargée"));
        QFrame* toast = toasts(host.get()).value(0);
        QVERIFY(toast);
        QCOMPARE(toast->property("variant").toString(), QStringLiteral("info"));
        QCOMPARE(timer->delays, QList<int> { 3000 });
    }

    // A message shown while no host is set is dropped, not kept for a host set later. The 20 ms
    // wait lets any posted work run before the check.
    void noHostDropsTheToast()
    {
        ToastManager manager;
        manager.show(QStringLiteral("perdu"), { 100, QString() });
        auto host = shownHost(800, 600);
        manager.setHost(host.get());
        QTest::qWait(20);
        QVERIFY(toasts(host.get()).isEmpty());
    }

    // A window that goes takes its toasts along: the one it showed does not stall the queue, and
    // messages waiting behind it are not shown on the next window.
    void toastsLeaveWithTheirHost_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::newRow("one toast showing") << QStringList { QStringLiteral("avant") };
        QTest::newRow("a message waiting behind it")
            << QStringList { QStringLiteral("avant"), QStringLiteral("en attente") };
    }
    void toastsLeaveWithTheirHost()
    {
        QFETCH(QStringList, before);
        ToastManager manager;
        auto first = shownHost(800, 600);
        manager.setHost(first.get());
        for (const QString& message : before)
            manager.show(message, { 60000, QString() });
        QCOMPARE(toasts(first.get()).size(), 1);
        // Deleting the first host also deletes its child toast. The manager must then neither wait
        // for that toast's display to end nor carry the waiting message over to the next host.
        first.reset();

        auto second = shownHost(800, 600);
        manager.setHost(second.get());
        manager.show(QStringLiteral("après"), { 60000, QString() });
        // QTRY because the new toast may appear asynchronously. Exactly one toast, showing the new
        // message, proves the old queue was dropped.
        QTRY_COMPARE(toasts(second.get()).size(), 1);
        QCOMPARE(text(toasts(second.get()).first()), QStringLiteral("après"));
    }
};

PELLIX_TEST_MAIN(TestToastManager)
#include "TestToastManager.moc"
