/*
 * Builds an application snapshot from parts moved into it, and hashes it over the same five fields
 * the defaulted equality compares, so that it can key a QSet or QHash.
 */
#include "core/models/Application.h"

#include "core/models/HashCombiner.h"

namespace quillory {

Application::Application(QUrl url, ApplicationPropertyList propertyList, Preferences preferences,
                         bool needsFullDiskAccess, bool preferencesDamaged)
    : m_url(std::move(url)), m_propertyList(std::move(propertyList)), m_preferences(std::move(preferences)),
      m_needsFullDiskAccess(needsFullDiskAccess), m_preferencesDamaged(preferencesDamaged) {}

// Equal applications must hash alike, so add nothing here that equality ignores. A snapshot read
// again after any field changed is another key: a lookup with it does not find the earlier entry.
size_t qHash(const Application& application, size_t seed) noexcept {
    HashCombiner hash(seed);
    hash.add(application.url().toString(QUrl::FullyEncoded));
    hash.add(application.propertyList());
    hash.add(application.preferences());
    hash.add(application.needsFullDiskAccess() ? 1 : 0);
    hash.add(application.preferencesDamaged() ? 1 : 0);
    return hash.result();
}

} // namespace quillory
