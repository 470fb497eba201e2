#pragma once

#include "core/platform/SystemFolders.h"

namespace quillory {

// $HOME/Library mirrors the layout applications use on the program's home platform; caches follow XDG.
// GNUstep's folders come from its configuration files (GnustepConfiguration), read at every question, and
// from gnustep-config when that is installed, asked once.
class LinuxSystemFolders final : public SystemFolders {
public:
    QString homeDirectory() const override;
    QString libraryDirectory() const override;
    std::expected<QString, SystemFolderError> userApplicationsDirectory() const override;
    std::expected<QString, SystemFolderError> localApplicationsDirectory() const override;
    QString userCachesDirectory() const override;
    QString userDataDirectory() const override;
    QStringList gnustepApplicationsDirectories() const override;
    QString gnustepDefaultsDirectory() const override;

    // The application folders that `program` (gnustep-config) reports; none when it is not installed.
    static QStringList reportedApplicationsDirectories(const QString& program);
};

} // namespace quillory
