#include "core/controllers/InfoPropertyListController.h"

#include "core/platform/FileSystem.h"
#include "core/platform/PropertyListReader.h"

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

const QString bundleIdentifierKey = u"CFBundleIdentifier"_s;
const QString bundleVersionKey = u"CFBundleVersion"_s;
const QString bundleNameKey = u"CFBundleName"_s;
const QString defaultsDomainKey = u"SUDefaultsDomain"_s;
const QString shortVersionKey = u"CFBundleShortVersionString"_s;

// A number, date or container under a key counts as absent.
std::optional<QString> stringValue(const PlistValue::Dictionary& dictionary, const QString& key) {
    const auto entry = dictionary.find(key);
    if (entry == dictionary.end() || !entry->second.isString())
        return std::nullopt;
    return entry->second.string();
}

} // namespace

std::expected<ApplicationPropertyList, InfoPropertyListError>
InfoPropertyListController::propertyList(const QUrl& url) const {
    const QString path = url.toLocalFile();
    static const QStringList keys{bundleIdentifierKey, bundleVersionKey, bundleNameKey, defaultsDomainKey,
                                  shortVersionKey};
    const auto dictionary = PropertyListReader::readDictionaryFile(path, keys);
    if (!dictionary) {
        // Only a failed open needs the existence test, which keeps the common path to one read.
        if (dictionary.error() == PropertyListReadError::fileUnreadable && !FileSystem::exists(path))
            return std::unexpected(InfoPropertyListError::fileNotFound);
        return std::unexpected(InfoPropertyListError::unableToParseContents);
    }
    const std::optional<QString> bundleIdentifier = stringValue(*dictionary, bundleIdentifierKey);
    if (!bundleIdentifier)
        return std::unexpected(InfoPropertyListError::unableToResolveBundleIdentifier);
    return ApplicationPropertyList(stringValue(*dictionary, bundleVersionKey).value_or(*bundleIdentifier),
                                   *bundleIdentifier,
                                   stringValue(*dictionary, bundleNameKey).value_or(*bundleIdentifier),
                                   stringValue(*dictionary, defaultsDomainKey), path,
                                   stringValue(*dictionary, shortVersionKey).value_or(QString()));
}

} // namespace quillory
