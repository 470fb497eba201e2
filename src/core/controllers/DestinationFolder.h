#pragma once

#include "core/platform/ConfinedFolder.h"
#include "core/platform/FileSystem.h"

#include <QString>
#include <cerrno>
#include <expected>

namespace quillory {

// The destination itself, for everything that writes below it (backups, this computer's record, the Sync
// folder). It is opened, never created: a chosen folder that has gone (a cloud drive not mounted, a folder
// renamed or removed) made anew would take a second, local copy that no other computer ever sees. Only the
// folders inside it are created.
class DestinationFolder final {
public:
    // A failure for a destination that is not there carries missingCode.
    static std::expected<ConfinedFolder, FileSystem::Error> open(const QString& path);
    // Whether nothing is there now (a folder that cannot be opened for another reason is there).
    static bool isMissing(const QString& path);
    static bool isMissingError(const FileSystem::Error& error) { return error.code == missingCode; }
    // Why a destination that is not there is refused, and what to do.
    static QString missingDescription(const QString& path);

    static constexpr int missingCode = ENOENT;
};

} // namespace quillory
