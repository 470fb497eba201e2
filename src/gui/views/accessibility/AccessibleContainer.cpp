/*
 * Presents a container widget's direct child widgets as its accessible children. The count, the
 * lookup by index, the reverse lookup and the hit test go through children(), which builds the
 * list anew on each call, so their indexes agree as long as the widget's children stay the same in
 * between.
 */
#include "gui/views/accessibility/AccessibleContainer.h"

#include "gui/views/accessibility/ViewAccessibility.h"

#include <QWidget>

namespace quillory {

AccessibleContainer::AccessibleContainer(QWidget* widget, QAccessible::Role role)
    : QAccessibleWidget(widget, role) {}

QAccessible::Role AccessibleContainer::role() const {
    const QAccessible::Role role = QAccessibleWidget::role();
    if (role == QAccessible::Client || role == QAccessible::Window)
        return widget()->isWindow() ? QAccessible::Window : QAccessible::Client;
    return role;
}

QList<QWidget*> AccessibleContainer::children() const {
    QList<QWidget*> result;
    const auto all = widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : all) {
        // A dialog or popup parented to this widget is a window of its own on screen, so it is
        // left out although it is a direct child.
        if (!child->isWindow() && !ViewAccessibility::isDecoration(child))
            result.append(child);
    }
    return result;
}

int AccessibleContainer::childCount() const {
    return static_cast<int>(children().size());
}

QAccessibleInterface* AccessibleContainer::child(int index) const {
    const QList<QWidget*> all = children();
    return index >= 0 && index < all.size() ? QAccessible::queryAccessibleInterface(all.at(index)) : nullptr;
}

int AccessibleContainer::indexOfChild(const QAccessibleInterface* child) const {
    if (!child || !child->object() || !child->object()->isWidgetType())
        return -1;
    // The cast relies on the isWidgetType() test above; a decoration or a deeper descendant is not
    // in the list and gives -1 too.
    return static_cast<int>(children().indexOf(static_cast<QWidget*>(child->object())));
}

QAccessibleInterface* AccessibleContainer::childAt(int x, int y) const {
    // The topmost child first, as the screen shows them.
    const QList<QWidget*> all = children();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        QAccessibleInterface* candidate = QAccessible::queryAccessibleInterface(*it);
        // Both rect() and the point are in screen coordinates, so no mapping is needed.
        if (candidate && (*it)->isVisible() && candidate->rect().contains(x, y))
            return candidate;
    }
    return nullptr;
}

} // namespace quillory
