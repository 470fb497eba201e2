/*
 * Gets from a bundle to a decoded icon in steps: the Info gives a path, the file is read up to a
 * size limit, and the largest image in its bytes is kept. A step that fails gives no path or a
 * null image, which is passed on as the result.
 */
#include "core/platform/BundleIconLocator.h"

#include "core/platform/BundleInfo.h"
#include "core/platform/FileSystem.h"

#include <QBuffer>
#include <QImageReader>

namespace quillory {

std::optional<QString> BundleIconLocator::iconFilePath(const QString& bundlePath) {
    std::optional<BundleInfo> info = BundleInfo::locate(bundlePath);
    if (!info || !info->read())
        return std::nullopt;
    return info->iconFilePath();
}

QImage BundleIconLocator::largestImage(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(maxDecodedMegabytes);
    const int count = reader.imageCount();
    // A count of 0 may only mean that the format cannot tell how many images it holds, so a plain
    // read is still tried.
    if (count <= 1)
        return reader.read();
    QImage largest;
    for (int index = 0; index < count; ++index) {
        if (!reader.jumpToImage(index))
            continue;
        // Entries in encodings without a decoder (JPEG 2000 in older icns files) come back null and are
        // skipped.
        const QImage image = reader.read();
        // A null image has an area of 0, so the first decoded one wins; on equal areas the earlier
        // stays.
        if (!image.isNull() &&
            qint64(image.width()) * image.height() > qint64(largest.width()) * largest.height())
            largest = image;
    }
    return largest;
}

QImage BundleIconLocator::largestImageOfFile(const QString& path) {
    const auto data = FileSystem::readRegularFile(path, maxIconFileSize);
    return data ? largestImage(*data) : QImage();
}

QImage BundleIconLocator::bundleIcon(const QString& bundlePath) {
    const std::optional<QString> path = iconFilePath(bundlePath);
    return path ? largestImageOfFile(*path) : QImage();
}

} // namespace quillory
