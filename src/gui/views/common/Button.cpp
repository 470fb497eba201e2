/*
 * Paints a push button entirely by itself, while QPushButton keeps the click handling, the focus
 * and the base size hint. The setters only store a value and schedule a repaint. paintEvent() then
 * asks fillColor(), outlineColor() and titleColor(), which work from the two stored colours and
 * isDown() at that moment, so no separate pressed state has to be kept in step. A click runs the
 * callback given at construction.
 */
#include "gui/views/common/Button.h"

#include "gui/views/style/SystemColor.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace quillory {

Button::Button(const QString& title, const QFont& font, const QColor& backgroundColor,
               const QColor& borderColor, CornerRadius cornerRadius, qreal borderWidth,
               std::function<void()> onClicked, QWidget* parent)
    : QPushButton(title, parent), m_backgroundColor(backgroundColor), m_borderColor(borderColor),
      m_cornerRadius(cornerRadius), m_borderWidth(borderWidth), m_onClicked(std::move(onClicked)) {
    setFont(font);
    setFlat(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QPushButton::clicked, this, [this] {
        // The callback defaults to an empty std::function, and calling an empty one would throw.
        if (m_onClicked)
            m_onClicked();
    });
}

void Button::setBackgroundColor(const QColor& color) {
    m_backgroundColor = color;
    update();
}

void Button::setBorderColor(const QColor& color) {
    m_borderColor = color;
    update();
}

void Button::setCornerRadius(CornerRadius radius) {
    m_cornerRadius = radius;
    update();
}

bool Button::hasClearBackground() const {
    // An invalid QColor still reports full alpha, so validity needs its own test.
    return !m_backgroundColor.isValid() || m_backgroundColor.alpha() == 0;
}

QColor Button::ownColor() const {
    return hasClearBackground() ? m_borderColor : m_backgroundColor;
}

QColor Button::titleColor() const {
    if (isDown())
        return SystemColor::pressed(ownColor());
    return hasClearBackground() ? m_borderColor : QColor(Qt::white);
}

QColor Button::outlineColor() const {
    return isDown() ? SystemColor::pressed(ownColor()) : m_borderColor;
}

QColor Button::fillColor() const {
    if (isDown())
        return SystemColor::pressed(ownColor());
    return hasClearBackground() ? QColor(Qt::transparent) : m_backgroundColor;
}

QSize Button::sizeHint() const {
    // Room around the title that the flat look would otherwise lack.
    return QPushButton::sizeHint() + QSize(35, 10);
}

void Button::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The outline is stroked inside the bounds, as a layer border is.
    const qreal inset = m_borderWidth / 2;
    const QRectF outline = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // A pen is centred on its path, so the path's radius is half a border smaller than the outer
    // one. A round button 40 high with a border of 2 has inset 1 and an outline 38 high: min(20,
    // 19) - 1 = 18.
    const qreal radius = std::max<qreal>(0, std::min(layerCornerRadius(), outline.height() / 2) - inset);
    QPainterPath shape;
    shape.addRoundedRect(outline, radius, radius);

    const QColor fill = fillColor();
    if (fill.isValid() && fill.alpha() > 0)
        painter.fillPath(shape, fill);
    const QColor border = outlineColor();
    if (m_borderWidth > 0 && border.isValid() && border.alpha() > 0) {
        painter.setPen(QPen(border, m_borderWidth));
        painter.drawPath(shape);
    }

    // A focus ring only for keyboard users; a click should not leave one behind. Inside the outline, in the
    // title's colour, which reads on the button's own fill (an accent-coloured ring vanished on a blue one).
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        const qreal ringInset = m_borderWidth + 2;
        const QRectF ring = QRectF(rect()).adjusted(ringInset, ringInset, -ringInset, -ringInset);
        // Goes back to the outer radius (radius + inset), then in by ringInset, to keep the ring
        // concentric with the outline: with the border of 2 and radius 18 above, 18 - 4 + 1 = 15.
        // Small radii stop at 0, giving square corners.
        const qreal ringRadius = std::max<qreal>(0, radius - ringInset + inset);
        QPen pen(titleColor(), 1.5);
        pen.setStyle(Qt::DotLine);
        painter.setPen(pen);
        painter.drawRoundedRect(ring, ringRadius, ringRadius);
    }

    painter.setPen(isEnabled() ? titleColor() : SystemColor::withAlpha(titleColor(), 0.5));
    painter.setFont(font());
    // Drawn last, over the fill and the ring. The mnemonic flag turns "&Save" into an underlined S
    // instead of showing the ampersand.
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

} // namespace quillory
