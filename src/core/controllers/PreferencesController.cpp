/*
 * Turns an application's property list into its preferences: which file holds them, of which kind,
 * and the key equivalents stored there. The candidates are laid out in order of priority and the
 * first that exists on disk wins; its kind then decides whether the file is read directly or
 * through the preferences system. A GNUstep application branches off early and has a single
 * candidate. An error tells a file that was not found from one that was found but could not be
 * read.
 */
#include "core/controllers/PreferencesController.h"

#include "core/platform/FileSystem.h"
#include "core/platform/PreferencesSuite.h"
#include "plist/PropertyListReader.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// The one key asked of each reader below, so the dictionaries they hand back are used for nothing
// else.
const QString keyEquivalentsKey = u"NSUserKeyEquivalents"_s;

// The kind travels with the path because it later selects the reader and is stored in the result.
struct Candidate {
    QString path;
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

} // namespace

PreferencesController::PreferencesController(QString libraryDirectory, QString gnustepDefaultsDirectory)
    : m_libraryDirectory(std::move(libraryDirectory)),
      m_gnustepDefaultsDirectory(std::move(gnustepDefaultsDirectory)) {}

std::expected<Preferences, PreferencesControllerError>
PreferencesController::preferences(const ApplicationPropertyList& propertyList) const {
    const QString& identifier = propertyList.bundleIdentifier();
    // Identifiers come from bundles anyone can drop into a folder; one that is not a single file name could
    // point the candidates (and later backups and syncs) outside the preferences folders.
    if (!FileSystem::isSinglePathComponent(identifier))
        return std::unexpected(PreferencesControllerError::findPreferenceFileFailed);
    if (propertyList.isGnustep())
        return gnustepPreferences(propertyList.preferencesDomain());
    // A defaults domain that is not a single file name is dropped rather than reported: the search
    // goes on with the bundle identifier alone.
    const std::optional<QString> domain =
        propertyList.defaultsDomain() && FileSystem::isSinglePathComponent(*propertyList.defaultsDomain())
            ? propertyList.defaultsDomain()
            : std::nullopt;

    const QString container =
        m_libraryDirectory + u"/Containers/"_s + identifier + u"/Data/Library/Preferences/"_s;
    const QString library = m_libraryDirectory + u"/Preferences/"_s;
    std::vector<Candidate> candidates;
    candidates.reserve(4);
    // With domain "shared" and identifier "app" the order is container/shared, container/app,
    // library/shared, library/app. Without a domain only the two "app" paths remain. Changing the
    // order of these pushes changes which file wins.
    if (domain)
        candidates.push_back({container + *domain + u".plist"_s, PreferenceKind::container});
    candidates.push_back({container + identifier + u".plist"_s, PreferenceKind::container});
    if (domain)
        candidates.push_back({library + *domain + u".plist"_s, PreferenceKind::library});
    candidates.push_back({library + identifier + u".plist"_s, PreferenceKind::library});

    const auto found =
        std::ranges::find_if(candidates, [](const Candidate& c) { return FileSystem::exists(c.path); });
    if (found == candidates.end())
        return std::unexpected(PreferencesControllerError::findPreferenceFileFailed);

    // From here on the link's target counts: if app.plist links to real.plist, the result carries
    // the name real.plist and its URL.
    const QString path = FileSystem::resolvingSymlinks(found->path);
    const QStringList keys{keyEquivalentsKey};
    PlistValue::Dictionary contents;
    if (found->kind == PreferenceKind::container) {
        auto read = PropertyListReader::readDictionaryFile(path, keys);
        if (!read)
            return std::unexpected(PreferencesControllerError::parseContentsFailed);
        contents = std::move(*read);
    } else {
        // The library kind asks the preferences system for the domain named after the bundle identifier,
        // also when the file found is the defaults-domain file.
        const std::optional<PreferencesSuite> suite = PreferencesSuite::open(m_libraryDirectory, identifier);
        if (!suite)
            return std::unexpected(PreferencesControllerError::parseContentsFailed);
        contents = suite->dictionaryRepresentation(keys);
    }
    // Missing or malformed key equivalents are no error; the preferences are returned without
    // them.
    return Preferences(QFileInfo(path).fileName(), keyEquivalents(contents), found->kind,
                       QUrl::fromLocalFile(path));
}

std::expected<Preferences, PreferencesControllerError>
PreferencesController::gnustepPreferences(const QString& domain) const {
    // The domain is the executable's name from the bundle's Info: it must name a file of this folder.
    if (m_gnustepDefaultsDirectory.isEmpty() || !FileSystem::isSinglePathComponent(domain))
        return std::unexpected(PreferencesControllerError::findPreferenceFileFailed);
    const QString candidate = m_gnustepDefaultsDirectory + u'/' + domain + u".plist"_s;
    // Checked before the domain is opened, so that a missing file is reported as not found and not
    // as unreadable.
    if (!FileSystem::exists(candidate))
        return std::unexpected(PreferencesControllerError::findPreferenceFileFailed);
    const std::optional<PreferencesSuite> suite =
        PreferencesSuite::openGnustep(m_gnustepDefaultsDirectory, domain);
    if (!suite)
        return std::unexpected(PreferencesControllerError::parseContentsFailed);
    const QString path = FileSystem::resolvingSymlinks(candidate);
    return Preferences(QFileInfo(path).fileName(),
                       keyEquivalents(suite->dictionaryRepresentation({keyEquivalentsKey})),
                       PreferenceKind::library, QUrl::fromLocalFile(path));
}

} // namespace quillory
