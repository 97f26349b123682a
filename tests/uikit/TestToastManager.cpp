#include "TestEnvironment.h"
#include "ToastManager.h"
#include "ToastPlacement.h"
#include "UiStyleManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QTimer>
#include <QtTest>

#include <memory>

// Each test uses its own manager and host, so nothing queued by one test reaches the next.
class TestToastManager : public QObject
{
    Q_OBJECT

private:
    static QList<QFrame*> toasts(QWidget* host)
    {
        return host->findChildren<QFrame*>(QStringLiteral("QpxToast"), Qt::FindDirectChildrenOnly);
    }

    // Toasts that can be seen: not fully faded.
    static QList<QFrame*> visibleToasts(QWidget* host)
    {
        QList<QFrame*> out;
        for (QFrame* toast : toasts(host)) {
            auto* effect = qobject_cast<QGraphicsOpacityEffect*>(toast->graphicsEffect());
            if (toast->isVisible() && (!effect || effect->opacity() > 0.0))
                out.append(toast);
        }
        return out;
    }

    static QString text(QFrame* toast) { return toast->findChild<QLabel*>()->text(); }

    static std::unique_ptr<QWidget> shownHost(int width, int height)
    {
        auto host = std::make_unique<QWidget>();
        host->resize(width, height);
        host->show();
        return host;
    }

private slots:
    void initTestCase() { UiStyleManager::instance()->applyTheme(QStringLiteral("light")); }

    void oneAtATimeInOrder()
    {
        ToastManager manager;
        auto host = shownHost(800, 600);
        manager.setHost(host.get());
        for (const char* message : { "un", "deux", "trois" })
            manager.show(QString::fromLatin1(message), { 120, QStringLiteral("info") });
        QStringList seen;
        int most = 0;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3000 && !(seen.size() == 3 && toasts(host.get()).isEmpty())) {
            const QList<QFrame*> now = visibleToasts(host.get());
            most = std::max(most, int(now.size()));
            for (QFrame* toast : now) {
                if (seen.isEmpty() || seen.last() != text(toast))
                    seen.append(text(toast));
            }
            QTest::qWait(5);
        }
        QCOMPARE(most, 1);
        QCOMPARE(seen, QStringList({ "un", "deux", "trois" }));
        QTRY_VERIFY(toasts(host.get()).isEmpty());
    }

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
        auto host = shownHost(800, 600);
        manager.setHost(host.get());
        QElapsedTimer clock;
        clock.start();
        manager.show(QStringLiteral("Configuration rechargée"), { duration, QString() });
        QCOMPARE(toasts(host.get()).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(toasts(host.get()).isEmpty(), 5000);
        QVERIFY2(clock.elapsed() >= 3000 && clock.elapsed() < 4500, qPrintable(QString::number(clock.elapsed())));
    }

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
        if (maxWidth >= 352)
            QCOMPARE(toast->width(), maxWidth);
        else
            QVERIFY(toast->width() < maxWidth);
        QCOMPARE(toast->x(), (hostWidth - toast->width()) / 2);
        QCOMPARE(toast->y(), 600 - toast->height() - 88);
        QVERIFY(toast->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(toast->findChild<QLabel*>()->textFormat(), Qt::PlainText);

        const int widthBefore = toast->width();
        host->resize(hostWidth + 200, 700);
        if (maxWidth == 352)
            QCOMPARE(toast->width(), 460); // room for more: the width is worked out again
        else
            QCOMPARE(toast->width(), widthBefore);
        QCOMPARE(toast->x(), (hostWidth + 200 - toast->width()) / 2);
        QCOMPARE(toast->y(), 700 - toast->height() - 88);
    }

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
        QCOMPARE(ToastPlacement::geometry(QSize(800, 600), QSize(200, 40)), QRect(300, 472, 200, 40));
    }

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

    void messageOnlyIsInfo()
    {
        ToastManager manager;
        auto host = shownHost(800, 600);
        manager.setHost(host.get());
        QElapsedTimer clock;
        clock.start();
        manager.show(QStringLiteral("Configuration rechargée"));
        QFrame* toast = toasts(host.get()).value(0);
        QVERIFY(toast);
        QCOMPARE(toast->property("variant").toString(), QStringLiteral("info"));
        QTRY_VERIFY_WITH_TIMEOUT(toasts(host.get()).isEmpty(), 5000);
        QVERIFY2(clock.elapsed() >= 3000, qPrintable(QString::number(clock.elapsed())));
    }

    void noHostDropsTheToast()
    {
        ToastManager manager;
        manager.show(QStringLiteral("perdu"), { 100, QString() });
        auto host = shownHost(800, 600);
        manager.setHost(host.get());
        QTest::qWait(20);
        QVERIFY(toasts(host.get()).isEmpty());
    }

    void destroyedHostDoesNotStallTheQueue()
    {
        ToastManager manager;
        auto first = shownHost(800, 600);
        manager.setHost(first.get());
        manager.show(QStringLiteral("avant"), { 60000, QString() });
        QCOMPARE(toasts(first.get()).size(), 1);
        first.reset();

        auto second = shownHost(800, 600);
        manager.setHost(second.get());
        manager.show(QStringLiteral("après"), { 60000, QString() });
        QTRY_COMPARE(toasts(second.get()).size(), 1);
        QCOMPARE(text(toasts(second.get()).first()), QStringLiteral("après"));
    }
};

PELLIX_TEST_MAIN(TestToastManager)
#include "TestToastManager.moc"
