#pragma once

#include <QImage>
#include <QString>
#include <optional>

namespace quillory {

// Finds and decodes the icon an application bundle names in its Info property list.
class BundleIconLocator final {
public:
    // The icon file the bundle's Info names, in either layout (BundleInfo::iconFilePath()); none when the
    // Info is unreadable, names no icon, names something other than one file name, or the file is missing.
    static std::optional<QString> iconFilePath(const QString& bundlePath);
    // The largest image the file holds (an icns file holds one per size); null when none decodes.
    static QImage largestImage(const QString& path);
    // Both of the above; null when the bundle has no usable icon.
    static QImage bundleIcon(const QString& bundlePath);
};

} // namespace quillory
