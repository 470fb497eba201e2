#include "core/controllers/DestinationFolder.h"

#include <cerrno>

using namespace Qt::StringLiterals;

namespace quillory {

std::expected<ConfinedFolder, FileSystem::Error> DestinationFolder::open(const QString& path) {
    auto opened = ConfinedFolder::open(path);
    // Nothing there, or not a folder on the way: the chosen folder is not where it was.
    if (!opened && (opened.error().code == ENOENT || opened.error().code == ENOTDIR))
        return std::unexpected(FileSystem::Error{missingDescription(path), missingCode});
    return opened;
}

bool DestinationFolder::isMissing(const QString& path) {
    const auto opened = open(path);
    return !opened && isMissingError(opened.error());
}

QString DestinationFolder::missingDescription(const QString& path) {
    return u"The backup destination "_s + path +
           u" does not exist: the drive it is on may not be mounted, or the folder was renamed or removed. "
           u"Choose another destination, or make the folder available again."_s;
}

} // namespace quillory
