/*
 * A QLayout that keeps its items in m_items, owns them, and places them in rows at their size
 * hints. setGeometry runs layoutItems to move the items. heightForWidth runs the same pass with
 * testOnly set and returns only the height, so the two always agree. Each gap comes from the
 * explicit spacing, then from the parent's spacing, and then from the style for each item.
 */
#include "FlowLayout.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(QWidget* parent, int margin, int hSpacing, int vSpacing)
    : QLayout(parent)
    , m_hSpacing(hSpacing)
    , m_vSpacing(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

// With no parent, parentSpacing returns -1 until the layout is installed, so a negative spacing
// falls back to styleGap.
FlowLayout::FlowLayout(int margin, int hSpacing, int vSpacing)
    : m_hSpacing(hSpacing)
    , m_vSpacing(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items and deletes each one. Deleting a widget item does not delete the
    // widget it wraps.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

QSize FlowLayout::minimumSize() const
{
    // The minimum is the largest minimum of any single item plus the margins, because any item may
    // end up on a row of its own.
    QSize size(-1, -1);
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    layoutItems(rect, false);
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return layoutItems(QRect(0, 0, width, 0), true);
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

int FlowLayout::horizontalGap() const
{
    // A negative value means no spacing was set, so the parent's spacing is used. If that is
    // negative too, layoutItems asks styleGap for each item.
    return m_hSpacing >= 0 ? m_hSpacing : parentSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int FlowLayout::verticalGap() const
{
    return m_vSpacing >= 0 ? m_vSpacing : parentSpacing(QStyle::PM_LayoutVerticalSpacing);
}

int FlowLayout::parentSpacing(QStyle::PixelMetric metric) const
{
    QObject* owner = parent();
    if (!owner)
        return -1;
    if (owner->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(owner);
        return widget->style()->pixelMetric(metric, nullptr, widget);
    }
    // When the parent is a layout, its own spacing() is used as the gap.
    return static_cast<QLayout*>(owner)->spacing();
}

int FlowLayout::styleGap(const QLayoutItem* item, Qt::Orientation orientation) const
{
    if (const QWidget* widget = item->widget())
        return widget->style()->layoutSpacing(
            QSizePolicy::PushButton, QSizePolicy::PushButton, orientation, nullptr, widget);
    // Spacer items and nested layouts have no widget: the application style's default layout spacing
    // applies. Common styles leave the control-pair spacing unanswered (-1), which would make the items
    // overlap, so that one is only asked when the style has no default, and a gap is never negative.
    const QStyle* style = QApplication::style();
    int gap = style->pixelMetric(
        orientation == Qt::Horizontal ? QStyle::PM_LayoutHorizontalSpacing : QStyle::PM_LayoutVerticalSpacing);
    if (gap < 0)
        gap = style->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, orientation);
    return std::max(gap, 0);
}

int FlowLayout::layoutItems(const QRect& rect, bool testOnly) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem* item : m_items) {
        int hGap = horizontalGap();
        if (hGap < 0)
            hGap = styleGap(item, Qt::Horizontal);
        int vGap = verticalGap();
        if (vGap < 0)
            vGap = styleGap(item, Qt::Vertical);
        const QSize hint = item->sizeHint();
        int nextX = x + hint.width() + hGap;
        // With the area from 0 to 199 and items 80 wide with a gap of 10, the first item goes at 0
        // and the second at 90. For the third, nextX is 270, and 260 > 199 starts a new row.
        // Because the first item of a row never wraps, an item wider than the area stays alone on
        // its row.
        if (nextX - hGap > area.right() && rowHeight > 0) {
            x = area.x();
            y = y + rowHeight + vGap;
            nextX = x + hint.width() + hGap;
            rowHeight = 0;
        }
        if (!testOnly)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        rowHeight = std::max(rowHeight, hint.height());
    }
    // y already includes the top margin. With two rows 30 high, a vGap of 6 and zero margins, the
    // result is 36 + 30 = 66.
    return y + rowHeight - rect.y() + m.bottom();
}
