/*
 * Answers accessibility queries for one position in a collection view, reading name, state,
 * geometry and actions from the view at the time of the call. It stores just a guarded pointer to
 * the view and the index, so it follows the position and not the content: after an insertion
 * before it, it describes whatever item now stands there. Queries about the item test isValid()
 * first, since the view may have shrunk or gone. The child queries share controls(), and
 * doAction() takes its permission from actionNames().
 */
#include "gui/views/accessibility/CollectionViewAccessibleItem.h"

#include "gui/views/accessibility/ViewAccessibility.h"
#include "gui/views/collection/CollectionView.h"
#include "gui/views/collection/CollectionViewDataSource.h"
#include "gui/views/collection/CollectionViewItem.h"

#include <QWidget>
#include <QWindow>

namespace quillory {

CollectionViewAccessibleItem::CollectionViewAccessibleItem(CollectionView* collectionView, int index)
    : m_collectionView(collectionView), m_index(index) {}

CollectionViewAccessibleItem::~CollectionViewAccessibleItem() = default;

bool CollectionViewAccessibleItem::isValid() const {
    // The QPointer turns null when the view is destroyed, so it is tested before the count is
    // asked for. With 5 items the indexes 0 to 4 are valid; if the view shrinks to 3, the
    // interface for 4 turns invalid without being told.
    return m_collectionView && m_index >= 0 && m_index < m_collectionView->numberOfItems();
}

QObject* CollectionViewAccessibleItem::object() const {
    // The interface stands for a position and not for a widget, so a lookup that compares children
    // by object() cannot find it.
    return nullptr;
}

QWindow* CollectionViewAccessibleItem::window() const {
    return m_collectionView ? m_collectionView->window()->windowHandle() : nullptr;
}

QList<QWidget*> CollectionViewAccessibleItem::controls() const {
    QList<QWidget*> result;
    // A valid position can still lack an item widget, and then it has no children, while its name,
    // state and actions remain available.
    CollectionViewItem* item = isValid() ? m_collectionView->itemAt(m_index) : nullptr;
    if (!item)
        return result;
    // The search is recursive, so a button nested inside a layout widget is found as well; nested
    // controls end up side by side in one flat list.
    const auto all = item->findChildren<QWidget*>();
    for (QWidget* widget : all) {
        // isHidden() and not isVisible(): a control stays in the list while the window or another
        // ancestor is hidden, so the child indexes do not shift with it.
        if (widget->focusPolicy() != Qt::NoFocus && !widget->isHidden() &&
            !ViewAccessibility::isDecoration(widget))
            result.append(widget);
    }
    return result;
}

QAccessibleInterface* CollectionViewAccessibleItem::childAt(int x, int y) const {
    const QList<QWidget*> all = controls();
    for (QWidget* widget : all) {
        QAccessibleInterface* candidate = QAccessible::queryAccessibleInterface(widget);
        // controls() lets through a widget whose ancestor is hidden, so visibility is tested again
        // before the point can hit it.
        if (candidate && widget->isVisible() && candidate->rect().contains(x, y))
            return candidate;
    }
    return nullptr;
}

QAccessibleInterface* CollectionViewAccessibleItem::parent() const {
    return m_collectionView ? QAccessible::queryAccessibleInterface(m_collectionView.data()) : nullptr;
}

QAccessibleInterface* CollectionViewAccessibleItem::child(int index) const {
    const QList<QWidget*> all = controls();
    return index >= 0 && index < all.size() ? QAccessible::queryAccessibleInterface(all.at(index)) : nullptr;
}

int CollectionViewAccessibleItem::childCount() const {
    return static_cast<int>(controls().size());
}

int CollectionViewAccessibleItem::indexOfChild(const QAccessibleInterface* child) const {
    if (!child || !child->object() || !child->object()->isWidgetType())
        return -1;
    return static_cast<int>(controls().indexOf(static_cast<QWidget*>(child->object())));
}

QString CollectionViewAccessibleItem::text(QAccessible::Text t) const {
    if (!isValid() || !m_collectionView->dataSource())
        return {};
    CollectionViewDataSource& dataSource = *m_collectionView->dataSource();
    switch (t) {
    case QAccessible::Name:
        return dataSource.accessibleName(*m_collectionView, m_index);
    case QAccessible::Description:
        return dataSource.accessibleDescription(*m_collectionView, m_index);
    default:
        return {};
    }
}

void CollectionViewAccessibleItem::setText(QAccessible::Text, const QString&) {}

QRect CollectionViewAccessibleItem::rect() const {
    if (!isValid())
        return {};
    const QRect frame = m_collectionView->viewportFrameForItem(m_index);
    // The frame is relative to the viewport, so the viewport does the mapping and not the view. A
    // frame at (10, 20) in a viewport whose corner is at (300, 200) on screen is reported at (310,
    // 220), its size unchanged.
    return QRect(m_collectionView->viewport()->mapToGlobal(frame.topLeft()), frame.size());
}

QAccessible::Role CollectionViewAccessibleItem::role() const {
    return QAccessible::ListItem;
}

QAccessible::State CollectionViewAccessibleItem::state() const {
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    state.selectable = m_collectionView->isSelectable();
    state.focusable = true;
    const bool selected = m_collectionView->selectionIndexes().contains(m_index);
    state.selected = selected;
    state.focused = selected && m_collectionView->hasFocus();
    const QRectF frame = m_collectionView->frameForItem(m_index);
    // A partly scrolled item counts as visible, one that merely touches the edge does not: with 0
    // to 300 visible, a frame from 290 to 340 intersects and one from 300 to 350 does not. Such an
    // item keeps its other states and its actions.
    if (!m_collectionView->isVisible() || !frame.intersects(m_collectionView->visibleRect())) {
        state.invisible = true;
        state.offscreen = true;
    }
    return state;
}

void* CollectionViewAccessibleItem::interface_cast(QAccessible::InterfaceType type) {
    // The cast to the action base must come before the conversion to void*: with two base classes
    // that base lies at another address than this, and the caller casts the pointer straight back
    // to it.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

QStringList CollectionViewAccessibleItem::actionNames() const {
    if (!isValid() || !m_collectionView->isSelectable())
        return {};
    return {pressAction(), toggleAction(), setFocusAction()};
}

void CollectionViewAccessibleItem::doAction(const QString& actionName) {
    // The list is asked for again at this moment, so a request that arrives after the item is gone
    // or selection is turned off does nothing. Past this line the view is known to exist.
    if (!actionNames().contains(actionName))
        return;
    // Setting the focus goes on to the selection below, because state() reports an item as focused
    // only while it is selected.
    if (actionName == setFocusAction())
        m_collectionView->setFocus(Qt::OtherFocusReason);
    m_collectionView->userSelectAndReveal(m_index);
}

QStringList CollectionViewAccessibleItem::keyBindingsForAction(const QString&) const {
    return {};
}

} // namespace quillory
