/*
 * Presents a segmented control as a group whose segment interfaces are made on demand. child()
 * creates one at the first request, registers it and keeps its id by position; later requests get
 * the same interface back, and the hit test and the focus query go through child() too. The
 * destructor deletes what was registered.
 */
#include "gui/views/accessibility/SegmentedControlAccessible.h"

#include "gui/views/accessibility/SegmentedControlAccessibleSegment.h"
#include "gui/views/common/SegmentedControl.h"

namespace quillory {

SegmentedControlAccessible::SegmentedControlAccessible(SegmentedControl* control)
    : QAccessibleWidget(control, QAccessible::Grouping) {}

SegmentedControlAccessible::~SegmentedControlAccessible() {
    // A segment's object() is null, so no widget's destruction would take its interface out of the
    // accessibility cache; it has to be deleted by id.
    for (const QAccessible::Id id : std::as_const(m_segments))
        QAccessible::deleteAccessibleInterface(id);
}

SegmentedControl* SegmentedControlAccessible::control() const {
    return static_cast<SegmentedControl*>(widget());
}

int SegmentedControlAccessible::childCount() const {
    return control()->segmentCount();
}

QAccessibleInterface* SegmentedControlAccessible::child(int index) const {
    // This also turns away a negative selectedSegment(), which focusChild() passes on untested
    // when nothing is selected.
    if (index < 0 || index >= childCount())
        return nullptr;
    // An entry stays when the control loses segments: the bound above hides it, and it serves
    // again if the position comes back.
    if (const auto found = m_segments.constFind(index); found != m_segments.cend())
        return QAccessible::accessibleInterface(*found);
    auto* segment = new SegmentedControlAccessibleSegment(control(), index);
    m_segments.insert(index, QAccessible::registerAccessibleInterface(segment));
    return segment;
}

int SegmentedControlAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* segment = dynamic_cast<const SegmentedControlAccessibleSegment*>(child);
    // Segments have no object() to compare, so a match needs the type, the same control and a
    // position that still exists.
    return segment && segment->control() == control() && segment->isValid() ? segment->index() : -1;
}

QAccessibleInterface* SegmentedControlAccessible::childAt(int x, int y) const {
    return child(control()->segmentAt(control()->mapFromGlobal(QPoint(x, y))));
}

QAccessibleInterface* SegmentedControlAccessible::focusChild() const {
    return control()->hasFocus() ? child(control()->selectedSegment()) : nullptr;
}

QAccessible::State SegmentedControlAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    // The selected segment holds the focus in the control's stead; with none selected the control does.
    if (control()->selectedSegment() >= 0)
        state.focused = false;
    return state;
}

} // namespace quillory
