/*
 * Holds one application's preferences and hashes them for Qt's hash containers. The hash leaves
 * out the store, which equality does compare: two values that differ only there are unequal yet
 * hash alike, which costs a collision but breaks no lookup.
 */
#include "core/models/Preferences.h"

#include "core/models/HashCombiner.h"
#include "core/platform/PropertyListFileStore.h"

namespace quillory {

Preferences::Preferences(QString fileName, std::optional<KeyEquivalents> keyEquivalents, PreferenceKind kind,
                         QUrl url, std::shared_ptr<const PreferencesStore> store)
    : m_fileName(std::move(fileName)), m_keyEquivalents(std::move(keyEquivalents)), m_kind(kind),
      m_url(std::move(url)), m_store(store ? std::move(store) : PropertyListFileStore::shared()) {}

size_t qHash(const Preferences& preferences, size_t seed) noexcept {
    HashCombiner hash(seed);
    hash.add(preferences.fileName());
    // Keeps absent key equivalents apart from an empty map, which would otherwise add nothing to
    // the hash either.
    hash.add(preferences.keyEquivalents().has_value() ? 1 : 0);
    if (const auto& keyEquivalents = preferences.keyEquivalents()) {
        // A map iterates in key order, so equal sets of pairs hash alike whatever order they were read in.
        for (auto it = keyEquivalents->cbegin(); it != keyEquivalents->cend(); ++it) {
            hash.add(it.key());
            hash.add(it.value());
        }
    }
    hash.add(rawValue(preferences.kind()));
    hash.add(preferences.url().toString(QUrl::FullyEncoded));
    return hash.result();
}

} // namespace quillory
