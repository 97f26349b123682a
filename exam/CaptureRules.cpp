/*
 * Pure capture decisions: a format choice, a darkness test, a mode name and a saturating interval.
 * None of them touches a device or a timer.
 */
#include "CaptureRules.h"

#include <algorithm>
#include <climits>

namespace CaptureRules {

int chooseCameraFormat(const QList<ExamCameraFormat>& formats)
{
    int chosen = -1;
    for (int i = 0; i < formats.size(); ++i) {
        const ExamCameraFormat& format = formats.at(i);
        if (!format.jpeg || format.width < 640 || format.maxFrameRate < 10)
            continue;
        // The strict less-than keeps the first of equal widths. Example: 1280 wide at 30 fps, 640
        // at 5 fps and 800 at 15 fps give index 2.
        if (chosen < 0 || format.width < formats.at(chosen).width)
            chosen = i;
    }
    return chosen;
}

bool isDarkFrame(const QImage& image)
{
    if (image.isNull())
        return false;
    const QImage small
        = image.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < small.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(small.constScanLine(y));
        for (int x = 0; x < small.width(); ++x) {
            const QRgb p = line[x];
            // The weights sum to 32, so a grey pixel of 8 scores 256 and is dark, while one of 9
            // scores 288 and is not.
            if (11 * qRed(p) + 16 * qGreen(p) + 5 * qBlue(p) > 287)
                return false;
        }
    }
    return true;
}

QString captureMode(bool burstRunning, bool escalated)
{
    if (burstRunning)
        return QStringLiteral("burst");
    return escalated ? QStringLiteral("escalated") : QStringLiteral("baseline");
}

int intervalMs(int seconds)
{
    // Example: 3,000,000 s would be 3e9 ms, past INT_MAX, so the result saturates at INT_MAX; a
    // negative period gives 0.
    return int(std::clamp<qint64>(qint64(seconds) * 1000, 0, INT_MAX));
}

} // namespace CaptureRules
