#pragma once

#include <QStringList>
#include <QWidget>

namespace quillory {

class SegmentedControlAccessibleSegment;

// Labelled segments side by side sharing the control's width, exactly one of them selected, drawn as one
// rounded control with the selected segment filled. One stop in the Tab chain; the arrow keys, Home and End
// move the selection. Assistive technology sees a group of radio buttons, one per segment, whose selected one
// holds the focus while the control has it.
class SegmentedControl final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SegmentedControl)

public:
    static constexpr qreal cornerRadius = 5;

    explicit SegmentedControl(const QStringList& labels, QWidget* parent = nullptr);
    ~SegmentedControl() override;

    int segmentCount() const { return static_cast<int>(m_labels.size()); }
    QString labelForSegment(int segment) const { return m_labels.value(segment); }
    // -1 when none is.
    int selectedSegment() const { return m_selected; }
    // Selects without emitting segmentSelected(): code that selects decides whom to tell. A segment out of
    // range selects none.
    void setSelectedSegment(int segment);
    // Where the segment lies in the control; empty out of range.
    QRect segmentRect(int segment) const;
    // The segment at a point of the control, -1 for none.
    int segmentAt(const QPoint& point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The user picked another segment, by mouse, keyboard or assistive technology.
    void segmentSelected(int segment);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class SegmentedControlAccessibleSegment;

    // What a click does: selects the segment and, when that changed the selection, tells.
    void userSelect(int segment);
    void select(int segment);
    // Tells assistive technology which segment lost and which gained the selection, and moves its focus
    // along.
    void notifyAccessibility(int previous);
    void announceFocus();

    QStringList m_labels;
    int m_selected = -1;
};

} // namespace quillory
