#pragma once

#include <QAbstractScrollArea>
#include <QPointer>
#include <QScrollBar>

namespace quillory {

// A slim scroll bar drawn over the right edge of a scroll area's viewport (the bottom edge, for a horizontal
// one) instead of beside it, so a pane keeps its whole width or height for its content and no track runs
// across it: a rounded thumb on no track, shown only while there is something to scroll. It mirrors the
// area's own scroll bar of its orientation, which stays hidden and keeps doing the scrolling (wheel,
// keyboard, code).
class OverlayScrollBar final : public QScrollBar {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OverlayScrollBar)

public:
    static constexpr int thickness = 10;
    static constexpr int minimumThumb = 24;

    explicit OverlayScrollBar(QAbstractScrollArea* area, Qt::Orientation orientation = Qt::Vertical);
    ~OverlayScrollBar() override;

    // Where the thumb is drawn, in the bar's coordinates.
    QRect thumbRect() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void place();
    void follow();
    int valueAt(int thumbStart) const;
    // Along the bar: its length, and a point's coordinate.
    int trackLength() const;
    int along(const QPointF& point) const;

    // The area's, whose geometry is in the area's coordinates like ours.
    QPointer<QWidget> m_viewport;
    QPointer<QScrollBar> m_source;
    // The offset of the pointer in the thumb while it drags; -1 when not dragging.
    int m_grab = -1;
    bool m_hovered = false;
};

} // namespace quillory
