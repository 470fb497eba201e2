/*
 * Draws a thin scroll bar over the content of a scroll area, in place of the area's own bar. That
 * bar is hidden but still holds the range and value: follow() copies its state here, and a value
 * changed here by the user is written back to it. place() keeps the overlay on the viewport's
 * right or bottom edge, while the mouse handlers and painting share the geometry of thumbRect().
 */
#include "gui/views/collection/OverlayScrollBar.h"

#include "gui/views/style/SystemColor.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace quillory {

OverlayScrollBar::OverlayScrollBar(QAbstractScrollArea* area, Qt::Orientation orientation)
    : QScrollBar(orientation, area), m_viewport(area->viewport()),
      m_source(orientation == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar()) {
    if (orientation == Qt::Vertical)
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    else
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    connect(m_source, &QScrollBar::rangeChanged, this, &OverlayScrollBar::follow);
    connect(m_source, &QScrollBar::valueChanged, this, &OverlayScrollBar::follow);
    // The way back to the area. The source then reports its new value to follow(), which blocks
    // this bar's signals while copying, so the round ends there.
    connect(this, &QScrollBar::valueChanged, m_source, &QScrollBar::setValue);
    // The viewport takes its new size after the area's own resize event: placed from the viewport's.
    m_viewport->installEventFilter(this);
    follow();
    place();
}

// An event filter goes with its object.
OverlayScrollBar::~OverlayScrollBar() = default;

void OverlayScrollBar::follow() {
    if (!m_source)
        return;
    // Setting the range can clamp the old value, and without the blocker that interim value would
    // be written back to the source. The range has to come before the value: with an old maximum
    // of 100, a new value of 300 would be cut to 100.
    const QSignalBlocker blocker(this);
    setRange(m_source->minimum(), m_source->maximum());
    setPageStep(m_source->pageStep());
    setSingleStep(m_source->singleStep());
    setValue(m_source->value());
    setVisible(m_source->maximum() > m_source->minimum());
    raise();
    update();
}

void OverlayScrollBar::place() {
    if (!m_viewport)
        return;
    // The bar is a child of the area, as the viewport is, so this geometry is already in the right
    // coordinates. QRect's right() and bottom() name the last pixel inside, hence the + 1 below.
    const QRect viewport = m_viewport->geometry();
    if (orientation() == Qt::Vertical)
        setGeometry(viewport.right() + 1 - thickness, viewport.top(), thickness, viewport.height());
    else
        setGeometry(viewport.left(), viewport.bottom() + 1 - thickness, viewport.width(), thickness);
    raise();
}

bool OverlayScrollBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_viewport && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        place();
    return QScrollBar::eventFilter(watched, event);
}

int OverlayScrollBar::trackLength() const {
    return orientation() == Qt::Vertical ? height() : width();
}

int OverlayScrollBar::along(const QPointF& point) const {
    return static_cast<int>(orientation() == Qt::Vertical ? point.y() : point.x());
}

// The thumb takes the page's share of the whole length. A track of 200, a page of 100 and a span
// of 300 give 200 * 100 / 400 = 50, if the minimum allows it, and value 150 puts it at 150 * 150 /
// 300 = 75. The 64-bit products keep long content from overflowing, and the minimum is capped at
// the track because std::clamp needs ordered bounds.
QRect OverlayScrollBar::thumbRect() const {
    const int span = maximum() - minimum();
    const int track = trackLength();
    if (span <= 0 || track <= 0)
        return {};
    const int length = std::clamp(static_cast<int>(qint64(track) * pageStep() / (span + pageStep())),
                                  std::min(minimumThumb, track), track);
    const int start = static_cast<int>(qint64(track - length) * (value() - minimum()) / span);
    return orientation() == Qt::Vertical ? QRect(0, start, width(), length)
                                         : QRect(start, 0, length, height());
}

// The inverse of thumbRect(): there, a thumb start of 75 with 150 pixels free gives 75 * 300 / 150
// = 150. A thumb that fills the track has nowhere to go and yields the minimum.
int OverlayScrollBar::valueAt(int thumbStart) const {
    const QRect thumb = thumbRect();
    const int free = trackLength() - (orientation() == Qt::Vertical ? thumb.height() : thumb.width());
    if (free <= 0)
        return minimum();
    return minimum() +
           static_cast<int>(qint64(std::clamp(thumbStart, 0, free)) * (maximum() - minimum()) / free);
}

void OverlayScrollBar::paintEvent(QPaintEvent*) {
    const QRect thumb = thumbRect();
    if (thumb.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A grab of 0 is a drag held by the thumb's first pixel, so only negative values mean that no
    // drag is on.
    const qreal alpha = m_grab >= 0 ? 0.55 : (m_hovered ? 0.45 : 0.3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(SystemColor::withAlpha(palette().color(QPalette::WindowText), alpha));
    const QRectF drawn = orientation() == Qt::Vertical ? QRectF(thumb).adjusted(2.5, 2, -2.5, -2)
                                                       : QRectF(thumb).adjusted(2, 2.5, -2, -2.5);
    const qreal radius = std::min(drawn.width(), drawn.height()) / 2;
    painter.drawRoundedRect(drawn, radius, radius);
}

void OverlayScrollBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QRect thumb = thumbRect();
    const int at = along(event->position());
    const int thumbStart = orientation() == Qt::Vertical ? thumb.top() : thumb.left();
    const int thumbLength = orientation() == Qt::Vertical ? thumb.height() : thumb.width();
    if (at >= thumbStart && at < thumbStart + thumbLength) {
        // Keeping the offset within the thumb lets it move with the pointer instead of jumping its
        // start there.
        m_grab = at - thumbStart;
    } else {
        // A click on the track pages towards it.
        setValue(value() + (at < thumbStart ? -pageStep() : pageStep()));
    }
    update();
    event->accept();
}

void OverlayScrollBar::mouseMoveEvent(QMouseEvent* event) {
    // A press on the track sets no grab, so moving on from it does not drag the thumb.
    if (m_grab < 0) {
        event->ignore();
        return;
    }
    setValue(valueAt(along(event->position()) - m_grab));
    event->accept();
}

void OverlayScrollBar::mouseReleaseEvent(QMouseEvent* event) {
    m_grab = -1;
    update();
    event->accept();
}

void OverlayScrollBar::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QScrollBar::enterEvent(event);
}

void OverlayScrollBar::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QScrollBar::leaveEvent(event);
}

} // namespace quillory
