/*
 * Computes all frames in one pass over the entries, in the order they were added, and then applies
 * them to the widgets that are not held. Because a rule reads only frames already computed, a view
 * has to be added after those its rule refers to.
 */
#include "gui/features/firstlaunch/PageLayout.h"

#include <QWidget>

namespace quillory {

PageLayout::PageLayout(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
}

PageLayout::~PageLayout() {
    // A QLayout leaves its items to the subclass. Deleting a QWidgetItem does not delete its
    // widget.
    for (const Entry& entry : std::as_const(m_entries))
        delete entry.item;
}

void PageLayout::addView(QWidget* view, Rule rule) {
    addChildWidget(view);
    m_entries.append(Entry{new QWidgetItem(view), std::move(rule)});
    invalidate();
}

PageLayout::Frames PageLayout::frames(const QRect& bounds) const {
    Frames frames(bounds);
    for (const Entry& entry : m_entries) {
        // Items without a widget get no frame; a widget without a rule fills the bounds.
        if (QWidget* view = entry.item->widget())
            frames.m_frames.insert(view, entry.rule ? entry.rule(frames) : bounds);
    }
    return frames;
}

QRect PageLayout::restingFrame(const QWidget* view) const {
    return frames(geometry()).of(view);
}

void PageLayout::placeViews() {
    const Frames placed = frames(geometry());
    for (const Entry& entry : std::as_const(m_entries)) {
        // Straight to the widget: a layout item would bend the frame to the widget's size limits.
        QWidget* view = entry.item->widget();
        if (view && !m_held.contains(view))
            view->setGeometry(placed.of(view));
    }
}

void PageLayout::hold(const QList<QWidget*>& views) {
    for (const QWidget* view : views)
        m_held.insert(view);
}

// Moves nothing by itself: the views return to their resting places at the next placeViews().
void PageLayout::release() {
    m_held.clear();
}

void PageLayout::addItem(QLayoutItem* item) {
    m_entries.append(Entry{item, {}});
    invalidate();
}

QLayoutItem* PageLayout::itemAt(int index) const {
    // Qt walks a layout until it gets null, so an index past the end is a normal call.
    return index >= 0 && index < m_entries.size() ? m_entries.at(index).item : nullptr;
}

QLayoutItem* PageLayout::takeAt(int index) {
    if (index < 0 || index >= m_entries.size())
        return nullptr;
    // The caller now owns the item.
    QLayoutItem* item = m_entries.takeAt(index).item;
    invalidate();
    return item;
}

int PageLayout::count() const {
    return static_cast<int>(m_entries.size());
}

QSize PageLayout::sizeHint() const {
    // An invalid size: the layout states no preference.
    return {};
}

QSize PageLayout::minimumSize() const {
    return {0, 0};
}

void PageLayout::setGeometry(const QRect& rect) {
    // The base class stores the rectangle that placeViews() reads through geometry(), so it has to
    // run first.
    QLayout::setGeometry(rect);
    placeViews();
}

} // namespace quillory
