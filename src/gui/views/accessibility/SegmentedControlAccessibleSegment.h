#pragma once

#include <QAccessibleInterface>
#include <QPointer>

namespace quillory {

class SegmentedControl;

// One segment of a segmented control, by position: a radio button named by its label, checked (and selected)
// while it is the control's selected segment, focused while it is and the control has the focus.
class SegmentedControlAccessibleSegment final : public QAccessibleInterface,
                                                public QAccessibleActionInterface {
public:
    SegmentedControlAccessibleSegment(SegmentedControl* control, int index);
    ~SegmentedControlAccessibleSegment() override;
    Q_DISABLE_COPY_MOVE(SegmentedControlAccessibleSegment)

    int index() const { return m_index; }
    SegmentedControl* control() const { return m_control; }

    bool isValid() const override;
    QObject* object() const override;
    QWindow* window() const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // Press selects the segment as a click does; set focus also focuses the control.
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    QPointer<SegmentedControl> m_control;
    int m_index;
};

} // namespace quillory
