#pragma once

#include <QString>
#include <QStringList>
#include <expected>

namespace quillory {

enum class SystemFolderError { notFound };

// The well-known folders of the current user and of the computer.
class SystemFolders {
public:
    virtual ~SystemFolders() = default;
    virtual QString homeDirectory() const = 0;
    // The user's Library folder, where applications keep their preferences and containers.
    virtual QString libraryDirectory() const = 0;
    virtual std::expected<QString, SystemFolderError> userApplicationsDirectory() const = 0;
    virtual std::expected<QString, SystemFolderError> localApplicationsDirectory() const = 0;
    virtual QString userCachesDirectory() const = 0;
    // The user's own data ($XDG_DATA_HOME), where the history of replaced preferences is kept.
    virtual QString userDataDirectory() const { return homeDirectory() + QStringLiteral("/.local/share"); }

    // GNUstep's, on a computer that has it; none by default.
    // The folders its applications are installed in, in the order GNUstep searches them.
    virtual QStringList gnustepApplicationsDirectories() const { return {}; }
    // The folder of its user defaults, one <domain>.plist for each domain; empty when there is none.
    virtual QString gnustepDefaultsDirectory() const { return {}; }
};

} // namespace quillory
