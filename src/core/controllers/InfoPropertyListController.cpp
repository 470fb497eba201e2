#include "core/controllers/InfoPropertyListController.h"

#include "core/platform/FileSystem.h"
#include "plist/PropertyListReader.h"

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

const QString bundleIdentifierKey = u"CFBundleIdentifier"_s;
const QString bundleVersionKey = u"CFBundleVersion"_s;
const QString bundleNameKey = u"CFBundleName"_s;
const QString defaultsDomainKey = u"SUDefaultsDomain"_s;
const QString shortVersionKey = u"CFBundleShortVersionString"_s;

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
    const std::optional<QString> bundleIdentifier = PlistValue::stringEntry(*dictionary, bundleIdentifierKey);
    if (!bundleIdentifier)
        return std::unexpected(InfoPropertyListError::unableToResolveBundleIdentifier);
    return ApplicationPropertyList(PlistValue::stringEntry(*dictionary, bundleVersionKey).value_or(*bundleIdentifier),
                                   *bundleIdentifier,
                                   PlistValue::stringEntry(*dictionary, bundleNameKey).value_or(*bundleIdentifier),
                                   PlistValue::stringEntry(*dictionary, defaultsDomainKey), path,
                                   PlistValue::stringEntry(*dictionary, shortVersionKey).value_or(QString()));
}

} // namespace quillory
