// Makes the presence-check fixtures from the public-domain astronaut photograph: a 640x480 frame
// with the eyes open, the same frame with every eye the cascades find filled with skin colour, and
// a short sequence for the development camera (open, closed for a few frames, open again).
// Run through make-face-frames.sh, which fetches the photograph from Debian's python3-skimage.
#include "CascadePresenceDetector.h"
#include "PresenceCascades.h"
#include "PresenceFrame.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>

namespace {

const std::vector<int> jpegParams { cv::IMWRITE_JPEG_QUALITY, 92 };

struct Detection
{
    bool face = false;
    std::vector<cv::Rect> eyes; // in image coordinates
    cv::Rect largestFace;
};

Detection detect(PresenceDetector& search, const cv::Mat& bgr)
{
    Detection d;
    search.eyesSeen(grayFrame(bgr));
    const int largest = largestFaceIndex(search.faces());
    if (largest < 0)
        return d;
    d.face = true;
    d.largestFace = search.faces()[static_cast<std::size_t>(largest)];
    for (cv::Rect r : search.eyes())
        d.eyes.push_back(r + d.largestFace.tl());
    return d;
}

bool writeJpeg(const QString& path, const cv::Mat& image)
{
    if (!cv::imwrite(QFile::encodeName(path).toStdString(), image, jpegParams)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s astronaut.png output-dir\n", argv[0]);
        return 2;
    }
    const cv::Mat photo = cv::imread(argv[1], cv::IMREAD_COLOR);
    if (photo.empty()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    // The upper three quarters of the square photograph hold the face: scaled up, they fill a
    // 640x480 webcam frame.
    cv::Mat frame;
    cv::resize(photo(cv::Rect(0, 0, photo.cols, photo.rows * 3 / 4)), frame, cv::Size(640, 480), 0, 0, cv::INTER_AREA);

    CascadePresenceDetector detector;
    if (PresenceCascades::load(detector, { QStringLiteral("/usr/share/opencv4/haarcascades/") }).isEmpty()) {
        std::fprintf(stderr, "no cascades\n");
        return 1;
    }

    const QDir out(QString::fromLocal8Bit(argv[2]));
    const QString openPath = out.filePath(QStringLiteral("face-open.jpg"));
    if (!writeJpeg(openPath, frame))
        return 1;
    const cv::Mat open = cv::imread(QFile::encodeName(openPath).toStdString());
    const Detection seen = detect(detector, open);
    std::printf("open: face %d at %d,%d %dx%d, eyes %zu\n", seen.face, seen.largestFace.x, seen.largestFace.y,
        seen.largestFace.width, seen.largestFace.height, seen.eyes.size());
    if (!seen.face || seen.eyes.empty())
        return 1;

    // Skin colour from the cheeks, below the eye band.
    const cv::Rect f = seen.largestFace;
    const cv::Rect cheeks(f.x + f.width / 4, f.y + f.height * 62 / 100, f.width / 2, f.height / 10);
    const cv::Scalar skin = cv::mean(open(cheeks));

    // Fill what the eye cascade finds until it finds nothing; the fill is a little larger than the
    // box, so that no dark rim of the eye is left.
    cv::Mat closed = open.clone();
    Detection now = seen;
    for (int round = 0; round < 8 && !now.eyes.empty(); ++round) {
        for (const cv::Rect& e : now.eyes) {
            const cv::Point centre(e.x + e.width / 2, e.y + e.height / 2);
            cv::ellipse(closed, centre, cv::Size(e.width * 6 / 10, e.height * 45 / 100), 0, 0, 360, skin, cv::FILLED,
                cv::LINE_AA);
        }
        const QString closedPath = out.filePath(QStringLiteral("face-closed.jpg"));
        if (!writeJpeg(closedPath, closed))
            return 1;
        now = detect(detector, cv::imread(QFile::encodeName(closedPath).toStdString()));
        std::printf("closed, round %d: face %d, eyes %zu\n", round + 1, now.face, now.eyes.size());
    }
    if (!now.face || !now.eyes.empty())
        return 1;

    // The development camera's sequence: eyes open, a blink of four frames, eyes open again.
    const QString seqDir = out.filePath(QStringLiteral("dev-camera"));
    QDir().mkpath(seqDir);
    const char pattern[] = "OOOCCCCOOOOO";
    const cv::Mat closedRead
        = cv::imread(QFile::encodeName(out.filePath(QStringLiteral("face-closed.jpg"))).toStdString());
    for (int i = 0; pattern[i]; ++i) {
        const QString path = QDir(seqDir).filePath(QStringLiteral("frame_%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
        if (!writeJpeg(path, pattern[i] == 'O' ? open : closedRead))
            return 1;
    }
    return 0;
}
