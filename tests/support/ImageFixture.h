#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace quillory::test {

// Plain images and their PNG bytes, for icon tests.
class ImageFixture final {
public:
    static QImage filled(QColor colour, int width = 64, int height = 64) {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(colour);
        return image;
    }

    static QByteArray png(const QImage& image) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return data;
    }
};

} // namespace quillory::test
