#include "core/controllers/PreferencesController.h"

#include "core/platform/FileSystem.h"
#include "core/platform/PreferencesSuite.h"
#include "plist/PropertyListReader.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

using SharedFolder = PreferencesController::SharedReads::Folder;

// The one key asked of each reader below, so the dictionaries they hand back are used for nothing
// else.
const QString keyEquivalentsKey = u"NSUserKeyEquivalents"_s;

struct Candidate {
    QString relative; // below the containers folder or the library's preferences folder
    PreferenceKind kind;
};

// An empty dictionary gives an empty map, which differs from no value: no value means the entry is
// missing or has the wrong shape.
std::optional<Preferences::KeyEquivalents> keyEquivalents(const PlistValue::Dictionary& contents) {
    const auto entry = contents.find(keyEquivalentsKey);
    if (entry == contents.end() || !entry->second.isDictionary())
        return std::nullopt;
    Preferences::KeyEquivalents result;
    for (const auto& [title, equivalent] : entry->second.dictionary()) {
        // All or nothing: one value of another type makes the whole entry absent.
        if (!equivalent.isString())
            return std::nullopt;
        result.insert(title, equivalent.string());
    }
    return result;
}

const QStringList& readKeys() {
    static const QStringList keys{keyEquivalentsKey};
    return keys;
}

// Opens the folder and resolves its links once for the whole load; a folder of many names that few
// candidates are found in is listed too.
SharedFolder& prepared(SharedFolder& folder, const QString& path, bool listed = false) {
    std::call_once(folder.once, [&] {
        folder.descriptor = FileSystem::openFolder(path);
        folder.resolved = FileSystem::resolvingSymlinks(path);
        if (!folder.resolved.endsWith(u'/'))
            folder.resolved += u'/';
        // A path below a folder that is not there is not there either: its lookup would fail on the way.
        folder.absent = !folder.descriptor.isValid() && !FileSystem::exists(path);
        if (listed && folder.descriptor.isValid())
            folder.names = FileSystem::namesIn(folder.descriptor);
    });
    return folder;
}

// A candidate that exists: its path with links resolved, and the file already opened when looking found it.
struct Found {
    QString path;
    std::optional<std::expected<FileDescriptor, int>> opened;
};

// Whether <folder>/<relative> exists, links followed. Where no link is in its way below the folder, one
// open relative to the folder answers and its resolved path is the folder's followed by `relative`;
// otherwise it is looked at and resolved by its whole path, as any path.
std::optional<Found> find(const SharedFolder& folder, const QString& folderPath, const QString& relative) {
    if (folder.absent)
        return std::nullopt;
    if (folder.names && !folder.names->contains(QFile::encodeName(relative.section(u'/', 0, 0))))
        return std::nullopt;
    if (folder.descriptor.isValid()) {
        auto opened = FileSystem::openBelowWithoutLinks(folder.descriptor, relative);
        if (opened)
            return Found{folder.resolved + relative, std::move(opened)};
        if (opened.error() == ENOENT || opened.error() == ENOTDIR)
            return std::nullopt;
    }
    const QString path = folderPath + relative;
    if (!FileSystem::exists(path))
        return std::nullopt;
    return Found{FileSystem::resolvingSymlinks(path), std::nullopt};
}

// The found file read once, with what the catalogue's access and damage marks need in *check.
std::expected<PlistValue::Dictionary, PropertyListReadError>
readFound(Found& found, const QStringList& keys, PreferencesController::FileCheck* check,
          PropertyListVerdictCache* verdicts) {
    if (!found.opened)
        found.opened = FileSystem::openForReading(found.path);
    PreferencesController::FileCheck seen;
    std::expected<PlistValue::Dictionary, PropertyListReadError> read =
        std::unexpected(PropertyListReadError::fileUnreadable);
    if (!*found.opened) {
        seen.openError = found.opened->error();
        seen.exists = FileSystem::exists(found.path);
    } else {
        seen.exists = true;
        const int descriptor = (*found.opened)->get();
        read = verdicts ? verdicts->read(descriptor, keys)
                        : PropertyListReader::readDictionaryDescriptor(descriptor, keys);
        seen.isDictionary = read.has_value();
    }
    if (check)
        *check = seen;
    return read;
}

// The global domain's entries, read once for the whole load.
const PlistValue::Dictionary& globalEntries(PreferencesController::SharedReads::Global& global,
                                            const QString& path) {
    std::call_once(global.once, [&] {
        global.entries =
            PropertyListReader::readDictionaryFile(path, readKeys()).value_or(PlistValue::Dictionary());
    });
    return global.entries;
}

} // namespace

PreferencesController::PreferencesController(QString libraryDirectory, QString gnustepDefaultsDirectory)
    : m_libraryDirectory(std::move(libraryDirectory)),
      m_gnustepDefaultsDirectory(std::move(gnustepDefaultsDirectory)) {}

std::expected<Preferences, PreferencesControllerError>
PreferencesController::preferences(const ApplicationPropertyList& propertyList) const {
    SharedReads shared;
    return preferences(propertyList, shared, nullptr);
}

std::expected<Preferences, PreferencesControllerError>
PreferencesController::preferences(const ApplicationPropertyList& propertyList, SharedReads& shared,
                                   FileCheck* check) const {
    const QString& identifier = propertyList.bundleIdentifier();
    // Identifiers come from bundles anyone can drop into a folder; one that is not a single file name could
    // point the candidates (and later backups and syncs) outside the preferences folders.
    if (!FileSystem::isSinglePathComponent(identifier))
        return std::unexpected(PreferencesControllerError::findPreferenceFileFailed);
    if (propertyList.isGnustep())
        return gnustepPreferences(propertyList.preferencesDomain(), shared, check);
    const std::optional<QString> domain =
        propertyList.defaultsDomain() && FileSystem::isSinglePathComponent(*propertyList.defaultsDomain())
            ? propertyList.defaultsDomain()
            : std::nullopt;

    const QString containers = m_libraryDirectory + u"/Containers/"_s;
    const QString container = identifier + u"/Data/Library/Preferences/"_s;
    const QString library = m_libraryDirectory + u"/Preferences/"_s;
    std::vector<Candidate> candidates;
    candidates.reserve(4);
    if (domain)
        candidates.push_back({container + *domain + u".plist"_s, PreferenceKind::container});
    candidates.push_back({container + identifier + u".plist"_s, PreferenceKind::container});
    if (domain)
        candidates.push_back({*domain + u".plist"_s, PreferenceKind::library});
    candidates.push_back({identifier + u".plist"_s, PreferenceKind::library});

    // Both folders are shared by every application: each is opened and resolved once for the load.
    // Most applications have no container: the containers folder's names are listed once instead of
    // looked up for each.
    const SharedFolder& containersFolder = prepared(shared.containers, containers, true);
    const SharedFolder& libraryFolder = prepared(shared.library, library);
    const Candidate* candidate = nullptr;
    std::optional<Found> found;
    for (const Candidate& each : candidates) {
        found = each.kind == PreferenceKind::container ? find(containersFolder, containers, each.relative)
                                                       : find(libraryFolder, library, each.relative);
        if (found) {
            candidate = &each;
            break;
        }
    }
    if (!found)
        return std::unexpected(PreferencesControllerError::findPreferenceFileFailed);

    PlistValue::Dictionary contents;
    if (candidate->kind == PreferenceKind::container) {
        auto read = readFound(*found, readKeys(), check, shared.verdicts);
        if (!read)
            return std::unexpected(PreferencesControllerError::parseContentsFailed);
        contents = std::move(*read);
    } else {
        // The library kind asks the preferences system for the domain named after the bundle identifier,
        // also when the file found is the defaults-domain file.
        const std::optional<PreferencesSuite> suite = PreferencesSuite::open(m_libraryDirectory, identifier);
        if (!suite)
            return std::unexpected(PreferencesControllerError::parseContentsFailed);
        std::optional<PlistValue::Dictionary> own;
        // The identifier's own file found: its one read serves the suite too.
        if (library + candidate->relative == suite->file()) {
            auto read = readFound(*found, readKeys(), check, shared.verdicts);
            own = read ? std::optional(std::move(*read)) : std::nullopt;
        } else {
            (void)readFound(*found, {}, check, shared.verdicts);
            auto read = PropertyListReader::readDictionaryFile(suite->file(), readKeys());
            own = read ? std::optional(std::move(*read)) : std::nullopt;
        }
        contents = PreferencesSuite::merged(std::move(own).value_or(PlistValue::Dictionary()),
                                            globalEntries(shared.libraryGlobal, suite->globalFile()));
    }
    return Preferences(QFileInfo(found->path).fileName(), keyEquivalents(contents), candidate->kind,
                       QUrl::fromLocalFile(found->path));
}

std::expected<Preferences, PreferencesControllerError>
PreferencesController::gnustepPreferences(const QString& domain, SharedReads& shared,
                                          FileCheck* check) const {
    // The domain is the executable's name from the bundle's Info: it must name a file of this folder.
    if (m_gnustepDefaultsDirectory.isEmpty() || !FileSystem::isSinglePathComponent(domain))
        return std::unexpected(PreferencesControllerError::findPreferenceFileFailed);
    const QString folderPath = m_gnustepDefaultsDirectory + u'/';
    std::optional<Found> found = find(prepared(shared.gnustep, folderPath), folderPath, domain + u".plist"_s);
    if (!found)
        return std::unexpected(PreferencesControllerError::findPreferenceFileFailed);
    const std::optional<PreferencesSuite> suite =
        PreferencesSuite::openGnustep(m_gnustepDefaultsDirectory, domain);
    if (!suite)
        return std::unexpected(PreferencesControllerError::parseContentsFailed);
    auto own = readFound(*found, readKeys(), check, shared.verdicts);
    const PlistValue::Dictionary contents =
        PreferencesSuite::merged(own ? std::move(*own) : PlistValue::Dictionary(),
                                 globalEntries(shared.gnustepGlobal, suite->globalFile()));
    return Preferences(QFileInfo(found->path).fileName(), keyEquivalents(contents), PreferenceKind::library,
                       QUrl::fromLocalFile(found->path));
}

} // namespace quillory
