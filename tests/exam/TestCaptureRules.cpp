#include "CaptureRules.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QtTest>

#include <climits>

Q_DECLARE_METATYPE(ExamCameraFormat)

class TestCaptureRules : public QObject
{
    Q_OBJECT

private slots:
    void darkFrame_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<bool>("dark");
        QImage black(1920, 1080, QImage::Format_RGB32);
        black.fill(Qt::black);
        QImage limit(32, 32, QImage::Format_RGB32);
        // 11*9 + 16*9 + 5*8 = 283.
        limit.fill(QColor(9, 9, 8));
        QImage justAbove(32, 32, QImage::Format_RGB32);
        // 11*10 + 16*10 + 5*4 = 290.
        justAbove.fill(QColor(10, 10, 4));
        QImage onePixel = black.copy();
        // A bright block that survives the 16 x 16 reduction as one pixel.
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x)
                onePixel.setPixel(x, y, qRgb(255, 255, 255));
        QImage exactly(16, 16, QImage::Format_RGB32);
        // 77 + 176 + 30 = 283; one more unit of blue gives 288, past the 287 limit.
        exactly.fill(QColor(7, 11, 6));
        QImage above(16, 16, QImage::Format_RGB32);
        above.fill(QColor(7, 11, 7));
        QTest::newRow("black full HD") << black << true;
        QTest::newRow("near black") << limit << true;
        QTest::newRow("weighted sum 290") << justAbove << false;
        QTest::newRow("one bright reduced pixel") << onePixel << false;
        QTest::newRow("weighted sum 283") << exactly << true;
        QTest::newRow("weighted sum 288") << above << false;
        QTest::newRow("null image") << QImage() << false;
    }

    void darkFrame()
    {
        QFETCH(QImage, image);
        QFETCH(bool, dark);
        QCOMPARE(CaptureRules::isDarkFrame(image), dark);
    }

    void cameraFormat_data()
    {
        QTest::addColumn<QList<ExamCameraFormat>>("formats");
        QTest::addColumn<int>("chosen");
        QTest::newRow("none offered") << QList<ExamCameraFormat>() << -1;
        QTest::newRow("smallest qualifying width")
            << QList<ExamCameraFormat> { { 1280, 720, 30, true }, { 800, 600, 30, true }, { 640, 480, 30, false } }
            << 1;
        QTest::newRow("too slow or too narrow")
            << QList<ExamCameraFormat> { { 640, 480, 9.5f, true }, { 320, 240, 30, true } } << -1;
        QTest::newRow("first of equal widths")
            << QList<ExamCameraFormat> { { 640, 480, 30, true }, { 640, 360, 30, true } } << 0;
    }

    void cameraFormat()
    {
        QFETCH(QList<ExamCameraFormat>, formats);
        QFETCH(int, chosen);
        QCOMPARE(CaptureRules::chooseCameraFormat(formats), chosen);
    }

    void interval_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("ms");
        QTest::newRow("a minute") << 60 << 60000;
        QTest::newRow("largest period the timer holds") << INT_MAX / 1000 << INT_MAX / 1000 * 1000;
        QTest::newRow("a period past the timer's range saturates") << INT_MAX / 1000 + 1 << INT_MAX;
        QTest::newRow("largest int saturates") << INT_MAX << INT_MAX;
        QTest::newRow("a negative period gives none") << -5 << 0;
    }

    void interval()
    {
        QFETCH(int, seconds);
        QFETCH(int, ms);
        QCOMPARE(CaptureRules::intervalMs(seconds), ms);
    }
};

PELLIX_TEST_MAIN(TestCaptureRules)
#include "TestCaptureRules.moc"
