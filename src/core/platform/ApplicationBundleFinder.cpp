/*
 * Walks folders depth first and hands each candidate path to a callback; a false answer from it
 * unwinds the whole recursion. The search for a first match runs on the same walk, dropping
 * candidates by filter word before it asks its own predicate. A stack of the folders open above
 * the current one is what ends link cycles.
 */
#include "core/platform/ApplicationBundleFinder.h"

#include "core/platform/FileSystem.h"

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// Holds the callback by reference, so a walk must not outlive the call that created it.
struct Walk {
    const std::function<bool(const QString&)>& visit;
    std::vector<FileSystem::Identity> ancestors;

    // False once `visit` asked to stop.
    bool folder(const QString& path, const FileSystem::Identity& identity) {
        // A link back to a folder being walked would otherwise make the walk endless.
        if (std::ranges::find(ancestors, identity) != ancestors.end())
            return true;
        // A plain file or an unreadable folder ends here: it adds no candidate and the walk goes
        // on.
        const std::optional<std::vector<QString>> entries = FileSystem::listDirectory(path);
        if (!entries)
            return true;
        // Tested as plain text on each folder's path, so it holds for all subfolders too:
        // "/home/me/Applications/Games" descends as well.
        const bool descends = path.contains(u"/Applications"_s);
        const QString prefix = path.endsWith(u'/') ? path : path + u'/';
        // Only open ancestors are kept, so a folder linked from two siblings is walked twice.
        ancestors.push_back(identity);
        bool going = true;
        for (const QString& name : *entries) {
            const QString entry = prefix + name;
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
                break;
        }
        ancestors.pop_back();
        return going;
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
    // The whole path is searched, not just the bundle's name: "/Applications/Setup Tools/Foo.app"
    // is filtered because of "setup".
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
        // The callback's false ended only this folder's walk; the remaining folders are skipped
        // here.
        if (found)
            break;
    }
    return found;
}

} // namespace quillory
