/*
 * Presents a collection view as a list with one child per item, made when first asked for and then
 * kept by position. A child holds only its index, so it describes whatever item stands there after
 * a reload, and turns invalid when the list gets shorter than its index. Screen points are
 * resolved through the layout, which also finds items that have no widget.
 */
#include "gui/views/accessibility/CollectionViewAccessible.h"

#include "gui/views/accessibility/CollectionViewAccessibleItem.h"
#include "gui/views/collection/CollectionView.h"
#include "gui/views/collection/CollectionViewLayout.h"

namespace quillory {

CollectionViewAccessible::CollectionViewAccessible(CollectionView* collectionView)
    : QAccessibleWidget(collectionView, QAccessible::List) {}

// Item interfaces have no QObject whose end would clear them from the cache, so they are removed
// here by id.
CollectionViewAccessible::~CollectionViewAccessible() {
    for (const QAccessible::Id id : std::as_const(m_items))
        QAccessible::deleteAccessibleInterface(id);
}

CollectionView* CollectionViewAccessible::collectionView() const {
    return static_cast<CollectionView*>(widget());
}

int CollectionViewAccessible::childCount() const {
    return collectionView()->numberOfItems();
}

QAccessibleInterface* CollectionViewAccessible::child(int index) const {
    if (index < 0 || index >= childCount())
        return nullptr;
    // The same position has to give the same interface each time, since assistive technology may
    // hold on to it.
    if (const auto found = m_items.constFind(index); found != m_items.cend())
        return QAccessible::accessibleInterface(*found);
    auto* item = new CollectionViewAccessibleItem(collectionView(), index);
    m_items.insert(index, QAccessible::registerAccessibleInterface(item));
    return item;
}

int CollectionViewAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* item = dynamic_cast<const CollectionViewAccessibleItem*>(child);
    return item && item->collectionView() == collectionView() && item->isValid() ? item->index() : -1;
}

QAccessibleInterface* CollectionViewAccessible::childAt(int x, int y) const {
    CollectionView* view = collectionView();
    const CollectionViewLayout* layout = view->collectionViewLayout();
    if (!layout)
        return nullptr;
    // The layout works in content coordinates: screen to viewport first, then the scroll offset on
    // top. A miss gives a negative index, for which child() returns null.
    const QPoint inViewport = view->viewport()->mapFromGlobal(QPoint(x, y));
    return child(layout->indexOfItem(QPointF(inViewport) + view->contentOffset()));
}

// Focus stays on the collection view's widget; the selected item stands in as the focused child
// while the view has it.
QAccessibleInterface* CollectionViewAccessible::focusChild() const {
    const QList<int> selected = collectionView()->selectionIndexes();
    return collectionView()->hasFocus() && !selected.isEmpty() ? child(selected.first()) : nullptr;
}

QAccessible::State CollectionViewAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.focusable = true;
    return state;
}

} // namespace quillory
