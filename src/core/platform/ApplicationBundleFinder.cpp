#include "core/platform/ApplicationBundleFinder.h"

#include "core/platform/FileSystem.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

struct Walk {
    const std::function<bool(const QString&)>& visit;
    // Every real folder entered so far, by device and inode, and whether every walk of it so far was below a
    // path that holds a filter word. Links can reach one folder by many paths (a diamond of links doubles
    // them at each level); after the first walk of it, a later one only finds the same bundles again under
    // another path, which the catalogue drops as duplicates, so it is skipped. Only a walk under a filtered
    // path, whose candidates are all dropped, leaves the folder to be walked again under a path without a
    // filter word.
    std::map<std::pair<unsigned long long, unsigned long long>, bool> walkedOnlyWhereFiltered;

    // False once `visit` asked to stop.
    bool folder(const QString& path, const FileSystem::Identity& identity) {
        const bool filtered = ApplicationBundleFinder::isFiltered(path);
        const auto [walked, first] =
            walkedOnlyWhereFiltered.try_emplace({identity.device, identity.inode}, filtered);
        // Also what keeps a link back to a folder being walked from making the walk endless.
        if (!first && (filtered || !walked->second))
            return true;
        walked->second = filtered;
        const std::optional<std::vector<QString>> entries = FileSystem::listDirectory(path);
        if (!entries)
            return true;
        const bool descends = path.contains(u"/Applications"_s);
        const QString prefix = path.endsWith(u'/') ? path : path + u'/';
        for (const QString& name : *entries) {
            const QString entry = prefix + name;
            bool going = true;
            // An application bundle is never descended into.
            if (!descends || (name.endsWith(u".app"_s) && name.size() > 4)) {
                going = visit(entry);
            } else if (const std::optional<FileSystem::Identity> inner = FileSystem::identity(entry)) {
                going = folder(entry, *inner);
            } else {
                // A dangling link is a candidate too; the Info.plist reader rejects it.
                going = visit(entry);
            }
            if (!going)
                return false;
        }
        return true;
    }
};

} // namespace

const QStringList ApplicationBundleFinder::filterWords{
    u"handler"_s, u"agent"_s,        u"migration"_s, u"problem"_s,   u"setup"_s,  u"uiserver"_s,
    u"install"_s, u"system image"_s, u"escrow"_s,    u"assistant"_s, u"support"_s};

bool ApplicationBundleFinder::visitCandidates(const QString& folder,
                                              const std::function<bool(const QString&)>& visit) {
    const std::optional<FileSystem::Identity> identity = FileSystem::identity(folder);
    if (!identity)
        return true;
    Walk walk{visit, {}};
    return walk.folder(folder, *identity);
}

bool ApplicationBundleFinder::isFiltered(const QString& infoPlistPath) {
    const QString lowerPath = infoPlistPath.toLower();
    return std::ranges::any_of(filterWords, [&](const QString& word) { return lowerPath.contains(word); });
}

QString ApplicationBundleFinder::infoPlistPath(const QString& candidate) {
    return candidate + u"/Contents/Info.plist"_s;
}

std::optional<QString>
ApplicationBundleFinder::firstCandidate(const QStringList& folders,
                                        const std::function<bool(const QString&)>& matches) {
    std::optional<QString> found;
    for (const QString& folder : folders) {
        visitCandidates(folder, [&](const QString& candidate) {
            if (isFiltered(infoPlistPath(candidate)) || !matches(candidate))
                return true;
            found = candidate;
            return false;
        });
        if (found)
            break;
    }
    return found;
}

} // namespace quillory
