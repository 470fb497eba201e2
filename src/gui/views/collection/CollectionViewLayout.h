#pragma once

#include "gui/views/collection/CollectionViewLayoutAnimator.h"

#include <QList>
#include <QMarginsF>
#include <QObject>
#include <QRectF>
#include <QSizeF>

namespace quillory {

// A grid of equally sized items in one section, with an optional header above and footer below it.
//
// Vertical: rows of `itemsPerRow` items go down the view; the item width is what the visible width leaves
// after the section insets and the gaps, divided by `itemsPerRow`. Horizontal: columns of `itemsPerColumn`
// items go to the right; the width is worked out the same way, so a fractional `itemsPerRow` (2.25) shows a
// part of the next column. Items in a line (a row, or a column) are `interitemSpacing` apart; lines are
// `lineSpacing` apart. Header and footer span the content (sticky ones stay inside the visible rectangle);
// the section insets surround the items between them and apply only when there are items.
class CollectionViewLayout final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CollectionViewLayout)

public:
    enum class Direction { vertical, horizontal };

    explicit CollectionViewLayout(Direction direction = Direction::vertical, QObject* parent = nullptr);
    ~CollectionViewLayout() override;

    Direction direction() const { return m_direction; }
    void setDirection(Direction direction);

    CollectionViewLayoutAnimator& animator() { return m_animator; }
    const CollectionViewLayoutAnimator& animator() const { return m_animator; }
    qreal itemsPerRow() const { return m_itemsPerRow; }
    void setItemsPerRow(qreal items);
    // Horizontal layouts only.
    qreal itemsPerColumn() const { return m_itemsPerColumn; }
    void setItemsPerColumn(qreal items);
    // 0: as wide as high (vertical), or the column's share of the visible height (horizontal).
    qreal itemHeight() const { return m_itemHeight; }
    void setItemHeight(qreal height);
    qreal interitemSpacing() const { return m_interitemSpacing; }
    void setInteritemSpacing(qreal spacing);
    qreal lineSpacing() const { return m_lineSpacing; }
    void setLineSpacing(qreal spacing);
    QMarginsF sectionInset() const { return m_sectionInset; }
    void setSectionInset(QMarginsF inset);
    // Only the height counts; the header spans the content. Height 0: no header.
    QSizeF headerReferenceSize() const { return m_headerReferenceSize; }
    void setHeaderReferenceSize(QSizeF size);
    QSizeF footerReferenceSize() const { return m_footerReferenceSize; }
    void setFooterReferenceSize(QSizeF size);
    bool stickyHeaders() const { return m_stickyHeaders; }
    void setStickyHeaders(bool sticky);
    bool stickyFooters() const { return m_stickyFooters; }
    void setStickyFooters(bool sticky);
    // A horizontal row narrower than the view sits in its middle rather than at its leading edge.
    bool centersItems() const { return m_centersItems; }
    void setCentersItems(bool centers) { m_centersItems = centers; }

    // Works the geometry out for `itemCount` items in a view whose visible area has `visibleSize`.
    void prepare(QSizeF visibleSize, int itemCount);
    QSizeF visibleSize() const { return m_visibleSize; }
    int itemCount() const { return m_itemCount; }

    QSizeF contentSize() const;
    QSizeF itemSize() const;
    // The item size the layout would give in a view of another visible size.
    QSizeF itemSizeFor(QSizeF visibleSize) const;
    QRectF frameForItem(int index) const;
    // Ascending; touches only the lines that cross `rect`, whatever the number of items.
    QList<int> indexesOfItems(const QRectF& rect) const;
    // The nearest item to a point in content coordinates, or -1 when the point lies outside every item.
    int indexOfItem(QPointF point) const;
    // Empty rectangles when there is no header (footer); sticky ones are placed inside `visibleRect`.
    QRectF headerFrame(const QRectF& visibleRect) const;
    QRectF footerFrame(const QRectF& visibleRect) const;
    // Items in one line (row or column): the neighbours one step across the lines.
    int itemsPerLine() const;

    // The content height for a view `width` wide holding `itemCount` items (vertical layouts grow with it).
    qreal contentHeight(qreal width, int itemCount) const;

Q_SIGNALS:
    // A setting changed; the views using the layout lay their items out again.
    void invalidated();

private:
    struct Metrics {
        QSizeF item;
        int perLine = 1;
        int lines = 0;
        qreal header = 0;
        qreal footer = 0;
        QSizeF content;
    };
    Metrics metricsFor(QSizeF visibleSize, int itemCount) const;
    template <typename T> void change(T& field, T value);

    Direction m_direction;
    qreal m_itemsPerRow = 1;
    qreal m_itemsPerColumn = 1;
    qreal m_itemHeight = 0;
    qreal m_interitemSpacing = 0;
    qreal m_lineSpacing = 0;
    QMarginsF m_sectionInset;
    QSizeF m_headerReferenceSize;
    QSizeF m_footerReferenceSize;
    bool m_stickyHeaders = false;
    bool m_stickyFooters = false;
    bool m_centersItems = false;
    CollectionViewLayoutAnimator m_animator;

    QSizeF m_visibleSize;
    qreal leadingOffset() const;
    int m_itemCount = 0;
    Metrics m_metrics;
};

} // namespace quillory
