/*
 * Renders SVG resources into premultiplied images and recolours them through their alpha. image()
 * does the rendering, tinted() the colouring; templateImage() chains the two, and
 * outlinedTemplateImage() stacks several tinted copies. A null image passes through the chain, so
 * a failed lookup ends as a null result.
 */
#include "gui/views/style/NamedImage.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

using namespace Qt::StringLiterals;

namespace quillory {

QString NamedImage::resourcePath(const QString& name) {
    return u":/images/"_s + name + u".svg"_s;
}

bool NamedImage::exists(const QString& name) {
    return !name.isEmpty() && QFile::exists(resourcePath(name));
}

QImage NamedImage::image(const QString& name, QSize size, qreal devicePixelRatio) {
    if (!exists(name))
        return {};
    QSvgRenderer renderer(resourcePath(name));
    if (!renderer.isValid())
        return {};
    if (size.isEmpty())
        size = renderer.defaultSize();
    if (size.isEmpty() || devicePixelRatio <= 0)
        return {};
    // Rounded up so that a fraction of a pixel is not cut off: 15 points at a ratio of 1.5 are
    // 22.5, hence 23 pixels.
    const QSize pixels(static_cast<int>(std::ceil(size.width() * devicePixelRatio)),
                       static_cast<int>(std::ceil(size.height() * devicePixelRatio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    }
    // Set only after painting: a painter on an image with a ratio scales its coordinates, and the
    // target rectangle above is already in pixels.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QImage NamedImage::tinted(const QImage& mask, const QColor& color) {
    if (mask.isNull())
        return {};
    QImage result = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&result);
    // SourceIn keeps the fill only in proportion to the alpha already there, so the mask's own
    // colours vanish.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The painter counts in points here, and the division rounds. 23 pixels at 1.5 become 15
    // points, which reach only 22.5 pixels; the extra point covers the rest.
    painter.fillRect(QRect(QPoint(0, 0), result.size() / result.devicePixelRatio() + QSize(1, 1)), color);
    painter.end();
    return result;
}

QImage NamedImage::templateImage(const QString& name, const QColor& color, QSize size,
                                 qreal devicePixelRatio) {
    return tinted(image(name, size, devicePixelRatio), color);
}

QImage NamedImage::outlinedTemplateImage(const QString& name, const QColor& color, const QColor& outlineColor,
                                         QSize size, qreal devicePixelRatio) {
    // Painted in device pixels, the ratio set again at the end.
    QImage mask = image(name, size, devicePixelRatio);
    if (mask.isNull())
        return {};
    // With a ratio of 1, an offset of 1 below is exactly one device pixel.
    mask.setDevicePixelRatio(1.0);
    const QImage outline = tinted(mask, outlineColor);
    QImage result(mask.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    // Eight shifted copies form the outline; where the artwork touches the image's edge, the part
    // beyond it is clipped.
    for (const QPoint offset : {QPoint(-1, -1), QPoint(0, -1), QPoint(1, -1), QPoint(-1, 0), QPoint(1, 0),
                                QPoint(-1, 1), QPoint(0, 1), QPoint(1, 1)})
        painter.drawImage(offset, outline);
    painter.drawImage(QPoint(0, 0), tinted(mask, color));
    painter.end();
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

} // namespace quillory
