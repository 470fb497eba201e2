#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QList>
#include <QWidget>

namespace quillory {

// A background filled with a linear gradient running from the top-right corner, (1, 0) in the view's unit
// coordinates, towards (0.25, 1) near the bottom-left, so it always spans the view's current bounds. Its
// users set the colours, spread evenly along the gradient.
class GradientView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GradientView)

public:
    explicit GradientView(QWidget* parent = nullptr);
    ~GradientView() override = default;

    static constexpr QPointF startPoint{1.0, 0.0};
    static constexpr QPointF endPoint{0.25, 1.0};

    QList<QColor> colors() const { return m_colors; }
    void setColors(const QList<QColor>& colors);

    // In object-bounding-box mode: the points are unit coordinates of whatever rectangle it fills.
    QLinearGradient gradient() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QColor> m_colors;
};

} // namespace quillory
