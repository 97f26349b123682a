/*
 * Checks FlowLayout, which places items left to right and starts a new row when the next item no
 * longer fits the width. Its constructor takes a margin and horizontal and vertical gaps,
 * optionally after a parent widget. Rows of fixed 100×20 spacers with 16-pixel gaps are traced
 * through heightForWidth and setGeometry. Further cases cover margins, an empty layout,
 * out-of-range indices, and gaps of -1 that fall back to style spacing.
 */
#include "FlowLayout.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QPushButton>
#include <QSpacerItem>
#include <QWidget>
#include <QtTest>

namespace {
QSpacerItem* fixedItem(int w, int h)
{
    // Fixed in both directions, so each item is laid out at exactly w by h.
    return new QSpacerItem(w, h, QSizePolicy::Fixed, QSizePolicy::Fixed);
}
} // namespace

class TestFlowLayout : public QObject
{
    Q_OBJECT

private slots:
    void wraps_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("items");
        QTest::addColumn<QList<QPoint>>("positions");
        QTest::addColumn<int>("height");
        // With 100-wide items and 16-pixel gaps the second item starts at 116 and two items span
        // 216. A width of 217 keeps them on one row while 216 wraps, so a row needs more than the
        // span. A wrapped row starts 20 + 16 = 36 down, giving a height of 20 + 16 + 20 = 56.
        QTest::newRow("three in 300: two rows") << 300 << 3 << QList<QPoint> { { 0, 0 }, { 116, 0 }, { 0, 36 } } << 56;
        QTest::newRow("two in 217: one row") << 217 << 2 << QList<QPoint> { { 0, 0 }, { 116, 0 } } << 20;
        QTest::newRow("two in 216: second wraps") << 216 << 2 << QList<QPoint> { { 0, 0 }, { 0, 36 } } << 56;
        // An item wider than the row still goes first on that row rather than leaving an empty row
        // above it.
        QTest::newRow("first wider than the row stays") << 50 << 2 << QList<QPoint> { { 0, 0 }, { 0, 36 } } << 56;
        QTest::newRow("wide row holds all") << 1000 << 3 << QList<QPoint> { { 0, 0 }, { 116, 0 }, { 232, 0 } } << 20;
    }

    void wraps()
    {
        QFETCH(int, width);
        QFETCH(int, items);
        QFETCH(QList<QPoint>, positions);
        QFETCH(int, height);
        FlowLayout layout(0, 16, 16);
        for (int i = 0; i < items; ++i)
            layout.addItem(fixedItem(100, 20));
        QCOMPARE(layout.heightForWidth(width), height);
        layout.setGeometry(QRect(0, 0, width, 500));
        for (int i = 0; i < items; ++i)
            QCOMPARE(layout.itemAt(i)->geometry(), QRect(positions.at(i), QSize(100, 20)));
    }

    void marginsShiftItems()
    {
        FlowLayout layout(10, 16, 16);
        layout.addItem(fixedItem(100, 20));
        layout.addItem(fixedItem(100, 20));
        // 236 wide leaves 216 inside the margins: the second item wraps.
        QCOMPARE(layout.heightForWidth(236), 10 + 20 + 16 + 20 + 10);
        layout.setGeometry(QRect(0, 0, 236, 200));
        QCOMPARE(layout.itemAt(1)->geometry().topLeft(), QPoint(10, 46));
        // The minimum size is the item size plus both margins: 100 + 2×10 by 20 + 2×10.
        QCOMPARE(layout.minimumSize(), QSize(120, 40));
    }

    void emptyLayout()
    {
        FlowLayout layout(0, 16, 16);
        QCOMPARE(layout.count(), 0);
        QCOMPARE(layout.heightForWidth(300), 0);
        // With no items, both sizes are the invalid QSize(-1, -1), yet the layout still reports
        // height-for-width.
        QCOMPARE(layout.minimumSize(), QSize(-1, -1));
        QCOMPARE(layout.sizeHint(), QSize(-1, -1));
        QVERIFY(layout.hasHeightForWidth());
        QCOMPARE(layout.expandingDirections(), Qt::Orientations());
    }

    void takeAtOutOfRange_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("minus one") << -1;
        QTest::newRow("count") << 2;
    }

    void takeAtOutOfRange()
    {
        QFETCH(int, index);
        FlowLayout layout(0, 16, 16);
        layout.addItem(fixedItem(10, 10));
        layout.addItem(fixedItem(10, 10));
        // Both -1 and count lie outside the valid range, so takeAt and itemAt return nullptr and
        // leave the layout unchanged.
        QCOMPARE(layout.takeAt(index), nullptr);
        QCOMPARE(layout.itemAt(index), nullptr);
        QCOMPARE(layout.count(), 2);
        QLayoutItem* taken = layout.takeAt(0);
        QVERIFY(taken);
        QCOMPARE(layout.count(), 1);
        // takeAt hands the item back to the caller, which then deletes it.
        delete taken;
    }

    void negativeSpacingFollowsParentStyle()
    {
        QWidget host;
        // With a parent widget, gaps of -1 report the parent style's layout spacing.
        auto* layout = new FlowLayout(&host, 0, -1, -1);
        QCOMPARE(
            layout->horizontalGap(), host.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &host));
        QCOMPARE(layout->verticalGap(), host.style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, &host));
        auto* a = new QPushButton(QStringLiteral("A"), &host);
        auto* b = new QPushButton(QStringLiteral("B"), &host);
        layout->addWidget(a);
        layout->addWidget(b);
        layout->setGeometry(QRect(0, 0, 2000, 200));
        // If the style metric is itself negative, the expected gap is the style's spacing between
        // two push buttons.
        const int gap = layout->horizontalGap() >= 0
            ? layout->horizontalGap()
            : a->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal, nullptr, a);
        QCOMPARE(b->x(), a->sizeHint().width() + gap);
    }

    void negativeSpacingWithoutWidgetUsesStyleDefault()
    {
        // No parent and spacer items: neither a parent's metric nor an item widget's style exists.
        FlowLayout layout(0, -1, -1);
        QCOMPARE(layout.horizontalGap(), -1);
        layout.addItem(fixedItem(100, 20));
        layout.addItem(fixedItem(100, 20));
        const int hGap = QApplication::style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
        const int vGap = QApplication::style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing);
        // Both default metrics must be positive, or the positions below could not show that they
        // were used.
        QVERIFY(hGap > 0 && vGap > 0);
        layout.setGeometry(QRect(0, 0, 1000, 100));
        QCOMPARE(layout.itemAt(1)->geometry().x(), 100 + hGap);
        // Too narrow for both: the second item wraps one default gap below the first.
        layout.setGeometry(QRect(0, 0, 150, 100));
        QCOMPARE(layout.itemAt(1)->geometry().topLeft(), QPoint(0, 20 + vGap));
        QCOMPARE(layout.heightForWidth(150), 20 + vGap + 20);
    }
};

PELLIX_TEST_MAIN(TestFlowLayout)
#include "TestFlowLayout.moc"
