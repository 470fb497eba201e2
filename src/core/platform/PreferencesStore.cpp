/*
 * Dates preferences by the file behind any symbolic links; a URL that is not local or a missing
 * file has no date.
 */
#include "core/platform/PreferencesStore.h"

namespace quillory {

std::optional<QDateTime> PreferencesStore::modificationDate(const QUrl& url) const {
    if (!url.isLocalFile())
        return std::nullopt;
    const QString path = FileSystem::resolvingSymlinks(url.toLocalFile());
    if (!FileSystem::exists(path))
        return std::nullopt;
    return FileSystem::modificationDate(path);
}

} // namespace quillory
