/*
 * Checks the avatar helpers in two data-driven tests. isAllowed runs each URL through
 * AvatarImage::isAllowed against a fixed two-host list, and through hostOf. Only https with an
 * exact host, matched without regard to case, may pass. roundAvatar paints a red image with a
 * green centred square and asks for a 36-point avatar at a given device pixel ratio. It then
 * checks the pixmap's size and ratio, its transparent corners, and the colour at its centre and
 * near its left edge.
 */
#include "AvatarImage.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QPainter>
#include <QtTest>

class TestAvatarImage : public QObject
{
    Q_OBJECT

private slots:
    void isAllowed_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("host");
        QTest::newRow("https, allowed host") << "https://pellix.example/a.png" << true << "pellix.example";
        // Capitals in the URL still pass, and hostOf reports the host in lower case.
        QTest::newRow("https, www host in capitals")
            << "https://WWW.Pellix.Example/a.png" << true << "www.pellix.example";
        QTest::newRow("http") << "http://pellix.example/a.png" << false << "pellix.example";
        // Only exact host matches count: a sub-domain is refused, and so is a host that merely
        // starts with an allowed name.
        QTest::newRow("sub-domain") << "https://cdn.pellix.example/a.png" << false << "cdn.pellix.example";
        QTest::newRow("look-alike suffix")
            << "https://pellix.example.evil.test/a.png" << false << "pellix.example.evil.test";
        // The part before @ is user info, so the real host is evil.test and the URL is refused.
        QTest::newRow("user info trick") << "https://pellix.example@evil.test/a.png" << false << "evil.test";
        // With no host, hostOf gives an empty string, as it does for a URL that does not parse.
        QTest::newRow("file") << "file:///etc/passwd" << false << "";
        QTest::newRow("not a URL") << "https://exa mple/%zz" << false << "";
    }

    void isAllowed()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QFETCH(QString, host);
        const QStringList hosts { QStringLiteral("pellix.example"), QStringLiteral("www.pellix.example") };
        QCOMPARE(AvatarImage::isAllowed(QUrl(url), hosts), allowed);
        QCOMPARE(AvatarImage::hostOf(QUrl(url)), host);
    }

    void roundAvatar_data()
    {
        QTest::addColumn<QSize>("imageSize");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<int>("side");
        // The side in device pixels is 36 times the ratio: 36 at ratio 1, 72 at ratio 2, and 36 ×
        // 1.25 = 45 at ratio 1.25.
        QTest::newRow("wide image, ratio 1") << QSize(300, 100) << 1.0 << 36;
        QTest::newRow("tall image, ratio 2") << QSize(60, 200) << 2.0 << 72;
        QTest::newRow("ratio 1.25 rounds") << QSize(100, 100) << 1.25 << 45;
    }

    void roundAvatar()
    {
        QFETCH(QSize, imageSize);
        QFETCH(qreal, ratio);
        QFETCH(int, side);
        // Red everywhere except a green centred square: only green must survive the crop.
        QImage image(imageSize, QImage::Format_ARGB32);
        image.fill(Qt::red);
        // For 300×100 the square is 100 wide and starts at x = 100, so any crop away from the
        // centre would bring in red.
        const int square = qMin(imageSize.width(), imageSize.height());
        {
            QPainter p(&image);
            p.fillRect((imageSize.width() - square) / 2, (imageSize.height() - square) / 2, square, square, Qt::green);
        }
        const QPixmap pixmap = AvatarImage::roundAvatar(image, 36, ratio);
        QCOMPARE(pixmap.size(), QSize(side, side));
        QCOMPARE(pixmap.devicePixelRatio(), ratio);
        const QImage out = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        // Transparent corners show the avatar is masked to a circle.
        QCOMPARE(qAlpha(out.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(out.pixel(side - 1, side - 1)), 0);
        const QRgb centre = out.pixel(side / 2, side / 2);
        QCOMPARE(qAlpha(centre), 255);
        QVERIFY(qGreen(centre) > 200 && qRed(centre) < 40);
        // Two pixels in from the left on the middle row lies inside the circle, and red there
        // would mean the whole image was squeezed instead of its centred square being cropped.
        const QRgb edge = out.pixel(2, side / 2);
        QVERIFY(qRed(edge) < 60);
    }
};

PELLIX_TEST_MAIN(TestAvatarImage)
#include "TestAvatarImage.moc"
