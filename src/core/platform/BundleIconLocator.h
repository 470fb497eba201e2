#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

namespace quillory {

// Finds and decodes the icon an application bundle names in its Info property list.
class BundleIconLocator final {
public:
    // A bundle is the user's own, so its icon file is bounded only far above any icon, enough that a stray
    // huge file cannot exhaust memory.
    static constexpr qint64 maxIconFileSize = qint64{64} << 20;
    // What decoding one image may claim.
    static constexpr int maxDecodedMegabytes = 64;

    // The icon file the bundle's Info names, in either layout (BundleInfo::iconFilePath()); none when the
    // Info is unreadable, names no icon, names something other than one file name, or the file is missing.
    static std::optional<QString> iconFilePath(const QString& bundlePath);
    // The largest image the data holds (an icns file holds one per size), decided by content; null when none
    // decodes.
    static QImage largestImage(const QByteArray& data);
    // The same of a local file, through links. Only a regular file of at most maxIconFileSize bytes is read,
    // and a FIFO or a device is never waited for, so any thread may ask, the main one included.
    static QImage largestImageOfFile(const QString& path);
    // Both of the above; null when the bundle has no usable icon.
    static QImage bundleIcon(const QString& bundlePath);
};

} // namespace quillory
