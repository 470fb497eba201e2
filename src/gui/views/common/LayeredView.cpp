/*
 * Fills the exposed area with one colour and keeps Qt's opaque-paint flag in step with it. A
 * setter that changes something updates the flag before asking for a repaint.
 */
#include "gui/views/common/LayeredView.h"

#include "gui/views/accessibility/ViewAccessibility.h"

#include <QPaintEvent>
#include <QPainter>

namespace quillory {

// During construction the virtual call reaches this class's own mayBeOpaque(), so a subclass that
// overrides it must call updateOpacity() again in its constructor.
LayeredView::LayeredView(QWidget* parent) : QWidget(parent) {
    ViewAccessibility::install();
    updateOpacity();
}

void LayeredView::setColor(const QColor& color) {
    if (m_color == color && m_color.isValid() == color.isValid())
        return;
    m_color = color;
    updateOpacity();
    update();
}

void LayeredView::setLayerBacked(bool layerBacked) {
    if (m_layerBacked == layerBacked)
        return;
    m_layerBacked = layerBacked;
    updateOpacity();
    update();
}

bool LayeredView::drawsColor() const {
    return m_layerBacked && m_color.isValid() && m_color.alpha() > 0;
}

void LayeredView::updateOpacity() {
    // Qt skips painting what lies under an opaque widget, so only claim it when every pixel gets covered.
    setAttribute(Qt::WA_OpaquePaintEvent, mayBeOpaque() && drawsColor() && m_color.alpha() == 255);
}

void LayeredView::paintEvent(QPaintEvent* event) {
    if (!drawsColor())
        return;
    QPainter painter(this);
    painter.fillRect(event->rect(), m_color);
}

} // namespace quillory
