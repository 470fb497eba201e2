/*
 * Turns a tab bar into a row of equal segments: QTabBar keeps the labels, the current index and
 * the mouse and key handling, while the size hints and painting are replaced. A change of the
 * current tab is passed on as segmentSelected() unless m_selecting is set, which marks changes
 * made by the program.
 */
#include "gui/views/common/SegmentedControl.h"

#include "gui/views/style/SystemColor.h"
#include "gui/views/style/SystemFont.h"

#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

namespace quillory {

namespace {

constexpr int segmentHeight = 22;
constexpr int labelPadding = 12;

} // namespace

SegmentedControl::SegmentedControl(const QStringList& labels, QWidget* parent) : QTabBar(parent) {
    setFont(SystemFont::regular(13));
    setDrawBase(false);
    setExpanding(true);
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideRight);
    setDocumentMode(true);
    // Tab reaches the control, but a click selects a segment without taking the focus from
    // elsewhere.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_selecting = true;
    for (const QString& label : labels)
        addTab(label);
    m_selecting = false;
    // Connected after the tabs are added, because adding the first one already changes the current
    // index. An index of -1 means no tab is current and is not reported.
    connect(this, &QTabBar::currentChanged, this, [this](int index) {
        if (!m_selecting && index >= 0)
            Q_EMIT segmentSelected(index);
    });
}

SegmentedControl::~SegmentedControl() = default;

// The tab bar emits currentChanged before setCurrentIndex() returns, so the flag covers it and
// callers get no echo of their own change.
void SegmentedControl::setSelectedSegment(int segment) {
    m_selecting = true;
    setCurrentIndex(segment);
    m_selecting = false;
}

QSize SegmentedControl::tabSizeHint(int index) const {
    // Equal shares of the width: the bar stretches them over whatever it is given.
    int widest = 0;
    // Each segment asks for the widest label's width: if that is 40, the hint is 40 + 2 * 12 = 64
    // for all of them.
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, fontMetrics().horizontalAdvance(tabText(i)));
    Q_UNUSED(index);
    return QSize(widest + 2 * labelPadding, segmentHeight);
}

// Far narrower than the hint, so a tight layout can squeeze the segments and painting elides their
// labels.
QSize SegmentedControl::minimumTabSizeHint(int index) const {
    Q_UNUSED(index);
    return QSize(labelPadding, segmentHeight);
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    const QColor text = colors.color(QPalette::WindowText);
    const QColor accent = SystemColor::accent(colors);

    QRect bounds;
    for (int i = 0; i < count(); ++i)
        bounds |= tabRect(i);
    // The half-point inset keeps the one-point outline inside the bounds and on pixel centres.
    const QRectF outline = QRectF(bounds).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(outline, cornerRadius, cornerRadius);
    painter.fillPath(shape, SystemColor::withAlpha(colors.color(QPalette::Button), isEnabled() ? 1.0 : 0.5));

    for (int i = 0; i < count(); ++i) {
        const QRectF segment = QRectF(tabRect(i)).intersected(outline);
        const bool selected = i == currentIndex();
        if (selected) {
            painter.save();
            // Clipping gives a selected first or last segment the rounded corners of the whole;
            // save and restore keep the clip off what follows.
            painter.setClipPath(shape);
            painter.fillRect(segment, accent);
            painter.restore();
        }
        // A separator is drawn only between two unselected segments: with four segments and index
        // 1 selected, only the one before index 3 appears.
        if (i > 0 && !selected && i - 1 != currentIndex()) {
            painter.setPen(QPen(SystemColor::withAlpha(text, 0.2), 1));
            painter.drawLine(QPointF(segment.left(), segment.top() + 4),
                             QPointF(segment.left(), segment.bottom() - 4));
        }
        painter.setPen(selected ? SystemColor::selectedText(colors) : text);
        const QString label =
            fontMetrics().elidedText(tabText(i), Qt::ElideRight, static_cast<int>(segment.width()) - 4);
        painter.drawText(segment, Qt::AlignCenter, label);
    }

    painter.setPen(QPen(SystemColor::withAlpha(text, 0.25), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);

    // The focus ring only for keyboard users, as the other controls do.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(QPen(accent, 2));
        painter.drawRoundedRect(QRectF(bounds).adjusted(1, 1, -1, -1), cornerRadius, cornerRadius);
    }
}

void SegmentedControl::wheelEvent(QWheelEvent* event) {
    // Ignoring the event lets a scrolling parent have it, and keeps the wheel from switching
    // segments as a plain tab bar would.
    event->ignore();
}

} // namespace quillory
