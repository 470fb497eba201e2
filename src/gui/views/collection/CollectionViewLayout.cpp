/*
 * Turns the grid's settings, a visible size and an item count into rectangles in content
 * coordinates. The setters here and prepare() run metricsFor(), whose result is cached in one
 * record; the frame and hit-test queries then work from that record by plain arithmetic. prepare()
 * has to come before the queries, since until then the item count is 0 and no item has a frame.
 */
#include "gui/views/collection/CollectionViewLayout.h"

#include <algorithm>
#include <cmath>

namespace quillory {

namespace {

// Tolerance for item counts such as 2.0 that arrive as 1.9999999.
constexpr qreal countTolerance = 1e-9;

// At least 1, because line counts and item positions are worked out by dividing by it.
int wholeItems(qreal items) {
    return std::max(1, static_cast<int>(std::floor(items + countTolerance)));
}

// Gaps before the last, possibly partial, item: 2.25 items show two full gaps, 4 items three.
int gapsBetween(qreal items) {
    return std::max(0, static_cast<int>(std::ceil(items - countTolerance)) - 1);
}

int floorIndex(qreal value) {
    return static_cast<int>(std::floor(value));
}

} // namespace

CollectionViewLayout::CollectionViewLayout(Direction direction, QObject* parent)
    : QObject(parent), m_direction(direction) {}

CollectionViewLayout::~CollectionViewLayout() = default;

// An unchanged value stops here, so setting it again causes no new layout. The metrics are rebuilt
// before the signal goes out, so a slot that reads frames or the content size gets the new
// geometry.
template <typename T> void CollectionViewLayout::change(T& field, T value) {
    if (field == value)
        return;
    field = value;
    m_metrics = metricsFor(m_visibleSize, m_itemCount);
    Q_EMIT invalidated();
}

void CollectionViewLayout::setDirection(Direction direction) {
    change(m_direction, direction);
}
// metricsFor() divides by this number, so zero and negative values become 1.
void CollectionViewLayout::setItemsPerRow(qreal items) {
    change(m_itemsPerRow, items > 0 ? items : 1.0);
}
void CollectionViewLayout::setItemsPerColumn(qreal items) {
    change(m_itemsPerColumn, items > 0 ? items : 1.0);
}
void CollectionViewLayout::setItemHeight(qreal height) {
    change(m_itemHeight, std::max<qreal>(0, height));
}
void CollectionViewLayout::setInteritemSpacing(qreal spacing) {
    change(m_interitemSpacing, std::max<qreal>(0, spacing));
}
void CollectionViewLayout::setLineSpacing(qreal spacing) {
    change(m_lineSpacing, std::max<qreal>(0, spacing));
}
void CollectionViewLayout::setSectionInset(QMarginsF inset) {
    change(m_sectionInset, inset);
}
void CollectionViewLayout::setHeaderReferenceSize(QSizeF size) {
    change(m_headerReferenceSize, size);
}
void CollectionViewLayout::setFooterReferenceSize(QSizeF size) {
    change(m_footerReferenceSize, size);
}
void CollectionViewLayout::setStickyHeaders(bool sticky) {
    change(m_stickyHeaders, sticky);
}
void CollectionViewLayout::setStickyFooters(bool sticky) {
    change(m_stickyFooters, sticky);
}

// Changes no member, so itemSizeFor() and contentHeight() can ask about other sizes and counts
// without disturbing the cached metrics.
CollectionViewLayout::Metrics CollectionViewLayout::metricsFor(QSizeF visibleSize, int itemCount) const {
    Metrics metrics;
    metrics.header = std::max<qreal>(0, m_headerReferenceSize.height());
    metrics.footer = std::max<qreal>(0, m_footerReferenceSize.height());
    const qreal insetWidth = m_sectionInset.left() + m_sectionInset.right();
    const qreal insetHeight = m_sectionInset.top() + m_sectionInset.bottom();
    const bool vertical = m_direction == Direction::vertical;
    // Across the row the neighbours are interitem-spaced in a vertical grid and line-spaced in a horizontal
    // one.
    const qreal rowGap = vertical ? m_interitemSpacing : m_lineSpacing;
    // With 2.25 items per row, no insets, gaps of 10 and a width of 470, two gaps leave 450 and an
    // item is 200 wide: two whole items and a 50-point quarter of the third show. A view narrower
    // than its insets and gaps gives 0, not a negative width.
    const qreal width = std::max<qreal>(
        0, (visibleSize.width() - insetWidth - gapsBetween(m_itemsPerRow) * rowGap) / m_itemsPerRow);
    metrics.perLine = wholeItems(vertical ? m_itemsPerRow : m_itemsPerColumn);
    qreal height = m_itemHeight;
    // A horizontal grid shares the free height within a column: 350 high with a header of 30,
    // three items and gaps of 10 gives (350 - 30 - 20) / 3 = 100.
    if (height <= 0) {
        height = vertical ? width
                          : std::max<qreal>(0, (visibleSize.height() - metrics.header - metrics.footer -
                                                insetHeight - (metrics.perLine - 1) * m_interitemSpacing) /
                                                   metrics.perLine);
    }
    metrics.item = QSizeF(width, height);
    metrics.lines = itemCount <= 0 ? 0 : (itemCount + metrics.perLine - 1) / metrics.perLine;

    if (vertical) {
        qreal contentHeight = metrics.header + metrics.footer;
        // With no lines the gap term would count -1 spacings, so it is skipped along with the
        // insets.
        if (metrics.lines > 0)
            contentHeight += insetHeight + metrics.lines * height + (metrics.lines - 1) * m_lineSpacing;
        metrics.content = QSizeF(visibleSize.width(), contentHeight);
    } else {
        qreal contentWidth = 0;
        qreal contentHeight = metrics.header + metrics.footer;
        if (metrics.lines > 0) {
            // A single unfinished column is only as high as its items: 2 items in a column for 3
            // count as two rows.
            const int rows = std::min(metrics.perLine, itemCount);
            contentWidth = insetWidth + metrics.lines * width + (metrics.lines - 1) * m_lineSpacing;
            contentHeight += insetHeight + rows * height + (rows - 1) * m_interitemSpacing;
        }
        metrics.content = QSizeF(contentWidth, contentHeight);
    }
    return metrics;
}

// Emits nothing, unlike the setters, so a view can call it while answering invalidated() without
// starting another round.
void CollectionViewLayout::prepare(QSizeF visibleSize, int itemCount) {
    m_visibleSize = visibleSize;
    m_itemCount = std::max(0, itemCount);
    m_metrics = metricsFor(m_visibleSize, m_itemCount);
}

QSizeF CollectionViewLayout::contentSize() const {
    return m_metrics.content;
}

QSizeF CollectionViewLayout::itemSize() const {
    return m_metrics.item;
}

QSizeF CollectionViewLayout::itemSizeFor(QSizeF visibleSize) const {
    return metricsFor(visibleSize, m_itemCount).item;
}

int CollectionViewLayout::itemsPerLine() const {
    return m_metrics.perLine;
}

// Without a fixed item height a vertical grid has square items, so the width changes the height of
// each line too.
qreal CollectionViewLayout::contentHeight(qreal width, int itemCount) const {
    return metricsFor(QSizeF(width, m_visibleSize.height()), itemCount).content.height();
}

// Content 335 wide in a view of 640 is shifted by 152.5; content wider than the view stays at 0.
// The shift goes into the item frames, not into contentSize().
qreal CollectionViewLayout::leadingOffset() const {
    if (!m_centersItems || m_direction != Direction::horizontal)
        return 0;
    return std::max<qreal>(0, (m_visibleSize.width() - m_metrics.content.width()) / 2);
}

QRectF CollectionViewLayout::frameForItem(int index) const {
    if (index < 0 || index >= m_itemCount)
        return {};
    const int line = index / m_metrics.perLine;
    const int position = index % m_metrics.perLine;
    const QSizeF item = m_metrics.item;
    const qreal top = m_metrics.header + m_sectionInset.top();
    if (m_direction == Direction::vertical) {
        return QRectF(m_sectionInset.left() + position * (item.width() + m_interitemSpacing),
                      top + line * (item.height() + m_lineSpacing), item.width(), item.height());
    }
    return QRectF(leadingOffset() + m_sectionInset.left() + line * (item.width() + m_lineSpacing),
                  top + position * (item.height() + m_interitemSpacing), item.width(), item.height());
}

QList<int> CollectionViewLayout::indexesOfItems(const QRectF& rect) const {
    QList<int> indexes;
    const QSizeF item = m_metrics.item;
    // Items without area end here too: with no spacing their pitch would be 0, and it is a divisor
    // below.
    if (m_itemCount == 0 || rect.isEmpty() || item.width() <= 0 || item.height() <= 0)
        return indexes;
    const bool vertical = m_direction == Direction::vertical;
    // Along the lines (down a vertical grid, across a horizontal one) and across them.
    const qreal lineStart =
        vertical ? m_metrics.header + m_sectionInset.top() : leadingOffset() + m_sectionInset.left();
    const qreal linePitch = vertical ? item.height() + m_lineSpacing : item.width() + m_lineSpacing;
    const qreal positionStart = vertical ? m_sectionInset.left() : m_metrics.header + m_sectionInset.top();
    const qreal positionPitch =
        vertical ? item.width() + m_interitemSpacing : item.height() + m_interitemSpacing;
    const qreal lineFrom = vertical ? rect.top() : rect.left();
    const qreal lineTo = vertical ? rect.bottom() : rect.right();
    const qreal positionFrom = vertical ? rect.left() : rect.top();
    const qreal positionTo = vertical ? rect.right() : rect.bottom();

    const int firstLine = std::max(0, floorIndex((lineFrom - lineStart) / linePitch));
    const int lastLine = std::min(m_metrics.lines - 1, floorIndex((lineTo - lineStart) / linePitch));
    const int firstPosition = std::max(0, floorIndex((positionFrom - positionStart) / positionPitch));
    const int lastPosition =
        std::min(m_metrics.perLine - 1, floorIndex((positionTo - positionStart) / positionPitch));
    for (int line = firstLine; line <= lastLine; ++line) {
        for (int position = firstPosition; position <= lastPosition; ++position) {
            const int index = line * m_metrics.perLine + position;
            if (index >= m_itemCount)
                break;
            if (frameForItem(index).intersects(rect))
                indexes.append(index);
        }
    }
    return indexes;
}

// An empty rectangle would find nothing, so the point is widened to a unit square. That square can
// reach an item across the edge of a gap, hence the exact test afterwards.
int CollectionViewLayout::indexOfItem(QPointF point) const {
    const QList<int> candidates = indexesOfItems(QRectF(point - QPointF(0.5, 0.5), QSizeF(1, 1)));
    for (const int index : candidates) {
        if (frameForItem(index).contains(point))
            return index;
    }
    return -1;
}

QRectF CollectionViewLayout::headerFrame(const QRectF& visibleRect) const {
    const qreal height = m_metrics.header;
    if (height <= 0)
        return {};
    const QSizeF content = m_metrics.content;
    if (m_direction == Direction::vertical) {
        // With a header of 30, a footer of 20 and content 500 high, a sticky header stops at 450,
        // directly above the footer at 480. The bound of 0 holds it when the visible top is
        // negative.
        qreal y = 0;
        // A sticky header rides along the top edge until the footer pushes it out.
        if (m_stickyHeaders)
            y = std::max<qreal>(0, std::min(visibleRect.top(), content.height() - m_metrics.footer - height));
        return QRectF(0, y, content.width(), height);
    }
    if (m_stickyHeaders)
        return QRectF(visibleRect.left(), 0, visibleRect.width(), height);
    return QRectF(0, 0, std::max(content.width(), m_visibleSize.width()), height);
}

QRectF CollectionViewLayout::footerFrame(const QRectF& visibleRect) const {
    const qreal height = m_metrics.footer;
    if (height <= 0)
        return {};
    const QSizeF content = m_metrics.content;
    const qreal bottom = content.height() - height;
    if (m_direction == Direction::vertical) {
        // A sticky footer follows the visible bottom edge, but not past its resting place nor up
        // over the header: a footer of 20 in a view showing 0 to 300 sits at 280.
        qreal y = bottom;
        if (m_stickyFooters)
            y = std::max(m_metrics.header, std::min(bottom, visibleRect.bottom() - height));
        return QRectF(0, y, content.width(), height);
    }
    if (m_stickyFooters)
        return QRectF(visibleRect.left(), bottom, visibleRect.width(), height);
    return QRectF(0, bottom, std::max(content.width(), m_visibleSize.width()), height);
}

} // namespace quillory
