/*
 * Fills the bounds with a gradient rebuilt from the colour list at each paint; an empty list
 * paints nothing.
 */
#include "gui/views/common/GradientView.h"

#include <QPainter>
#include <algorithm>

namespace quillory {

GradientView::GradientView(QWidget* parent) : QWidget(parent) {}

void GradientView::setColors(const QList<QColor>& colors) {
    m_colors = colors;
    // The empty check matters because all_of is true for an empty list, and claiming opacity
    // without painting would leave stale pixels.
    setAttribute(Qt::WA_OpaquePaintEvent,
                 !m_colors.isEmpty() &&
                     std::all_of(m_colors.cbegin(), m_colors.cend(),
                                 [](const QColor& color) { return color.alpha() == 255; }));
    update();
}

QLinearGradient GradientView::gradient() const {
    QLinearGradient gradient(startPoint, endPoint);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    // A single colour takes both ends, as the spread below would divide by zero. Three colours
    // land at 0, 0.5 and 1.
    if (m_colors.size() == 1) {
        gradient.setColorAt(0, m_colors.first());
        gradient.setColorAt(1, m_colors.first());
    } else {
        for (qsizetype i = 0; i < m_colors.size(); ++i)
            gradient.setColorAt(static_cast<qreal>(i) / static_cast<qreal>(m_colors.size() - 1),
                                m_colors.at(i));
    }
    return gradient;
}

void GradientView::paintEvent(QPaintEvent*) {
    if (m_colors.isEmpty())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), gradient());
}

} // namespace quillory
