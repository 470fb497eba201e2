/*
 * Paints an image into a frame that can be turned, recolouring it first when it is a template. The
 * setters store the new geometry and schedule a repaint only on a change; paintEvent() then
 * applies imageTransform() and draws the unturned frame through it.
 */
#include "gui/features/firstlaunch/RotatingImageView.h"

#include "gui/views/style/NamedImage.h"

#include <QPainter>

namespace quillory {

RotatingImageView::RotatingImageView(QWidget* parent) : ImageView(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RotatingImageView::setImageFrame(const QRectF& frame) {
    if (m_imageFrame == frame)
        return;
    m_imageFrame = frame;
    update();
}

void RotatingImageView::setRotation(double degrees) {
    if (qFuzzyCompare(m_rotation, degrees))
        return;
    m_rotation = degrees;
    update();
}

QTransform RotatingImageView::imageTransform() const {
    // The factors apply left to right: pivot to origin, turn, then back. With frame (100, 50, 40 ×
    // 20) the pivot is (100, 70); at 90 degrees the top-left corner (100, 50) lands on (80, 70).
    const QPointF pivot = m_imageFrame.bottomLeft();
    // Qt's y axis points down, so a positive Qt angle turns clockwise.
    return QTransform::fromTranslate(-pivot.x(), -pivot.y()) * QTransform().rotate(-m_rotation) *
           QTransform::fromTranslate(pivot.x(), pivot.y());
}

void RotatingImageView::paintEvent(QPaintEvent*) {
    if (image().isNull() || m_imageFrame.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(imageTransform());
    if (isTemplate()) {
        // Worked out at each paint, so without a valid tint a changed palette text colour misses
        // the cache and the image is tinted again.
        const QColor tint = tintColor().isValid() ? tintColor() : palette().color(QPalette::WindowText);
        if (m_tinted.isNull() || m_tintedWith != tint || m_tintedImage != image().cacheKey()) {
            m_tinted = NamedImage::tinted(image(), tint);
            m_tintedImage = image().cacheKey();
            m_tintedWith = tint;
        }
        painter.drawImage(m_imageFrame, m_tinted);
    } else {
        painter.drawImage(m_imageFrame, image());
    }
}

} // namespace quillory
