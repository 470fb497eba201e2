#include "core/platform/BundleIconLocator.h"

#include "core/platform/FileSystem.h"
#include "plist/PropertyListReader.h"

#include <QFileInfo>
#include <QImageReader>

using namespace Qt::StringLiterals;

namespace quillory {

std::optional<QString> BundleIconLocator::iconFilePath(const QString& bundlePath) {
    const QString key = u"CFBundleIconFile"_s;
    const auto info = PropertyListReader::readDictionaryFile(bundlePath + u"/Contents/Info.plist"_s, {key});
    if (!info)
        return std::nullopt;
    const auto entry = info->find(key);
    if (entry == info->end() || !entry->second.isString())
        return std::nullopt;
    QString name = entry->second.string();
    // The bundle is anyone's; its icon must come from its own Resources folder.
    if (!FileSystem::isSinglePathComponent(name))
        return std::nullopt;
    if (QFileInfo(name).suffix().isEmpty())
        name += u".icns"_s;
    const QString path = bundlePath + u"/Contents/Resources/"_s + name;
    if (!FileSystem::exists(path))
        return std::nullopt;
    return path;
}

QImage BundleIconLocator::largestImage(const QString& path) {
    QImageReader reader(path);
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
