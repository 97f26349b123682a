/*
 * Computes a toast's width and rectangle from plain sizes, without touching any widget.
 */
#include "ToastPlacement.h"

#include <algorithm>

namespace ToastPlacement {

int wantedWidth(int textWidth, int marginLeft, int marginRight)
{
    return textWidth + marginLeft + marginRight + 4;
}

int width(int hostWidth, int wanted)
{
    return std::min(wanted, std::min(hostWidth - kSideClearance, kMaxWidth));
}

QRect geometry(const QSize& host, const QSize& toast)
{
    // Example: host 800×600 and toast 340×50 give x = 230, y = 600 − 50 − 88 = 462.
    return QRect(QPoint((host.width() - toast.width()) / 2, host.height() - toast.height() - kBottomOffset), toast);
}

} // namespace ToastPlacement
