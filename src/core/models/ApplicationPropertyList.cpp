/*
 * Holds the values taken from one Info.plist and hashes them. The preferences domain is settled at
 * construction, so readers never handle a missing one.
 */
#include "core/models/ApplicationPropertyList.h"

#include "core/models/HashCombiner.h"

namespace quillory {

// The fallback copies the member m_bundleIdentifier, because the parameter has been moved from by
// then. This relies on m_bundleIdentifier being declared before m_preferencesDomain.
ApplicationPropertyList::ApplicationPropertyList(QString buildVersion, QString bundleIdentifier,
                                                 QString bundleName, std::optional<QString> defaultsDomain,
                                                 QString path, QString versionString, BundleLayout layout,
                                                 std::optional<QString> preferencesDomain)
    : m_buildVersion(std::move(buildVersion)), m_bundleIdentifier(std::move(bundleIdentifier)),
      m_bundleName(std::move(bundleName)), m_defaultsDomain(std::move(defaultsDomain)),
      m_path(std::move(path)), m_versionString(std::move(versionString)), m_layout(layout),
      m_preferencesDomain(preferencesDomain ? std::move(*preferencesDomain) : m_bundleIdentifier) {}

size_t qHash(const ApplicationPropertyList& propertyList, size_t seed) noexcept {
    HashCombiner hash(seed);
    hash.add(propertyList.buildVersion());
    hash.add(propertyList.bundleIdentifier());
    hash.add(propertyList.bundleName());
    // An optional adds a presence marker first, so a missing domain and an empty one feed
    // different input to the hash.
    hash.add(propertyList.defaultsDomain());
    hash.add(propertyList.path());
    hash.add(propertyList.versionString());
    hash.add(static_cast<int>(propertyList.layout()));
    hash.add(propertyList.preferencesDomain());
    return hash.result();
}

} // namespace quillory
