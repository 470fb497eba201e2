/*
 * Searches folders depth first for an application bundle that the caller's predicate accepts. One
 * Walk serves all the given folders in turn, and the first match ends the recursion and the loop
 * over the folders.
 */
#include "platform/linux/ApplicationBundleFinder.h"

#include "core/platform/FileSystem.h"

#include <QFileInfo>
#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

struct Walk {
    const std::function<bool(const QString&)>& matches;
    // The folders from the starting one down to the current one, not all those visited: a link
    // back up the chain is stopped, while a folder reachable by two separate routes is read twice.
    std::vector<FileSystem::Identity> ancestors;

    std::optional<QString> folder(const QString& path, int depth) {
        const std::optional<FileSystem::Identity> identity = FileSystem::identity(path);
        if (!identity || std::ranges::find(ancestors, *identity) != ancestors.end())
            return std::nullopt;
        const std::optional<std::vector<QString>> entries = FileSystem::listDirectory(path);
        if (!entries)
            return std::nullopt;
        // The starting folder has depth 0, so with a maximum of 3 the folders at depth 3 are still
        // read but not descended from.
        const bool descends =
            depth < ApplicationBundleFinder::maximumDepth && path.contains(u"/Applications"_s);
        const QString prefix = path.endsWith(u'/') ? path : path + u'/';
        ancestors.push_back(*identity);
        std::optional<QString> found;
        for (const QString& name : *entries) {
            const QString entry = prefix + name;
            if (name.endsWith(u".app"_s) && name.size() > 4) {
                if (matches(entry)) {
                    found = entry;
                    // Leaves the loop instead of returning, so that the pop below keeps ancestors
                    // balanced.
                    break;
                }
            } else if (descends && QFileInfo(entry).isDir()) {
                if ((found = folder(entry, depth + 1)))
                    break;
            }
        }
        ancestors.pop_back();
        return found;
    }
};

} // namespace

std::optional<QString>
ApplicationBundleFinder::firstBundle(const QStringList& folders,
                                     const std::function<bool(const QString&)>& matches) {
    Walk walk{matches, {}};
    for (const QString& folder : folders)
        if (std::optional<QString> found = walk.folder(folder, 0))
            return found;
    return std::nullopt;
}

} // namespace quillory
