#include "core/platform/ApplicationBundleFinder.h"

#include "core/platform/FileSystem.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// How many folder descriptors the walks hold at once, for their descent and for the candidates read after
// it, well below the usual limit of 1,024 open files; folders beyond it are walked and read by their paths.
unsigned descriptorBudget() {
    static const unsigned budget = std::min(256u, FileSystem::openFileLimit() / 4);
    return budget;
}
std::atomic<unsigned> heldDescriptors = 0;

void release(const FileDescriptor* folder) {
    --heldDescriptors;
    delete folder;
}

// Whether an entry is looked at relative to its open folder: a real folder (no link), whose path is short
// enough that the kernel would take it whole, with room for the files read inside a bundle. Relative to the
// folder it then names what its whole path names, and a path too long is refused as before; below the first
// link on the way the walk goes by paths, so every link is followed from where its path puts it.
bool reachedRelatively(const FileSystem::Listed& entry, const QString& path) {
    constexpr qsizetype room = 64;
    return entry.kind == FileSystem::Listed::Kind::folder &&
           (path.size() * 3 + room < PATH_MAX || QFile::encodeName(path).size() + room < PATH_MAX);
}

struct Walk {
    using Candidate = ApplicationBundleFinder::Candidate;
    const std::function<bool(const Candidate&)>& visit;
    // Every real folder entered so far, by device and inode, and whether every walk of it so far was below a
    // path that holds a filter word. Links can reach one folder by many paths (a diamond of links doubles
    // them at each level); after the first walk of it, a later one only finds the same bundles again under
    // another path, which the catalogue drops as duplicates, so it is skipped. Only a walk under a filtered
    // path, whose candidates are all dropped, leaves the folder to be walked again under a path without a
    // filter word.
    std::map<std::pair<unsigned long long, unsigned long long>, bool> walkedOnlyWhereFiltered;

    // Whether the folder at `path` is to be walked now; also what keeps a link back to a folder being
    // walked from making the walk endless.
    bool enters(const QString& path, const FileSystem::Identity& identity) {
        const bool filtered = ApplicationBundleFinder::isFiltered(path);
        const auto [walked, first] =
            walkedOnlyWhereFiltered.try_emplace({identity.device, identity.inode}, filtered);
        if (!first && (filtered || !walked->second))
            return false;
        walked->second = filtered;
        return true;
    }

    // The folder at `path`, open (invalid when it cannot be opened, which lists nothing); `relative` when
    // its entries may be looked at relative to it. False once `visit` asked to stop.
    bool folder(const QString& path, FileDescriptor descriptor, bool relative) {
        const std::optional<std::vector<FileSystem::Listed>> entries = FileSystem::listDirectory(descriptor);
        if (!entries)
            return true;
        // Held while its entries are looked at and, shared with its candidates, until they are read.
        std::shared_ptr<const FileDescriptor> held;
        if (relative && heldDescriptors.fetch_add(1) < descriptorBudget()) {
            held = std::shared_ptr<const FileDescriptor>(new FileDescriptor(std::move(descriptor)), release);
        } else {
            if (relative)
                --heldDescriptors;
            descriptor = FileDescriptor();
        }
        const bool descends = path.contains(u"/Applications"_s);
        const QString prefix = path.endsWith(u'/') ? path : path + u'/';
        for (const FileSystem::Listed& listed : *entries) {
            const QString entry = prefix + listed.name;
            const bool here = held && reachedRelatively(listed, entry);
            const auto candidate = [&] {
                return here ? visit(Candidate{entry, held, listed.name}) : visit(Candidate{entry});
            };
            bool going = true;
            // An application bundle is never descended into.
            if (!descends || (listed.name.endsWith(u".app"_s) && listed.name.size() > 4)) {
                going = candidate();
            } else if (const std::optional<FileSystem::Entry> inner =
                           here ? FileSystem::entryAt(*held, listed.name) : FileSystem::entry(entry)) {
                if (inner->isFolder && enters(entry, inner->identity))
                    going = folder(entry,
                                   here ? FileSystem::openDirectoryAt(*held, listed.name)
                                        : FileSystem::openDirectory(entry),
                                   here);
            } else {
                // A dangling link is a candidate too; the Info.plist reader rejects it.
                going = candidate();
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
    return visitCandidates(folder, [&](const Candidate& candidate) { return visit(candidate.path); });
}

bool ApplicationBundleFinder::visitCandidates(const QString& folder,
                                              const std::function<bool(const Candidate&)>& visit) {
    // The folder's own links are resolved once, as its path is opened; relative to it, a name resolves as
    // the whole path does.
    FileDescriptor descriptor = FileSystem::openDirectory(folder);
    const std::optional<FileSystem::Identity> identity = FileSystem::identity(descriptor);
    if (!identity)
        return true;
    Walk walk{visit, {}};
    walk.enters(folder, *identity);
    return walk.folder(folder, std::move(descriptor), true);
}

bool ApplicationBundleFinder::isFiltered(const QString& infoPlistPath) {
    // Asked once per candidate: an ASCII path, as most are, is lowered into a buffer and searched as bytes,
    // which is what lowering it as text gives.
    static const std::vector<std::string> asciiWords = [] {
        std::vector<std::string> words;
        for (const QString& word : filterWords)
            words.push_back(word.toStdString());
        return words;
    }();
    std::array<char, 1024> lowered;
    if (infoPlistPath.size() <= qsizetype(lowered.size())) {
        bool ascii = true;
        for (qsizetype index = 0; ascii && index < infoPlistPath.size(); ++index) {
            const char16_t code = infoPlistPath[index].unicode();
            ascii = code < 0x80;
            lowered[size_t(index)] = code >= u'A' && code <= u'Z' ? char(code - u'A' + 'a') : char(code);
        }
        if (ascii) {
            const std::string_view text(lowered.data(), size_t(infoPlistPath.size()));
            return std::ranges::any_of(asciiWords, [&](const std::string& word) {
                return text.find(word) != std::string_view::npos;
            });
        }
    }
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
