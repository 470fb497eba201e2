#include "platform/linux/LinuxWorkspace.h"

#include "core/platform/BundleIconLocator.h"

#include <QFileInfo>
#include <QImageReader>

using namespace Qt::StringLiterals;

namespace quillory {

QImage LinuxWorkspace::iconForFile(const QString& path) const {
    // A folder is treated as an application bundle; without an icon of its own it gets the generic one.
    if (QFileInfo(path).isDir()) {
        const QImage own = BundleIconLocator::bundleIcon(path);
        return own.isNull() ? QImage(u":/icons/GenericApplication.png"_s) : own;
    }
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

QImage LinuxWorkspace::genericComputerIcon() const {
    return QImage(u":/icons/GenericComputer.png"_s);
}

} // namespace quillory
