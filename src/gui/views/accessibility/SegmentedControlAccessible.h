#pragma once

#include <QAccessibleWidget>
#include <QHash>

namespace quillory {

class SegmentedControl;

// A segmented control as assistive technology sees it: a group, named as the control is, of one radio button
// per segment. The group is the control's one stop in the Tab chain, yet the focus it reports is on its
// selected segment, as between the radio buttons of a group.
class SegmentedControlAccessible final : public QAccessibleWidget {
public:
    explicit SegmentedControlAccessible(SegmentedControl* control);
    ~SegmentedControlAccessible() override;
    Q_DISABLE_COPY_MOVE(SegmentedControlAccessible)

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    QAccessible::State state() const override;

private:
    SegmentedControl* control() const;

    // The segment interfaces handed out, by position; the accessibility cache owns them.
    mutable QHash<int, QAccessible::Id> m_segments;
};

} // namespace quillory
