/*
 * Tests the frame helpers behind the presence check: the eye search of CascadePresenceDetector on
 * real pictures and built frames, and the eye region cut from a face. It also tests choosing the
 * largest face, converting camera frames to grey, RGB and a scaled pixmap, and the MicroMotion
 * score. One detector, filled from the embedded cascades in initTestCase, serves the tests that
 * need real cascades; the others build their own detector or call the free functions directly.
 * Fixture pictures are read from PELLIX_TEST_DATA_DIR.
 */
#include "CascadePresenceDetector.h"
#include "PresenceCascades.h"
#include "PresenceFrame.h"

#include <QtTest>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

// Declared so these OpenCV types can be held in a QVariant, which QTest data columns such as
// eyeRegion_data's need.
Q_DECLARE_METATYPE(cv::Rect)
Q_DECLARE_METATYPE(cv::Size)

namespace {

cv::Mat fixture(const char* name)
{
    // An unreadable file gives an empty matrix, so for the two fixtures initTestCase checks, a
    // missing picture shows up as a size mismatch there.
    return cv::imread(std::string(PELLIX_TEST_DATA_DIR) + "/" + name, cv::IMREAD_COLOR);
}

} // namespace

class TestPresenceFrame : public QObject
{
    Q_OBJECT

private:
    // The detector the detection module makes, with the cascades the client would find.
    CascadePresenceDetector m_detector;

private slots:
    void initTestCase()
    {
        // An empty folder list leaves only the embedded copies, so the label confirms both
        // cascades came from the resource bundle.
        QCOMPARE(PresenceCascades::load(m_detector, {}), PresenceCascades::embeddedLabel);
        // The fixed head crop in onlyTheLargerFaceIsSearched relies on these fixtures being 640 by
        // 480.
        QCOMPARE(fixture("face-open.jpg").size(), cv::Size(640, 480));
        QCOMPARE(fixture("face-closed.jpg").size(), cv::Size(640, 480));
    }

    void realCascadesOnTheFixtures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("eyes");
        QTest::newRow("eyes open") << "face-open.jpg" << true;
        QTest::newRow("eyes filled") << "face-closed.jpg" << false;
        QTest::newRow("development camera, open frame") << "dev-camera/frame_000.jpg" << true;
        QTest::newRow("development camera, closed frame") << "dev-camera/frame_003.jpg" << false;
    }

    void realCascadesOnTheFixtures()
    {
        QFETCH(QString, file);
        QFETCH(bool, eyes);
        PresenceDetector& search = m_detector;
        // faces() and eyes() report what the last eyesSeen call found, so they are read only after
        // it.
        QCOMPARE(search.eyesSeen(grayFrame(fixture(qPrintable(file)))), eyes);
        QCOMPARE(search.faces().size(), std::size_t(1));
        QCOMPARE(!search.eyes().empty(), eyes);
        const cv::Rect face = search.faces().front();
        // The eye check below compares eye rectangles with the face's height alone, not its
        // position, so it expects eye coordinates measured from the face's top.
        QVERIFY(face.width >= EyeSearch::faceMinSize);
        // The eyes lie in the face's upper part.
        for (const cv::Rect& e : search.eyes())
            QVERIFY(e.y + e.height <= face.height * 55 / 100);
    }

    void onlyTheLargerFaceIsSearched_data()
    {
        QTest::addColumn<QString>("largeFace");
        QTest::addColumn<QString>("smallFace");
        QTest::addColumn<bool>("eyes");
        QTest::newRow("eyes filled on the larger face") << "face-closed.jpg"
                                                        << "face-open.jpg" << false;
        QTest::newRow("eyes open on the larger face") << "face-open.jpg"
                                                      << "face-closed.jpg" << true;
    }

    void onlyTheLargerFaceIsSearched()
    {
        QFETCH(QString, largeFace);
        QFETCH(QString, smallFace);
        QFETCH(bool, eyes);
        // Two heads cut from the fixtures on one frame: the larger in the top left corner, the
        // smaller in the bottom right one.
        const cv::Rect head(142, 12, 240, 260);
        // A flat grey background, so the test can expect exactly the two pasted heads as faces.
        cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(200, 200, 200));
        cv::Mat large;
        cv::Mat small;
        // The 240 by 260 crop scaled by 1.2 gives 288 by 312, and scaled by 0.9 gives 216 by 234.
        // Placed in opposite corners they span x 0 to 288 and 424 to 640, so they never overlap.
        cv::resize(fixture(qPrintable(largeFace))(head), large, cv::Size(), 1.2, 1.2, cv::INTER_AREA);
        cv::resize(fixture(qPrintable(smallFace))(head), small, cv::Size(), 0.9, 0.9, cv::INTER_AREA);
        large.copyTo(frame(cv::Rect(0, 0, large.cols, large.rows)));
        small.copyTo(frame(cv::Rect(640 - small.cols, 480 - small.rows, small.cols, small.rows)));

        PresenceDetector& search = m_detector;
        // Both rows expect the eye result of the larger head, whichever picture it was cut from,
        // while faces() still lists both heads.
        QCOMPARE(search.eyesSeen(grayFrame(frame)), eyes);
        QCOMPARE(search.faces().size(), std::size_t(2));
    }

    void noCascadesNoEyes_data()
    {
        QTest::addColumn<bool>("face");
        QTest::addColumn<bool>("eye");
        QTest::newRow("no face cascade") << false << true;
        QTest::newRow("no eye cascade") << true << false;
        QTest::newRow("neither") << false << false;
    }

    void noCascadesNoEyes()
    {
        QFETCH(bool, face);
        QFETCH(bool, eye);
        CascadePresenceDetector detector;
        // Only the chosen cascades are loaded into a fresh detector; the other stays empty.
        if (face) {
            QVERIFY(PresenceCascades::loadFromFile(
                detector, PresenceDetector::Cascade::Face, PresenceCascades::embeddedDir + PresenceCascades::faceFile));
        }
        if (eye) {
            QVERIFY(PresenceCascades::loadFromFile(
                detector, PresenceDetector::Cascade::Eye, PresenceCascades::embeddedDir + PresenceCascades::eyeFile));
        }
        // Even with the face cascade present, a missing eye cascade is expected to report no faces
        // at all.
        QVERIFY(!detector.eyesSeen(grayFrame(fixture("face-open.jpg"))));
        QVERIFY(detector.faces().empty());
    }

    // A frame the search cannot take is no eyes, not an exception out of the module.
    void unusableFrameNoEyes_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("empty") << -1;
        QTest::newRow("colour frame") << int(CV_8UC3);
        QTest::newRow("16-bit grey") << int(CV_16UC1);
    }

    void unusableFrameNoEyes()
    {
        QFETCH(int, type);
        // The frame goes in without grayFrame, so eyesSeen itself is expected to refuse an empty,
        // colour or 16-bit frame and answer no eyes.
        const cv::Mat frame = type < 0 ? cv::Mat() : cv::Mat(480, 640, type, cv::Scalar::all(100));
        QVERIFY(!m_detector.eyesSeen(frame));
    }

    void eyeRegion_data()
    {
        QTest::addColumn<cv::Rect>("face");
        QTest::addColumn<cv::Rect>("region");
        const cv::Rect none;
        // The region keeps the face's x, y and width, takes 55 percent of its height rounded down,
        // and is clipped to the 640 by 480 frame. So 200 rows give 110 and 101 rows give 55, a
        // face at y 400 keeps only 80 rows, and one at x 500 keeps only 140 columns.
        QTest::newRow("inside") << cv::Rect(100, 50, 200, 200) << cv::Rect(100, 50, 200, 110);
        QTest::newRow("55 percent rounds down") << cv::Rect(0, 0, 101, 101) << cv::Rect(0, 0, 101, 55);
        QTest::newRow("band cut at the bottom") << cv::Rect(100, 400, 200, 200) << cv::Rect(100, 400, 200, 80);
        QTest::newRow("cut at the right edge") << cv::Rect(500, 10, 200, 200) << cv::Rect(500, 10, 140, 110);
        // One row at 55 percent rounds to zero height, and a face starting at row 480 has no rows
        // left, so both give the empty rectangle.
        QTest::newRow("face of one row: no height") << cv::Rect(10, 10, 50, 1) << none;
        QTest::newRow("starts at the bottom edge") << cv::Rect(10, 480, 50, 50) << none;
    }

    void eyeRegion()
    {
        QFETCH(cv::Rect, face);
        QFETCH(cv::Rect, region);
        // The global scope operator picks the free eyeRegion function, not this slot of the same
        // name.
        QCOMPARE(::eyeRegion(face, cv::Size(640, 480)), region);
    }

    void largestFace_data()
    {
        QTest::addColumn<std::vector<cv::Rect>>("faces");
        QTest::addColumn<int>("index");
        // -1 marks no face; on a tie in area, 100 by 90 against 90 by 100, the first one is kept.
        QTest::newRow("none") << std::vector<cv::Rect> {} << -1;
        QTest::newRow("one") << std::vector<cv::Rect> { { 0, 0, 80, 80 } } << 0;
        QTest::newRow("larger second") << std::vector<cv::Rect> { { 0, 0, 80, 80 }, { 9, 9, 100, 100 } } << 1;
        QTest::newRow("equal areas: the first") << std::vector<cv::Rect> { { 0, 0, 100, 90 }, { 5, 5, 90, 100 } } << 0;
    }

    void largestFace()
    {
        QFETCH(std::vector<cv::Rect>, faces);
        QFETCH(int, index);
        QCOMPARE(largestFaceIndex(faces), index);
    }

    void framesOfEveryKind_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("usable");
        QTest::newRow("BGR") << CV_8UC3 << true;
        QTest::newRow("BGRA") << CV_8UC4 << true;
        QTest::newRow("grey") << CV_8UC1 << true;
        QTest::newRow("two channels") << CV_8UC2 << false;
        QTest::newRow("16-bit") << CV_16UC3 << false;
    }

    void framesOfEveryKind()
    {
        QFETCH(int, type);
        QFETCH(bool, usable);
        // A small uniform frame is enough, since only types and sizes are checked here.
        const cv::Mat frame(48, 64, type, cv::Scalar::all(90));
        const cv::Mat gray = grayFrame(frame);
        const cv::Mat rgb = rgbFrame(frame);
        // Two-channel and 16-bit frames give an empty result from both conversions.
        QCOMPARE(!gray.empty(), usable);
        QCOMPARE(!rgb.empty(), usable);
        if (usable) {
            QCOMPARE(gray.type(), CV_8UC1);
            QCOMPARE(gray.size(), frame.size());
            QCOMPARE(rgb.type(), CV_8UC3);
        }
        // An empty input also gives an empty grey frame.
        QVERIFY(grayFrame(cv::Mat()).empty());
    }

    // One pixel of each kind: the grey value is the BT.601 luma, and red comes first in RGB.
    void conversionsKeepColours_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QList<int>>("pixel");
        QTest::addColumn<int>("gray");
        QTest::addColumn<QList<int>>("rgb");
        // The BT.601 weights applied to red 50, green 200 and blue 10 give 0.299*50 + 0.587*200 +
        // 0.114*10 = 133.49, stored as 133. Pure red gives 0.299*255 = 76.2, so 76. Alpha plays no
        // part.
        QTest::newRow("BGR") << CV_8UC3 << QList<int> { 10, 200, 50 } << 133 << QList<int> { 50, 200, 10 };
        QTest::newRow("BGRA") << CV_8UC4 << QList<int> { 10, 200, 50, 7 } << 133 << QList<int> { 50, 200, 10 };
        QTest::newRow("pure red") << CV_8UC3 << QList<int> { 0, 0, 255 } << 76 << QList<int> { 255, 0, 0 };
        QTest::newRow("grey") << CV_8UC1 << QList<int> { 90 } << 90 << QList<int> { 90, 90, 90 };
    }

    void conversionsKeepColours()
    {
        QFETCH(int, type);
        QFETCH(QList<int>, pixel);
        QFETCH(int, gray);
        QFETCH(QList<int>, rgb);
        // Scalar channels not set by the pixel list stay zero, and the matrix fills every pixel
        // with this value.
        cv::Scalar value;
        for (int i = 0; i < pixel.size(); ++i)
            value[i] = pixel[i];
        const cv::Mat frame(3, 4, type, value);
        const cv::Mat grey = grayFrame(frame);
        // The bottom-right pixel of the 3 by 4 frame is read, so the whole frame, not only its
        // first pixel, must be converted.
        QCOMPARE(int(grey.at<uchar>(2, 3)), gray);
        const cv::Mat colour = rgbFrame(frame);
        const cv::Vec3b shown = colour.at<cv::Vec3b>(2, 3);
        QCOMPARE((QList<int> { shown[0], shown[1], shown[2] }), rgb);
    }

    // What the page shows: the frame's colours, scaled into the view with its proportions kept, in
    // pixels of the pixmap's own (the frame is read again into the same buffer at the next tick).
    void framePixmapShowsTheFrame_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QList<int>>("pixel");
        QTest::addColumn<QSize>("frameSize");
        QTest::addColumn<QSize>("shownSize");
        QTest::addColumn<QColor>("shown");
        // The view is 480 by 360. 640 by 480 scales by 0.75 to fill it, while 640 by 240 scales by
        // the same 0.75 to 480 by 180, keeping its 8 to 3 proportion.
        QTest::newRow("BGR, scaled down")
            << CV_8UC3 << QList<int> { 10, 200, 50 } << QSize(640, 480) << QSize(480, 360) << QColor(50, 200, 10);
        QTest::newRow("BGR, at the view's size")
            << CV_8UC3 << QList<int> { 10, 200, 50 } << QSize(480, 360) << QSize(480, 360) << QColor(50, 200, 10);
        QTest::newRow("BGR, wider than the view")
            << CV_8UC3 << QList<int> { 0, 0, 255 } << QSize(640, 240) << QSize(480, 180) << QColor(255, 0, 0);
        QTest::newRow("BGRA") << CV_8UC4 << QList<int> { 10, 200, 50, 7 } << QSize(640, 480) << QSize(480, 360)
                              << QColor(50, 200, 10);
        QTest::newRow("grey") << CV_8UC1 << QList<int> { 90 } << QSize(640, 480) << QSize(480, 360)
                              << QColor(90, 90, 90);
        QTest::newRow("grey, at the view's size")
            << CV_8UC1 << QList<int> { 90 } << QSize(480, 360) << QSize(480, 360) << QColor(90, 90, 90);
    }

    void framePixmapShowsTheFrame()
    {
        QFETCH(int, type);
        QFETCH(QList<int>, pixel);
        QFETCH(QSize, frameSize);
        QFETCH(QSize, shownSize);
        QFETCH(QColor, shown);
        cv::Scalar value;
        for (int i = 0; i < pixel.size(); ++i)
            value[i] = pixel[i];
        cv::Mat frame(frameSize.height(), frameSize.width(), type, value);
        const QPixmap pixmap = framePixmap(frame, QSize(480, 360));
        // Overwriting the frame after the pixmap is made shows the pixmap holds its own pixels;
        // one sharing the buffer would turn white.
        frame.setTo(cv::Scalar::all(255));
        QCOMPARE(pixmap.size(), shownSize);
        const QImage image = pixmap.toImage();
        // Checking two opposite corners catches a shifted or cropped image.
        for (const QPoint& at : { QPoint(0, 0), QPoint(shownSize.width() - 1, shownSize.height() - 1) })
            QCOMPARE(image.pixelColor(at), shown);
        // An unsupported 16-bit frame gives a null pixmap.
        QVERIFY(framePixmap(cv::Mat(4, 4, CV_16UC3), QSize(480, 360)).isNull());
    }

    void microMotion()
    {
        MicroMotion motion;
        const cv::Mat dark(480, 640, CV_8UC1, cv::Scalar(0));
        const cv::Mat bright(480, 640, CV_8UC1, cv::Scalar(255));
        // The first frame only sets the reference, so the score stays 0.
        motion.update(dark);
        QCOMPARE(motion.score(), 0.0);
        motion.update(dark);
        QCOMPARE(motion.score(), 0.0);
        motion.update(bright); // the largest change moves the score by 0.03 at most
        QCOMPARE(motion.score(), 0.03);
        motion.update(dark);
        // The expected values fit a score kept as 0.97 times the old score plus 0.03 times the
        // change, full change here: 0.97*0.03 + 0.03 = 0.0591.
        QCOMPARE(motion.score(), 0.97 * 0.03 + 0.03);
    }

    void microMotionAcrossASizeChange()
    {
        MicroMotion motion;
        motion.update(cv::Mat(480, 640, CV_8UC1, cv::Scalar(0)));
        motion.update(cv::Mat(240, 320, CV_8UC1, cv::Scalar(255))); // renegotiated: starts over
        // A frame of a new size is taken as the new reference rather than compared, so the score
        // is 0 although the brightness flipped.
        QCOMPARE(motion.score(), 0.0);
        motion.update(cv::Mat(240, 320, CV_8UC1, cv::Scalar(0)));
        QCOMPARE(motion.score(), 0.03);
        // reset clears the score and the reference frame too, so the bright frame after a dark one
        // still scores 0.
        motion.reset();
        QCOMPARE(motion.score(), 0.0);
        motion.update(cv::Mat(240, 320, CV_8UC1, cv::Scalar(255)));
        QCOMPARE(motion.score(), 0.0);
    }
};

// The page's pixmaps need a GUI application.
QTEST_MAIN(TestPresenceFrame)
#include "TestPresenceFrame.moc"
