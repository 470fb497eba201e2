#pragma once

#include <QImage>
#include <QString>

namespace quillory {

// The desktop's view of files and applications. Later work adds running applications and launching.
class Workspace {
public:
    virtual ~Workspace() = default;
    // The icon of the file at the path: a bundle's own icon (its CFBundleIconFile), else a generic icon for
    // an application bundle or a file. Any size; the caller rasterises. Safe to call from any thread.
    virtual QImage iconForFile(const QString& path) const = 0;
    // The generic image of a computer, published as this computer's icon.
    virtual QImage genericComputerIcon() const = 0;
};

} // namespace quillory
