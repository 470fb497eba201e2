/*
 * Reads and replaces a local file through a ConfinedFolder opened on the folder that holds it. A
 * URL that is not local is refused with EINVAL before the disk is touched.
 */
#include "core/platform/LocalPreferencesFile.h"

#include "core/platform/ConfinedFolder.h"

#include <QFileInfo>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace quillory {

std::expected<QByteArray, FileSystem::Error> LocalPreferencesFile::read(const QUrl& url, qint64 maxSize) {
    if (!url.isLocalFile())
        return std::unexpected(FileSystem::Error{u"Not a local file: "_s + url.toString(), EINVAL});
    // Links are resolved before the path is split, so the folder opened is the one that holds the
    // target: for a link to /dots/apprc it is /dots.
    const QFileInfo file(FileSystem::resolvingSymlinks(url.toLocalFile()));
    const auto folder = ConfinedFolder::open(file.path());
    if (!folder)
        return std::unexpected(folder.error());
    return folder->readFile(file.fileName(), maxSize);
}

std::expected<void, FileSystem::Error> LocalPreferencesFile::write(const QUrl& url,
                                                                   const QByteArray& content) {
    if (!url.isLocalFile())
        return std::unexpected(FileSystem::Error{u"Not a local file: "_s + url.toString(), EINVAL});
    // Not resolved, unlike in read(): the folder must be the one the link itself lies in for the
    // link to be replaced and its target left alone.
    const QFileInfo file(url.toLocalFile());
    const auto folder = ConfinedFolder::open(file.path());
    if (!folder)
        return std::unexpected(folder.error());
    const ConfinedFolder::WriteOptions options{ConfinedFolder::Replacement::replaceExisting, 0600, true};
    if (auto written = folder->writeFile(file.fileName(), content, options); !written)
        return std::unexpected(written.error());
    return {};
}

} // namespace quillory
