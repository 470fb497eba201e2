#include "core/controllers/PreferencesController.h"

#include "core/platform/FileSystem.h"
#include "core/platform/PreferencesSuite.h"
#include "plist/PropertyListReader.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

using SharedFolder = PreferencesController::SharedReads::Folder;

const QString keyEquivalentsKey = u"NSUserKeyEquivalents"_s;

struct Candidate {
    QString folder; // ends with "/"
    QString name;
    PreferenceKind kind;
};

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

// Opens the folder and resolves its links once for the whole load.
SharedFolder& prepared(SharedFolder& folder, const QString& path) {
    std::call_once(folder.once, [&] {
        folder.descriptor = FileSystem::openFolder(path);
        folder.resolved = FileSystem::resolvingSymlinks(path);
    });
    return folder;
}

// Whether something is at <folder>/<name>, links followed, asked relative to the open folder.
bool existsIn(const SharedFolder& folder, const QString& folderPath, const QString& name) {
    return folder.descriptor.isValid() ? FileSystem::existsIn(folder.descriptor, name)
                                       : FileSystem::exists(folderPath + name);
}

// <folder>/<name> with every link resolved: the folder's resolved path, unless the name is itself a link.
QString resolvedIn(const SharedFolder& folder, const QString& folderPath, const QString& name) {
    if (folder.descriptor.isValid() && FileSystem::isSymlinkIn(folder.descriptor, name) == false)
        return folder.resolved + (folder.resolved.endsWith(u'/') ? QString() : u"/"_s) + name;
    return FileSystem::resolvingSymlinks(folderPath + name);
}

// The found file opened and read once (relative to its open folder when there is one), with what the
// catalogue's access and damage marks need in *check.
std::expected<PlistValue::Dictionary, PropertyListReadError>
readFound(const SharedFolder* folder, const QString& name, const QString& resolved, const QStringList& keys,
          PreferencesController::FileCheck* check) {
    static const FileDescriptor none;
    const auto descriptor = FileSystem::openForReading(folder ? folder->descriptor : none, name, resolved);
    PreferencesController::FileCheck seen;
    std::expected<PlistValue::Dictionary, PropertyListReadError> read =
        std::unexpected(PropertyListReadError::fileUnreadable);
    if (!descriptor) {
        seen.openError = descriptor.error();
        seen.exists = FileSystem::exists(resolved);
    } else {
        seen.exists = true;
        read = PropertyListReader::readDictionaryDescriptor(descriptor->get(), keys);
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

    const QString container =
        m_libraryDirectory + u"/Containers/"_s + identifier + u"/Data/Library/Preferences/"_s;
    const QString library = m_libraryDirectory + u"/Preferences/"_s;
    std::vector<Candidate> candidates;
    candidates.reserve(4);
    if (domain)
        candidates.push_back({container, *domain + u".plist"_s, PreferenceKind::container});
    candidates.push_back({container, identifier + u".plist"_s, PreferenceKind::container});
    if (domain)
        candidates.push_back({library, *domain + u".plist"_s, PreferenceKind::library});
    candidates.push_back({library, identifier + u".plist"_s, PreferenceKind::library});

    // The library folder is shared by every application: it is opened once and looked in relative to it.
    const SharedFolder& libraryFolder = prepared(shared.m_library, library);
    const auto found = std::ranges::find_if(candidates, [&](const Candidate& c) {
        return c.kind == PreferenceKind::library ? existsIn(libraryFolder, c.folder, c.name)
                                                 : FileSystem::exists(c.folder + c.name);
    });
    if (found == candidates.end())
        return std::unexpected(PreferencesControllerError::findPreferenceFileFailed);

    PlistValue::Dictionary contents;
    QString path;
    if (found->kind == PreferenceKind::container) {
        path = FileSystem::resolvingSymlinks(found->folder + found->name);
        auto read = readFound(nullptr, found->name, path, readKeys(), check);
        if (!read)
            return std::unexpected(PreferencesControllerError::parseContentsFailed);
        contents = std::move(*read);
    } else {
        // The library kind asks the preferences system for the domain named after the bundle identifier,
        // also when the file found is the defaults-domain file.
        const std::optional<PreferencesSuite> suite = PreferencesSuite::open(m_libraryDirectory, identifier);
        if (!suite)
            return std::unexpected(PreferencesControllerError::parseContentsFailed);
        path = resolvedIn(libraryFolder, library, found->name);
        std::optional<PlistValue::Dictionary> own;
        // The identifier's own file found: its one read serves the suite too.
        if (found->folder + found->name == suite->file()) {
            auto read = readFound(&libraryFolder, found->name, path, readKeys(), check);
            own = read ? std::optional(std::move(*read)) : std::nullopt;
        } else {
            (void)readFound(&libraryFolder, found->name, path, {}, check);
            auto read = PropertyListReader::readDictionaryFile(suite->file(), readKeys());
            own = read ? std::optional(std::move(*read)) : std::nullopt;
        }
        contents = PreferencesSuite::merged(std::move(own).value_or(PlistValue::Dictionary()),
                                            globalEntries(shared.m_libraryGlobal, suite->globalFile()));
    }
    return Preferences(QFileInfo(path).fileName(), keyEquivalents(contents), found->kind,
                       QUrl::fromLocalFile(path));
}

std::expected<Preferences, PreferencesControllerError>
PreferencesController::gnustepPreferences(const QString& domain, SharedReads& shared,
                                          FileCheck* check) const {
    // The domain is the executable's name from the bundle's Info: it must name a file of this folder.
    if (m_gnustepDefaultsDirectory.isEmpty() || !FileSystem::isSinglePathComponent(domain))
        return std::unexpected(PreferencesControllerError::findPreferenceFileFailed);
    const QString folderPath = m_gnustepDefaultsDirectory + u'/';
    const QString name = domain + u".plist"_s;
    const SharedFolder& folder = prepared(shared.m_gnustep, folderPath);
    if (!existsIn(folder, folderPath, name))
        return std::unexpected(PreferencesControllerError::findPreferenceFileFailed);
    const std::optional<PreferencesSuite> suite =
        PreferencesSuite::openGnustep(m_gnustepDefaultsDirectory, domain);
    if (!suite)
        return std::unexpected(PreferencesControllerError::parseContentsFailed);
    const QString path = resolvedIn(folder, folderPath, name);
    auto own = readFound(&folder, name, path, readKeys(), check);
    const PlistValue::Dictionary contents =
        PreferencesSuite::merged(own ? std::move(*own) : PlistValue::Dictionary(),
                                 globalEntries(shared.m_gnustepGlobal, suite->globalFile()));
    return Preferences(QFileInfo(path).fileName(), keyEquivalents(contents), PreferenceKind::library,
                       QUrl::fromLocalFile(path));
}

} // namespace quillory
