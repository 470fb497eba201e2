#pragma once

#include <QAccessibleWidget>

namespace quillory {

// A container as assistive technology sees it: its child widgets less the decorations. A plain container is a
// window (a frame) only while it is one: a pane's view is made before it is put in its place, and its
// interface outlives that move.
class AccessibleContainer final : public QAccessibleWidget {
public:
    AccessibleContainer(QWidget* widget, QAccessible::Role role);

    QAccessible::Role role() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    QList<QWidget*> children() const;
};

} // namespace quillory
