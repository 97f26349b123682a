#pragma once

#include <QRect>
#include <QSize>

// Where a toast sits over its host: at most 460 px wide and 24 px clear of each side, as wide as
// its text wants, centred, its bottom 88 px above the host's bottom.
namespace ToastPlacement {

constexpr int kMaxWidth = 460;
constexpr int kSideClearance = 48;
constexpr int kBottomOffset = 88;

// The width the toast asks for: its text's width, the layout's side margins and 4.
int wantedWidth(int textWidth, int marginLeft, int marginRight);
int width(int hostWidth, int wanted);
QRect geometry(const QSize& host, const QSize& toast);

} // namespace ToastPlacement
