/*
 * Asks the bundle's Info for its icon file, then decodes that file and keeps its biggest image; a
 * failure on the way ends in no path or a null image.
 */
#include "core/platform/BundleIconLocator.h"

#include "core/platform/BundleInfo.h"

#include <QImageReader>

namespace quillory {

std::optional<QString> BundleIconLocator::iconFilePath(const QString& bundlePath) {
    std::optional<BundleInfo> info = BundleInfo::locate(bundlePath);
    if (!info || !info->read())
        return std::nullopt;
    return info->iconFilePath();
}

QImage BundleIconLocator::largestImage(const QString& path) {
    QImageReader reader(path);
    // The bytes decide the format, so a misleading file extension does no harm.
    reader.setDecideFormatFromContent(true);
    const int count = reader.imageCount();
    if (count <= 1)
        return reader.read();
    QImage largest;
    for (int index = 0; index < count; ++index) {
        if (!reader.jumpToImage(index))
            continue;
        // Entries in encodings without a decoder (JPEG 2000 in older icns files) come back null and are
        // skipped.
        const QImage image = reader.read();
        // The area is computed in 64 bits so it cannot overflow. Of equal areas the earlier image
        // stays.
        if (!image.isNull() &&
            qint64(image.width()) * image.height() > qint64(largest.width()) * largest.height())
            largest = image;
    }
    return largest;
}

QImage BundleIconLocator::bundleIcon(const QString& bundlePath) {
    const std::optional<QString> path = iconFilePath(bundlePath);
    return path ? largestImage(*path) : QImage();
}

} // namespace quillory
