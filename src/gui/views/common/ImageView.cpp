/*
 * Paints an image fitted into the widget, through two lazily filled caches: a named image rendered
 * for the current size and density, and its tinted copy. The tinted copy depends on whichever
 * image it was made from, so replacing that image must also drop it.
 */
#include "gui/views/common/ImageView.h"

#include "gui/views/style/NamedImage.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>

namespace quillory {

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

ImageView::ImageView(const QImage& image, QWidget* parent) : ImageView(parent) {
    setImage(image);
}

void ImageView::setImage(const QImage& image) {
    m_image = image;
    m_imageName.clear();
    m_rendered = QImage();
    m_tinted = QImage();
    updateGeometry();
    update();
}

void ImageView::setPixmap(const QPixmap& pixmap) {
    setImage(pixmap.toImage());
}

// The order matters: setImage() clears the name, so it has to be stored afterwards.
void ImageView::setImageName(const QString& name) {
    setImage(NamedImage::image(name));
    m_imageName = name;
}

// Size and ratio together are the cache key. The returned reference is to the member, so the next
// re-render changes what it refers to.
const QImage& ImageView::renderedNamedImage(QSize size, qreal devicePixelRatio) {
    if (m_rendered.isNull() || m_renderedSize != size || m_renderedRatio != devicePixelRatio) {
        m_rendered = NamedImage::image(m_imageName, size, devicePixelRatio);
        m_renderedSize = size;
        m_renderedRatio = devicePixelRatio;
        m_tinted = QImage();
    }
    return m_rendered;
}

void ImageView::setTemplate(bool isTemplate) {
    m_template = isTemplate;
    update();
}

// The tinted copy need not be dropped here, as painting compares its colour with the one wanted.
void ImageView::setTintColor(const QColor& color) {
    m_tintColor = color;
    update();
}

QRect ImageView::imageRect() const {
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return {};
    // A 200 x 100 image in a 100 x 100 view becomes 100 x 50, placed at (0, 25).
    const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    const QPoint origin((width() - fitted.width()) / 2, (height() - fitted.height()) / 2);
    return QRect(origin, fitted);
}

QSize ImageView::sizeHint() const {
    if (m_image.isNull())
        return QSize(0, 0);
    return (QSizeF(m_image.size()) / m_image.devicePixelRatio()).toSize();
}

void ImageView::paintEvent(QPaintEvent*) {
    const QRect target = imageRect();
    if (target.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The density painted at, not the screen's: a grab or a print may be denser than the window, and a widget
    // rendered into an image reports its own ratio while the painter scales.
    const QTransform& toDevice = painter.deviceTransform();
    // The hypotenuse gives the horizontal scale even when the painter is rotated, where m11 alone
    // would be too small.
    const qreal ratio =
        std::max(painter.device()->devicePixelRatioF(), std::hypot(toDevice.m11(), toDevice.m12()));
    const QImage& source = m_imageName.isEmpty() ? m_image : renderedNamedImage(target.size(), ratio);
    if (m_template) {
        const QColor tint = m_tintColor.isValid() ? m_tintColor : palette().color(QPalette::WindowText);
        if (m_tinted.isNull() || m_tintedWith != tint) {
            m_tinted = NamedImage::tinted(source, tint);
            m_tintedWith = tint;
        }
        painter.drawImage(target, m_tinted);
    } else {
        painter.drawImage(target, source);
    }
}

} // namespace quillory
