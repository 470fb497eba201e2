/*
 * Paints one rounded outline on an otherwise unpainted widget that takes neither clicks nor focus.
 */
#include "gui/views/collection/CollectionViewFocusRing.h"

#include "gui/views/style/SystemColor.h"

#include <QPainter>

namespace quillory {

CollectionViewFocusRing::CollectionViewFocusRing(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void CollectionViewFocusRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(SystemColor::accent(palette()), width));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so moving the path in by half the pen width (1 of 2) keeps the
    // outer half of the stroke from being clipped.
    const qreal inset = width / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), cornerRadius,
                            cornerRadius);
}

} // namespace quillory
