#pragma once

#include "core/platform/SystemFolders.h"

namespace quillory {

// $HOME/Library mirrors the layout applications use on the program's home platform; caches follow XDG.
class LinuxSystemFolders final : public SystemFolders {
public:
    QString homeDirectory() const override;
    QString libraryDirectory() const override;
    std::expected<QString, SystemFolderError> userApplicationsDirectory() const override;
    std::expected<QString, SystemFolderError> localApplicationsDirectory() const override;
    QString userCachesDirectory() const override;
};

} // namespace quillory
