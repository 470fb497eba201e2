#pragma once

#include <QWidget>

namespace quillory {

// A fixed-size gap in a stack: it never grows or shrinks past the size it is given. It paints nothing, so
// whatever lies beneath shows through.
class SpacerView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SpacerView)

public:
    explicit SpacerView(QWidget* parent = nullptr);
    // A spacer of a given extent (width and height); 0 in a direction leaves it unconstrained there.
    explicit SpacerView(QSize size, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;

private:
    void hug();

    QSize m_size;
};

} // namespace quillory
