#pragma once

#include <QLayout>
#include <QList>
#include <QRect>
#include <QStyle>

// Places items left to right at their preferred sizes and starts a new row when the next item
// would cross the right edge, like words in a paragraph. A negative spacing lets the style decide.
class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(QWidget* parent, int margin = -1, int hSpacing = -1, int vSpacing = -1);
    explicit FlowLayout(int margin = -1, int hSpacing = -1, int vSpacing = -1);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    Qt::Orientations expandingDirections() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    int horizontalGap() const;
    int verticalGap() const;

private:
    Q_DISABLE_COPY(FlowLayout)

    int layoutItems(const QRect& rect, bool testOnly) const;
    int parentSpacing(QStyle::PixelMetric metric) const;
    // The gap between two items when the layout leaves it to the style.
    int styleGap(const QLayoutItem* item, Qt::Orientation orientation) const;

    QList<QLayoutItem*> m_items;
    int m_hSpacing;
    int m_vSpacing;
};
