#include "gui/views/common/ImageView.h"

#include "gui/views/style/NamedImage.h"

#include <QPainter>
#include <QPixmap>

namespace quillory {

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

ImageView::ImageView(const QImage& image, QWidget* parent) : ImageView(parent) {
    setImage(image);
}

void ImageView::setImage(const QImage& image) {
    m_image = image;
    m_tinted = QImage();
    updateGeometry();
    update();
}

void ImageView::setPixmap(const QPixmap& pixmap) {
    setImage(pixmap.toImage());
}

void ImageView::setTemplate(bool isTemplate) {
    m_template = isTemplate;
    update();
}

void ImageView::setTintColor(const QColor& color) {
    m_tintColor = color;
    update();
}

QRect ImageView::imageRect() const {
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return {};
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
    if (m_template) {
        const QColor tint = m_tintColor.isValid() ? m_tintColor : palette().color(QPalette::WindowText);
        if (m_tinted.isNull() || m_tintedWith != tint) {
            m_tinted = NamedImage::tinted(m_image, tint);
            m_tintedWith = tint;
        }
        painter.drawImage(target, m_tinted);
    } else {
        painter.drawImage(target, m_image);
    }
}

} // namespace quillory
