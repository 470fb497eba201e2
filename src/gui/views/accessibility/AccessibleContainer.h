#pragma once

#include <QAccessibleWidget>

namespace quillory {

// A container as assistive technology sees it: its child widgets less the decorations.
class AccessibleContainer final : public QAccessibleWidget {
public:
    AccessibleContainer(QWidget* widget, QAccessible::Role role);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    QList<QWidget*> children() const;
};

} // namespace quillory
