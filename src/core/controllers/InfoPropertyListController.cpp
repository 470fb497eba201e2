/*
 * Turns a bundle's Info.plist into an ApplicationPropertyList, or into an InfoPropertyListError
 * that says why there is none. Both bundlePropertyList() overloads try Contents/Info.plist first
 * and build the result from its dictionary. Only when that file cannot be opened or read do they
 * go on to locatedPropertyList(), which lets BundleInfo decide the layout. From there a Contents
 * bundle goes through propertyList(), while a GNUstep bundle is assembled from BundleInfo's own
 * lookups. The sole state that lasts between calls is the verdict cache a caller may pass in.
 */
#include "core/controllers/InfoPropertyListController.h"

#include "core/platform/BundleInfo.h"
#include "core/platform/BundleKey.h"
#include "core/platform/FileSystem.h"
#include "plist/PropertyListReader.h"

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

const QString bundleIdentifierKey = BundleKey::identifier();
const QString bundleVersionKey = BundleKey::version();
const QString bundleNameKey = BundleKey::name();
const QString defaultsDomainKey = BundleKey::defaultsDomain();
const QString shortVersionKey = BundleKey::shortVersion();
const QString gnustepNameKey = BundleKey::gnustepName();
const QString gnustepReleaseKey = BundleKey::gnustepRelease();

// The readers are handed this list, so a key that contentsPropertyList() starts to look up has to
// be added here too. Built on the first call, from the constants above.
const QStringList& contentsKeys() {
    static const QStringList keys{bundleIdentifierKey, bundleVersionKey, bundleNameKey, defaultsDomainKey,
                                  shortVersionKey};
    return keys;
}

// Only the identifier is required. A dictionary holding nothing but the identifier
// "org.example.ink" gives that text as version and name too, no defaults domain and an empty short
// version.
std::expected<ApplicationPropertyList, InfoPropertyListError>
contentsPropertyList(const PlistValue::Dictionary& dictionary, const QString& path) {
    const std::optional<QString> bundleIdentifier = PlistValue::stringEntry(dictionary, bundleIdentifierKey);
    if (!bundleIdentifier)
        return std::unexpected(InfoPropertyListError::unableToResolveBundleIdentifier);
    return ApplicationPropertyList(
        PlistValue::stringEntry(dictionary, bundleVersionKey).value_or(*bundleIdentifier), *bundleIdentifier,
        PlistValue::stringEntry(dictionary, bundleNameKey).value_or(*bundleIdentifier),
        PlistValue::stringEntry(dictionary, defaultsDomainKey), path,
        PlistValue::stringEntry(dictionary, shortVersionKey).value_or(QString()));
}

} // namespace

std::expected<ApplicationPropertyList, InfoPropertyListError>
InfoPropertyListController::propertyList(const QUrl& url) const {
    const QString path = url.toLocalFile();
    const auto dictionary = PropertyListReader::readDictionaryFile(path, contentsKeys());
    if (!dictionary) {
        // Only a failed open needs the existence test, which keeps the common path to one read.
        if (dictionary.error().reason == PropertyListReadError::fileUnreadable && !FileSystem::exists(path))
            return std::unexpected(InfoPropertyListError::fileNotFound);
        // A file that exists but cannot be opened also ends here, so fileNotFound keeps its one
        // meaning: nothing is at the path.
        return std::unexpected(InfoPropertyListError::unableToParseContents);
    }
    return contentsPropertyList(*dictionary, path);
}

std::expected<ApplicationPropertyList, InfoPropertyListError>
InfoPropertyListController::bundlePropertyList(const QUrl& url) const {
    // Most bundles have a Contents/Info.plist: reading it at once spares the look before it. Only a file
    // that does not read leaves the layout to BundleInfo::locate(), which looks as it always does.
    const QString contents = BundleInfo::contentsInfoPlistPath(url.toLocalFile());
    // Any failure other than fileUnreadable is final: a damaged Contents/Info.plist is reported
    // instead of being passed over for another layout.
    if (const auto dictionary = PropertyListReader::readDictionaryFile(contents, contentsKeys()))
        return contentsPropertyList(*dictionary, contents);
    else if (dictionary.error().reason != PropertyListReadError::fileUnreadable)
        return std::unexpected(InfoPropertyListError::unableToParseContents);
    return locatedPropertyList(url.toLocalFile());
}

std::expected<ApplicationPropertyList, InfoPropertyListError>
InfoPropertyListController::bundlePropertyList(const ApplicationBundleFinder::Candidate& candidate,
                                               PropertyListVerdictCache* verdicts) const {
    if (!candidate.folder)
        return bundlePropertyList(QUrl::fromLocalFile(candidate.path));
    // The same file the path names (the walk keeps folders only where that holds), without walking the path.
    const auto opened =
        FileSystem::openForReadingAt(*candidate.folder, candidate.name + u"/Contents/Info.plist"_s);
    if (opened) {
        // Goes into the result only; the content comes from the descriptor already open.
        const QString contents = BundleInfo::contentsInfoPlistPath(candidate.path);
        if (const auto dictionary =
                verdicts ? verdicts->read(opened->get(), contentsKeys())
                         : PropertyListReader::readDictionaryDescriptor(opened->get(), contentsKeys()))
            return contentsPropertyList(*dictionary, contents);
        else if (dictionary.error().reason != PropertyListReadError::fileUnreadable)
            return std::unexpected(InfoPropertyListError::unableToParseContents);
    }
    // Reached when the open failed as well as when the opened file did not read, so both end as
    // they do for a bundle given by URL.
    return locatedPropertyList(candidate.path);
}

std::expected<ApplicationPropertyList, InfoPropertyListError>
InfoPropertyListController::locatedPropertyList(const QString& bundle) const {
    std::optional<BundleInfo> info = BundleInfo::locate(bundle);
    if (!info)
        return std::unexpected(InfoPropertyListError::fileNotFound);
    // propertyList() tries the file once more and tells a missing one from an unreadable one. It
    // never calls back here, so this cannot loop.
    if (info->layout() == BundleLayout::contents)
        return propertyList(QUrl::fromLocalFile(info->infoPlistPath()));
    // Covers the keys looked up through string() below. The identifier and the executable's name
    // have accessors of their own.
    if (!info->read({bundleVersionKey, bundleNameKey, shortVersionKey, gnustepNameKey, gnustepReleaseKey}))
        return std::unexpected(InfoPropertyListError::unableToParseContents);
    const std::optional<QString> bundleIdentifier = info->bundleIdentifier();
    if (!bundleIdentifier)
        return std::unexpected(InfoPropertyListError::unableToResolveBundleIdentifier);
    // Tests whether a value is present, not whether it has text: an empty string under the first
    // key still keeps the fallback from being used.
    const auto firstOf = [&](const QString& key, const QString& fallbackKey) {
        const std::optional<QString> value = info->string(key);
        return value ? value : info->string(fallbackKey);
    };
    // The GNUstep release stands in for the short version only. With a release of "1.2" and
    // neither version key, the short version is "1.2" and the version is the identifier.
    return ApplicationPropertyList(
        info->string(bundleVersionKey).value_or(*bundleIdentifier), *bundleIdentifier,
        firstOf(bundleNameKey, gnustepNameKey).value_or(*bundleIdentifier), std::nullopt,
        info->infoPlistPath(), firstOf(shortVersionKey, gnustepReleaseKey).value_or(QString()),
        BundleLayout::gnustep, info->executableName().value_or(QString()));
}

} // namespace quillory
