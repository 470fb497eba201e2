/*
 * Draws a row of equal segments by hand and turns clicks and keys into changes of one shared
 * index, m_selected. Clicks and keys go through userSelect(), which turns away bad or unchanged
 * segments, while setSelectedSegment() goes straight to select() and so emits no signal. Both end
 * in select(), which stores the index, asks for a repaint and then tells assistive technology.
 * Painting and hit testing take their geometry from segmentRect(), so a click lands on the segment
 * seen under it.
 */
#include "gui/views/common/SegmentedControl.h"

#include "gui/views/accessibility/ViewAccessibility.h"
#include "gui/views/style/SystemColor.h"
#include "gui/views/style/SystemFont.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace quillory {

namespace {

constexpr int segmentHeight = 22;
constexpr int labelPadding = 12;

} // namespace

SegmentedControl::SegmentedControl(const QStringList& labels, QWidget* parent)
    : QWidget(parent), m_labels(labels) {
    ViewAccessibility::install();
    setFont(SystemFont::regular(13));
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Set directly rather than through select(), so building the control announces nothing;
    // without labels the index stays -1.
    if (!m_labels.isEmpty())
        m_selected = 0;
}

SegmentedControl::~SegmentedControl() = default;

void SegmentedControl::setSelectedSegment(int segment) {
    select(segment >= 0 && segment < segmentCount() ? segment : -1);
}

QRect SegmentedControl::segmentRect(int segment) const {
    const int count = segmentCount();
    if (segment < 0 || segment >= count)
        return {};
    // Equal shares of the width, the rounding spread over the segments.
    const int left = segment * width() / count;
    // The right edge is worked out as the next segment's left edge, so there are no gaps or
    // overlaps. With three segments in a width of 100 the edges fall at 0, 33, 66 and 100, giving
    // widths of 33, 33 and 34.
    const int right = (segment + 1) * width() / count;
    return QRect(left, 0, right - left, height());
}

int SegmentedControl::segmentAt(const QPoint& point) const {
    for (int segment = 0; segment < segmentCount(); ++segment) {
        if (segmentRect(segment).contains(point))
            return segment;
    }
    return -1;
}

QSize SegmentedControl::sizeHint() const {
    int widest = 0;
    for (const QString& label : m_labels)
        widest = std::max(widest, fontMetrics().horizontalAdvance(label));
    // The shares are equal, so the widest label sets the size of them all: three segments with a
    // widest label of 40 ask for 3 * (40 + 24) = 192.
    return QSize(segmentCount() * (widest + 2 * labelPadding), segmentHeight);
}

QSize SegmentedControl::minimumSizeHint() const {
    return QSize(segmentCount() * labelPadding, segmentHeight);
}

void SegmentedControl::userSelect(int segment) {
    if (segment < 0 || segment >= segmentCount() || segment == m_selected)
        return;
    select(segment);
    // Emitted after the change, so a slot that reads selectedSegment() finds the new segment.
    Q_EMIT segmentSelected(segment);
}

void SegmentedControl::select(int segment) {
    if (segment == m_selected)
        return;
    const int previous = m_selected;
    m_selected = segment;
    update();
    notifyAccessibility(previous);
}

void SegmentedControl::notifyAccessibility(int previous) {
    if (!QAccessible::isActive())
        return;
    // The state in a change event marks which flags changed, not their new values, so the same one
    // serves for the segment that lost the check and the one that gained it.
    QAccessible::State checked;
    checked.checked = true;
    if (previous >= 0 && previous < segmentCount()) {
        QAccessibleStateChangeEvent unchecked(this, checked);
        unchecked.setChild(previous);
        QAccessible::updateAccessibility(&unchecked);
        QAccessibleEvent deselected(this, QAccessible::SelectionRemove);
        deselected.setChild(previous);
        QAccessible::updateAccessibility(&deselected);
    }
    if (m_selected < 0)
        return;
    QAccessibleStateChangeEvent nowChecked(this, checked);
    nowChecked.setChild(m_selected);
    QAccessible::updateAccessibility(&nowChecked);
    QAccessibleEvent selected(this, QAccessible::Selection);
    selected.setChild(m_selected);
    QAccessible::updateAccessibility(&selected);
    // The focus goes with the selection, as between the radio buttons of a group.
    announceFocus();
}

void SegmentedControl::announceFocus() {
    // The queued call from focusInEvent() may run after the focus has moved on, so the focus is
    // checked again here.
    if (!QAccessible::isActive() || !hasFocus() || m_selected < 0)
        return;
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(m_selected);
    QAccessible::updateAccessibility(&focus);
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    const QColor text = colors.color(QPalette::WindowText);
    const QColor accent = SystemColor::accent(colors);

    const QRect bounds = rect();
    const QRectF outline = QRectF(bounds).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(outline, cornerRadius, cornerRadius);
    painter.fillPath(shape, SystemColor::withAlpha(colors.color(QPalette::Button), isEnabled() ? 1.0 : 0.5));

    for (int i = 0; i < segmentCount(); ++i) {
        const QRectF segment = QRectF(segmentRect(i)).intersected(outline);
        const bool selected = i == m_selected;
        if (selected) {
            painter.save();
            // Keeps the fill of the first and last segment inside the rounded corners; restore()
            // lifts the clip before the label is drawn.
            painter.setClipPath(shape);
            painter.fillRect(segment, accent);
            painter.restore();
        }
        // The line belongs to the left edge of segment i and is left out on both sides of the
        // selected one: with four segments and segment 1 selected, only the line before segment 3
        // is drawn.
        if (i > 0 && !selected && i - 1 != m_selected) {
            painter.setPen(QPen(SystemColor::withAlpha(text, 0.2), 1));
            painter.drawLine(QPointF(segment.left(), segment.top() + 4),
                             QPointF(segment.left(), segment.bottom() - 4));
        }
        painter.setPen(selected ? SystemColor::selectedText(colors) : text);
        const QString label =
            fontMetrics().elidedText(m_labels.at(i), Qt::ElideRight, static_cast<int>(segment.width()) - 4);
        painter.drawText(segment, Qt::AlignCenter, label);
    }

    painter.setPen(QPen(SystemColor::withAlpha(text, 0.25), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);

    // The focus ring only for keyboard users, as the other controls do.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        // A line of the field colour inside the ring parts it from the selected segment's fill of the same
        // colour.
        painter.setPen(QPen(colors.color(QPalette::Base), 1));
        // The ring covers the outer two pixels and this line the third, with a radius smaller by 2
        // so that its corners follow the ring's.
        painter.drawRoundedRect(QRectF(bounds).adjusted(2.5, 2.5, -2.5, -2.5), cornerRadius - 2,
                                cornerRadius - 2);
        painter.setPen(QPen(accent, 2));
        painter.drawRoundedRect(QRectF(bounds).adjusted(1, 1, -1, -1), cornerRadius, cornerRadius);
    }
}

void SegmentedControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    userSelect(segmentAt(event->position().toPoint()));
    event->accept();
}

void SegmentedControl::keyPressEvent(QKeyEvent* event) {
    const int count = segmentCount();
    const int forward = isRightToLeft() ? -1 : 1;
    int wanted = -1;
    switch (event->key()) {
    case Qt::Key_Left:
        wanted = m_selected - forward;
        break;
    case Qt::Key_Right:
        wanted = m_selected + forward;
        break;
    case Qt::Key_Up:
        wanted = m_selected - 1;
        break;
    case Qt::Key_Down:
        wanted = m_selected + 1;
        break;
    case Qt::Key_Home:
        wanted = 0;
        break;
    case Qt::Key_End:
        wanted = count - 1;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Past either end the selection stays where it is.
    if (m_selected < 0 && count > 0)
        wanted = event->key() == Qt::Key_End ? count - 1 : 0;
    // With three segments and the last one selected, Down asks for 3, is held at 2, and
    // userSelect() finds no change, so nothing is emitted. The inner max keeps the upper bound
    // from falling below the lower one when there are no segments, which std::clamp does not
    // allow; userSelect() then turns away the 0.
    userSelect(std::clamp(wanted, 0, std::max(count - 1, 0)));
    event->accept();
}

void SegmentedControl::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
    // The toolkit announces the control itself once this returns; the selected segment takes the focus after
    // that, so that it is the one a screen reader reads.
    QMetaObject::invokeMethod(this, &SegmentedControl::announceFocus, Qt::QueuedConnection);
}

void SegmentedControl::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void SegmentedControl::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange)
        update();
}

} // namespace quillory
