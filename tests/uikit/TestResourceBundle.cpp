/*
 * Checks the resource bundle compiled into the library, from inside a test. It checks that each
 * expected path opens, that images have their pixel sizes, that logos are centred and that the
 * small logos match a scaled large one. It also checks that the window icon and the ICO file hold
 * their sizes, that both fonts register under one family, that both cascades parse through OpenCV,
 * and that licence texts start and read as expected. Each data function feeds rows through QFETCH
 * into the test of the same name, and read is the helper they share for raw bytes.
 */
#include "ApplicationIcon.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QtEndian>
#include <QtTest>

#include <opencv2/core/persistence.hpp>
#include <opencv2/objdetect.hpp>

// The compiled bundle as the library carries it: no Q_INIT_RESOURCE anywhere in this test.
class TestResourceBundle : public QObject
{
    Q_OBJECT

private:
    // Gives an empty array when the file cannot be opened, so a missing resource and an empty one
    // fail the same checks.
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void everyPathOpens_data()
    {
        QTest::addColumn<QString>("path");
        const char* const paths[] = {
            ":/app/icon_16.png",
            ":/app/icon_32.png",
            ":/app/icon_48.png",
            ":/app/icon_64.png",
            ":/app/icon_128.png",
            ":/app/icon.ico",
            ":/fonts/nunito-400.ttf",
            ":/fonts/nunito-700.ttf",
            ":/images/logo_light.png",
            ":/images/logo_dark.png",
            ":/images/logo_light_170.png",
            ":/images/logo_light_170@2x.png",
            ":/images/logo_dark_170.png",
            ":/images/logo_dark_170@2x.png",
            ":/theme/resources/theme.qss",
            ":/theme/resources/icons/check.png",
            ":/theme/resources/icons/check@2x.png",
            ":/theme/resources/icons/clear.png",
            ":/theme/resources/icons/clear@2x.png",
            ":/haarcascades/haarcascade_frontalface_default.xml",
            ":/haarcascades/haarcascade_eye.xml",
            ":/licenses/00-Licence-Pellix-Exam.txt",
            ":/licenses/01-Composants-tiers.txt",
            ":/licenses/LGPL-2.1.txt",
            ":/licenses/Nunito-OFL-1.1.txt",
            ":/licenses/OpenCV.txt",
            ":/licenses/Qt-GPL-3.0.txt",
            ":/licenses/Qt-LGPL-3.0.txt",
        };
        // Each path doubles as its row name, so a failure names the file.
        for (const char* path : paths)
            QTest::newRow(path) << QString::fromLatin1(path);
    }

    void everyPathOpens()
    {
        QFETCH(QString, path);
        // A path that does not open, or that opens to zero bytes, fails here.
        QVERIFY(!read(path).isEmpty());
    }

    void imageSizes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        // Five rows, one per square icon: 48, for example, gives ":/app/icon_48.png", expected at
        // 48×48.
        for (int size : { 16, 32, 48, 64, 128 }) {
            QTest::addRow("icon %d", size) << QStringLiteral(":/app/icon_%1.png").arg(size) << QSize(size, size);
        }
        QTest::newRow("light logo") << ":/images/logo_light.png" << QSize(1796, 455);
        QTest::newRow("dark logo") << ":/images/logo_dark.png" << QSize(1796, 455);
        QTest::newRow("light logo for the sign-in") << ":/images/logo_light_170.png" << QSize(170, 43);
        QTest::newRow("dark logo for the sign-in") << ":/images/logo_dark_170.png" << QSize(170, 43);
        QTest::newRow("light logo for the sign-in at 2x") << ":/images/logo_light_170@2x.png" << QSize(340, 86);
        QTest::newRow("dark logo for the sign-in at 2x") << ":/images/logo_dark_170@2x.png" << QSize(340, 86);
        QTest::newRow("check") << ":/theme/resources/icons/check.png" << QSize(16, 16);
        QTest::newRow("check at 2x") << ":/theme/resources/icons/check@2x.png" << QSize(32, 32);
        QTest::newRow("clear") << ":/theme/resources/icons/clear.png" << QSize(16, 16);
        QTest::newRow("clear at 2x") << ":/theme/resources/icons/clear@2x.png" << QSize(32, 32);
    }

    void imageSizes()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        // A path that does not load gives a null image of size 0×0, which fails against every row.
        QCOMPARE(QImage(path).size(), size);
    }

    void logoDrawnWithEvenMargins_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("light") << ":/images/logo_light.png";
        QTest::newRow("dark") << ":/images/logo_dark.png";
        QTest::newRow("light for the sign-in") << ":/images/logo_light_170.png";
        QTest::newRow("dark for the sign-in") << ":/images/logo_dark_170.png";
        QTest::newRow("light for the sign-in at 2x") << ":/images/logo_light_170@2x.png";
        QTest::newRow("dark for the sign-in at 2x") << ":/images/logo_dark_170@2x.png";
    }

    // Dialogs centre the image: transparent margins of different widths would put the drawing off centre.
    void logoDrawnWithEvenMargins()
    {
        QFETCH(QString, path);
        // ARGB32 gives a readable alpha for each pixel, whatever the file's own format.
        const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!image.isNull());
        // Starting left at the width and right at -1 leaves right below left when no pixel is
        // drawn, which the check after the loops turns into a failure.
        int left = image.width();
        int right = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Any alpha above zero counts as drawn, so faint anti-aliased edges set the bounds
                // too.
                if (qAlpha(image.pixel(x, y)) != 0) {
                    left = qMin(left, x);
                    right = qMax(right, x);
                }
            }
        }
        QVERIFY(right >= left);
        // Worked case: width 170, first drawn column 10 and last drawn column 158 give a right
        // margin of 170 - 1 - 158 = 11, and |10 - 11| = 1 passes; the one pixel of slack covers an
        // odd number of free columns, which cannot split evenly.
        const int rightMargin = image.width() - 1 - right;
        QVERIFY2(qAbs(left - rightMargin) <= 1, qPrintable(QStringLiteral("%1 and %2").arg(left).arg(rightMargin)));
    }

    void smallLogosAreTheLargeOnesScaled_data()
    {
        QTest::addColumn<QString>("large");
        QTest::addColumn<QString>("small");
        QTest::newRow("light") << ":/images/logo_light.png"
                               << ":/images/logo_light_170.png";
        QTest::newRow("dark") << ":/images/logo_dark.png"
                              << ":/images/logo_dark_170.png";
        // The 2x files are checked against the same large logo, scaled to their own width.
        QTest::newRow("light at 2x") << ":/images/logo_light.png"
                                     << ":/images/logo_light_170@2x.png";
        QTest::newRow("dark at 2x") << ":/images/logo_dark.png"
                                    << ":/images/logo_dark_170@2x.png";
    }

    // The sign-in dialog once scaled the large logo itself: the files it loads now must show the
    // same picture, up to the rounding of premultiplied pixels.
    void smallLogosAreTheLargeOnesScaled()
    {
        QFETCH(QString, large);
        QFETCH(QString, small);
        const QImage shipped = QImage(small).convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!shipped.isNull());
        // Scaling in premultiplied form keeps the colour of transparent pixels from bleeding into
        // the edges; the result goes back to ARGB32 to match the shipped file.
        const QImage scaled = QImage(large)
                                  .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                  .scaledToWidth(shipped.width(), Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_ARGB32);
        // Only the width is imposed and the height follows the aspect ratio, so this also catches
        // a file of the wrong proportions.
        QCOMPARE(scaled.size(), shipped.size());
        int worst = 0;
        for (int y = 0; y < scaled.height(); ++y) {
            for (int x = 0; x < scaled.width(); ++x) {
                const QRgb a = scaled.pixel(x, y);
                const QRgb b = shipped.pixel(x, y);
                // Colour only counts where the pixel is not all but transparent.
                const int colour = qMin(qAlpha(a), qAlpha(b)) < 16
                    ? 0
                    : qMax(qMax(qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b))), qAbs(qBlue(a) - qBlue(b)));
                // worst keeps the largest channel difference seen anywhere: alphas 200 and 199
                // with reds 100 and 102 give 2 for colour and 1 for alpha, so 2, still within the
                // bound.
                worst = qMax(worst, qMax(colour, qAbs(qAlpha(a) - qAlpha(b))));
            }
        }
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
    }

    void windowIconHoldsEverySize()
    {
        const QIcon icon = applicationIcon();
        const QList<QSize> sizes { { 16, 16 }, { 32, 32 }, { 48, 48 }, { 64, 64 }, { 128, 128 } };
        // The comparison is order-sensitive: the five sizes must come out in exactly this order.
        QCOMPARE(icon.availableSizes(), sizes);
        for (const QSize& size : sizes) {
            // Each size must match, pixel for pixel, the PNG of the same width.
            const QImage file(QStringLiteral(":/app/icon_%1.png").arg(size.width()));
            // A pixmap keeps its pixels premultiplied, and taking that back rounds differently from
            // one CPU to the next: the file is compared in the form the pixmap holds.
            QCOMPARE(icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                file.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
    }

    void iconFileHoldsThreeSizes()
    {
        // An ICO file opens with a six-byte header (reserved, type, image count), followed by one
        // 16-byte directory entry per image, all little-endian.
        const QByteArray ico = read(QStringLiteral(":/app/icon.ico"));
        // More than 6 + 3 × 16 = 54 bytes ensures all three entries can be read.
        QVERIFY(ico.size() > 6 + 3 * 16);
        // Type 1 marks an icon file; the next field is the image count, here three.
        QCOMPARE(qFromLittleEndian<quint16>(ico.constData() + 2), quint16(1));
        QCOMPARE(qFromLittleEndian<quint16>(ico.constData() + 4), quint16(3));
        QList<int> sizes;
        for (int i = 0; i < 3; ++i) {
            // Entry i starts at byte 6 + 16 × i, for example 22 for the second: its first byte is
            // the width, and bytes 8 and 12 hold the data length and offset.
            const char* entry = ico.constData() + 6 + 16 * i;
            sizes.append(quint8(entry[0]));
            const quint32 length = qFromLittleEndian<quint32>(entry + 8);
            const quint32 offset = qFromLittleEndian<quint32>(entry + 12);
            // The image data must lie inside the file before it is sliced out and decoded.
            QVERIFY(offset + length <= quint32(ico.size()));
            // The decoded image's width must agree with the width the directory states.
            QCOMPARE(QImage::fromData(ico.mid(offset, length)).width(), int(quint8(entry[0])));
        }
        // The widths must appear in this order, largest first.
        QCOMPARE(sizes, QList<int>({ 48, 32, 16 }));
    }

    void fontsLoadAsNunito_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("regular") << ":/fonts/nunito-400.ttf";
        QTest::newRow("bold") << ":/fonts/nunito-700.ttf";
    }

    void fontsLoadAsNunito()
    {
        QFETCH(QString, path);
        const int id = QFontDatabase::addApplicationFont(path);
        // A negative id means the font did not register.
        QVERIFY(id >= 0);
        // Each file must name exactly one family, and the same one for both weights.
        QCOMPARE(QFontDatabase::applicationFontFamilies(id), QStringList { QStringLiteral("Nunito") });
    }

    void cascadesParse_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("face") << ":/haarcascades/haarcascade_frontalface_default.xml";
        QTest::newRow("eye") << ":/haarcascades/haarcascade_eye.xml";
    }

    void cascadesParse()
    {
        QFETCH(QString, path);
        const QByteArray xml = read(path);
        cv::CascadeClassifier classifier;
        bool loaded = false;
        try {
            // MEMORY makes the string the XML content itself rather than a file name, so the
            // cascade is read straight from the resource bytes.
            cv::FileStorage storage(xml.toStdString(), cv::FileStorage::READ | cv::FileStorage::MEMORY);
            loaded = classifier.read(storage.getFirstTopLevelNode());
        } catch (const cv::Exception& e) {
            // An OpenCV exception becomes the failure message instead of escaping the test.
            QFAIL(e.what());
        }
        QVERIFY(loaded);
        // A classifier that reads without error but holds no cascade still fails.
        QVERIFY(!classifier.empty());
    }

    void licenceTexts_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("body");
        QTest::newRow("own agreement") << ":/licenses/00-Licence-Pellix-Exam.txt"
                                       << "CONTRAT DE LICENCE"
                                       << "droit français";
        QTest::newRow("components") << ":/licenses/01-Composants-tiers.txt"
                                    << "COMPOSANTS TIERS"
                                    << "FFmpeg";
        QTest::newRow("lgpl 2.1") << ":/licenses/LGPL-2.1.txt"
                                  << "Licence publique"
                                  << "Version 2.1, February 1999";
        QTest::newRow("nunito") << ":/licenses/Nunito-OFL-1.1.txt"
                                << "Police Nunito"
                                << "SIL OPEN FONT LICENSE";
        QTest::newRow("opencv") << ":/licenses/OpenCV.txt"
                                << "OpenCV"
                                << "Apache License";
        QTest::newRow("qt gpl") << ":/licenses/Qt-GPL-3.0.txt"
                                << "Qt est distribué sous la licence GNU LGPL 3, qui complète"
                                << "GNU GENERAL PUBLIC LICENSE";
        QTest::newRow("qt lgpl") << ":/licenses/Qt-LGPL-3.0.txt"
                                 << "Licence publique"
                                 << "GNU LESSER GENERAL PUBLIC LICENSE";
    }

    void licenceTexts()
    {
        QFETCH(QString, path);
        QFETCH(QString, heading);
        QFETCH(QString, body);
        // Decoded as UTF-8 so that accented headings compare correctly.
        const QString text = QString::fromUtf8(read(path));
        // The heading is matched case-sensitively at the very start; on failure the first 80
        // characters show what the file opens with.
        QVERIFY2(text.startsWith(heading), qPrintable(text.left(80)));
        // The body phrase may sit anywhere, in any case.
        QVERIFY(text.contains(body, Qt::CaseInsensitive));
    }

    void ownTextsNamePublisher()
    {
        for (const char* path : { ":/licenses/00-Licence-Pellix-Exam.txt", ":/licenses/01-Composants-tiers.txt" }) {
            const QString text = QString::fromUtf8(read(QString::fromLatin1(path)));
            // The upper-case name written after an at sign must not appear in either text, while
            // the mixed-case name must.
            QVERIFY(!text.contains(QLatin1Char('@') + QStringLiteral("PELLIX")));
            QVERIFY(text.contains(QStringLiteral("Pellix")));
        }
    }
};

PELLIX_TEST_MAIN(TestResourceBundle)
#include "TestResourceBundle.moc"
