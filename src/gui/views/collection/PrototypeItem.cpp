/*
 * Supplies a PrototypeView as the item's content and returns it under its own type.
 */
#include "gui/views/collection/PrototypeItem.h"

#include "gui/views/collection/PrototypeView.h"

namespace quillory {

PrototypeItem::PrototypeItem(QWidget* parent) : CollectionViewItem(parent) {
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

PrototypeView* PrototypeItem::prototypeView() {
    // The cast is unchecked: it relies on view() returning what makeView() created.
    return static_cast<PrototypeView*>(view());
}

QWidget* PrototypeItem::makeView() {
    return new PrototypeView;
}

} // namespace quillory
