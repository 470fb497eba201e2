#pragma once

#include <QStringList>
#include <QTabBar>

namespace quillory {

// Labelled segments side by side sharing the control's width, exactly one of them selected. One stop in the
// Tab chain; the arrow keys move between the segments. Built on QTabBar for its keyboard handling and its
// accessible page tabs, drawn as one rounded control with the selected segment filled.
class SegmentedControl final : public QTabBar {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SegmentedControl)

public:
    static constexpr qreal cornerRadius = 5;

    explicit SegmentedControl(const QStringList& labels, QWidget* parent = nullptr);
    ~SegmentedControl() override;

    int segmentCount() const { return count(); }
    QString labelForSegment(int segment) const { return tabText(segment); }
    // -1 when none is.
    int selectedSegment() const { return currentIndex(); }
    // Selects without emitting segmentSelected(): code that selects decides whom to tell.
    void setSelectedSegment(int segment);

Q_SIGNALS:
    // The user picked another segment, by mouse or keyboard.
    void segmentSelected(int segment);

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void paintEvent(QPaintEvent* event) override;
    // A scroll over the control scrolls the column it sits in; it never changes the selection.
    void wheelEvent(QWheelEvent* event) override;

private:
    bool m_selecting = false;
};

} // namespace quillory
