/*
 * Opens a file relative to its folder, which is kept in m_folders after the first request, and
 * falls back to resolving the whole path when that fails. The map changes without a lock, so calls
 * on one opener must not overlap.
 */
#include "core/platform/LocalFileOpener.h"

using namespace Qt::StringLiterals;

namespace quillory {

LocalFileOpener::Opened LocalFileOpener::open(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString name = path.mid(slash + 1);
    if (slash >= 0 && FileSystem::isSinglePathComponent(name)) {
        const QString folderPath = slash == 0 ? u"/"_s : path.left(slash);
        auto folder = m_folders.find(folderPath);
        if (folder == m_folders.end()) {
            QString resolved = FileSystem::resolvingSymlinks(folderPath);
            if (!resolved.endsWith(u'/'))
                resolved += u'/';
            // A folder that cannot be opened is kept too, with an invalid descriptor: its files
            // take the fallback without another try at the folder.
            folder =
                m_folders.emplace(folderPath, Folder{FileSystem::openFolder(folderPath), resolved}).first;
        }
        if (folder->second.descriptor.isValid()) {
            // Where a link is in the way (or the kernel cannot tell), the whole path is resolved below.
            if (auto opened = FileSystem::openBelowWithoutLinks(folder->second.descriptor, name)) {
                const QString resolved = folder->second.resolved + name;
                return {resolved, FileSystem::regularFile(std::move(*opened), resolved)};
            }
        }
    }
    const QString resolved = FileSystem::resolvingSymlinks(path);
    return {resolved, FileSystem::openRegularFile(resolved)};
}

} // namespace quillory
