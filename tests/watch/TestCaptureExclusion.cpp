/*
 * Checks CaptureExclusion on a platform that has no capture exclusion. Every request fails with
 * one fixed error text, a Guard changes nothing, and a screen grab taken inside a Guard matches
 * one taken without it. The first test depends on running before anything sets the process-wide
 * last error.
 */
#include "CaptureExclusion.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QtTest>

// The last error is process-wide: the first test must see it before anything enabled the exclusion.
class TestCaptureExclusion : public QObject
{
    Q_OBJECT

private slots:
    void lastErrorEmptyUntilFirstEnable()
    {
        QVERIFY(CaptureExclusion::lastError().isEmpty());
        QWidget window;
        {
            // Constructing and destroying a Guard must leave the last error empty.
            CaptureExclusion::Guard guard(&window);
        }
        QVERIFY(CaptureExclusion::lastError().isEmpty());
    }

    void everyRequestFailsWithTheFixedReason()
    {
        QWidget window;
        QVERIFY(!CaptureExclusion::isSupported());
        QVERIFY(!CaptureExclusion::enable(&window));
        QCOMPARE(CaptureExclusion::lastError(), QStringLiteral("plateforme sans exclusion de capture"));
        QVERIFY(!CaptureExclusion::isEnabled(&window));
        QVERIFY(!CaptureExclusion::disable(&window));
        // A null window fails in the same way and leaves the same error.
        QVERIFY(!CaptureExclusion::enable(nullptr));
        QCOMPARE(CaptureExclusion::lastError(), QStringLiteral("plateforme sans exclusion de capture"));
    }

    void grabInsideGuardMatchesGrabWithout()
    {
        QWidget window;
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, QColor(0x20, 0x80, 0xc0));
        window.setPalette(palette);
        window.setGeometry(40, 40, 200, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QScreen* screen = window.screen();
        QVERIFY(screen);
        // Window id 0 grabs the whole screen, so the comparison covers the window as the screen
        // shows it.
        const QImage without = screen->grabWindow(0).toImage();
        QImage within;
        {
            CaptureExclusion::Guard guard(&window);
            within = screen->grabWindow(0).toImage();
        }
        QVERIFY(!without.isNull());
        // Identical images show that the Guard had no visible effect, and afterwards the window is
        // not reported as excluded.
        QCOMPARE(within, without);
        QVERIFY(!CaptureExclusion::isEnabled(&window));
    }
};

PELLIX_TEST_MAIN(TestCaptureExclusion)
#include "TestCaptureExclusion.moc"
