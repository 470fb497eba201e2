#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace quillory::test {

// Plain images and their PNG or TIFF bytes, for icon tests.
class ImageFixture final {
public:
    static QImage filled(QColor colour, int width = 64, int height = 64) {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(colour);
        return image;
    }

    static QByteArray png(const QImage& image) { return encoded(image, "PNG"); }
    // Through Qt's image-formats plugin, as GNUstep's own icons are TIFF files.
    static QByteArray tiff(const QImage& image) { return encoded(image, "TIFF"); }

    static QByteArray encoded(const QImage& image, const char* format) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return data;
    }
};

} // namespace quillory::test
