/*
 * Answers accessibility queries for one segment of a segmented control as a radio button without
 * children. It keeps a guarded pointer to the control and a position, and reads label, geometry
 * and state from the control when asked. Once the control is gone or has fewer segments, isValid()
 * turns false and the queries give empty or invalid answers. Actions end in the control's
 * userSelect(), so the selection itself is held by the control alone.
 */
#include "gui/views/accessibility/SegmentedControlAccessibleSegment.h"

#include "gui/views/common/SegmentedControl.h"

#include <QWidget>
#include <QWindow>

namespace quillory {

SegmentedControlAccessibleSegment::SegmentedControlAccessibleSegment(SegmentedControl* control, int index)
    : m_control(control), m_index(index) {}

SegmentedControlAccessibleSegment::~SegmentedControlAccessibleSegment() = default;

bool SegmentedControlAccessibleSegment::isValid() const {
    // The pointer test comes first because the QPointer is null once the control is destroyed.
    // With 3 segments the positions 0 to 2 are valid.
    return m_control && m_index >= 0 && m_index < m_control->segmentCount();
}

QObject* SegmentedControlAccessibleSegment::object() const {
    return nullptr;
}

QWindow* SegmentedControlAccessibleSegment::window() const {
    return m_control ? m_control->window()->windowHandle() : nullptr;
}

QAccessibleInterface* SegmentedControlAccessibleSegment::childAt(int, int) const {
    return nullptr;
}

QAccessibleInterface* SegmentedControlAccessibleSegment::parent() const {
    return m_control ? QAccessible::queryAccessibleInterface(m_control.data()) : nullptr;
}

QAccessibleInterface* SegmentedControlAccessibleSegment::child(int) const {
    return nullptr;
}

int SegmentedControlAccessibleSegment::childCount() const {
    return 0;
}

int SegmentedControlAccessibleSegment::indexOfChild(const QAccessibleInterface*) const {
    return -1;
}

QString SegmentedControlAccessibleSegment::text(QAccessible::Text t) const {
    // The label serves as the name; a description, value or other text is answered with an empty
    // string.
    if (!isValid() || t != QAccessible::Name)
        return {};
    return m_control->labelForSegment(m_index);
}

void SegmentedControlAccessibleSegment::setText(QAccessible::Text, const QString&) {}

QRect SegmentedControlAccessibleSegment::rect() const {
    if (!isValid())
        return {};
    const QRect frame = m_control->segmentRect(m_index);
    // segmentRect() is relative to the control, while accessibility expects screen coordinates: a
    // segment at (60, 0) in a control at (200, 100) is reported at (260, 100).
    return QRect(m_control->mapToGlobal(frame.topLeft()), frame.size());
}

QAccessible::Role SegmentedControlAccessibleSegment::role() const {
    return QAccessible::RadioButton;
}

QAccessible::State SegmentedControlAccessibleSegment::state() const {
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    const bool selected = m_control->selectedSegment() == m_index;
    state.checkable = true;
    // Checked and selected carry the same value, so a client that reads the segment as a radio
    // button and one that reads it as a selectable child agree.
    state.checked = selected;
    state.selectable = true;
    state.selected = selected;
    state.focusable = m_control->isEnabled();
    // The keyboard focus belongs to the control widget; the selected segment reports it in the
    // control's place, which matches the group's focusChild().
    state.focused = selected && m_control->hasFocus();
    state.disabled = !m_control->isEnabled();
    if (!m_control->isVisible()) {
        state.invisible = true;
        state.offscreen = true;
    }
    return state;
}

void* SegmentedControlAccessibleSegment::interface_cast(QAccessible::InterfaceType type) {
    // Cast to the action base first, since its address differs from that of this object and the
    // caller reads the void* as that type.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

QStringList SegmentedControlAccessibleSegment::actionNames() const {
    // A disabled control offers no actions, and as doAction() consults this list, it then ignores
    // requests as well.
    if (!isValid() || !m_control->isEnabled())
        return {};
    return {pressAction(), setFocusAction()};
}

void SegmentedControlAccessibleSegment::doAction(const QString& actionName) {
    if (!actionNames().contains(actionName))
        return;
    // The focus request also selects the segment below, since an unselected segment does not
    // report the focus.
    if (actionName == setFocusAction())
        m_control->setFocus(Qt::OtherFocusReason);
    m_control->userSelect(m_index);
}

QStringList SegmentedControlAccessibleSegment::keyBindingsForAction(const QString&) const {
    return {};
}

} // namespace quillory
