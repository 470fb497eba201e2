#include "core/controllers/PropertyListVerdictCache.h"

#include <QHash>
#include <chrono>

namespace quillory {

std::size_t PropertyListVerdictCache::KeyHash::operator()(const Key& key) const noexcept {
    return qHashMulti(0, key.device, key.inode, key.keys);
}

PropertyListVerdictCache::PropertyListVerdictCache(qint64 settledNanoseconds)
    : m_settled(settledNanoseconds) {}

void PropertyListVerdictCache::beginLoad() {
    // Taken before any file of the load is looked at. A change after it is dated no earlier than a tick of
    // the kernel's coarse clock before it, which the margin covers.
    const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    m_settledBefore.store(now - m_settled, std::memory_order_relaxed);
    m_load.fetch_add(1, std::memory_order_relaxed);
    m_reused.store(0, std::memory_order_relaxed);
    m_stored.store(0, std::memory_order_relaxed);
}

void PropertyListVerdictCache::endLoad() {
    const unsigned long long load = m_load.load(std::memory_order_relaxed);
    for (Shard& shard : m_shards) {
        const std::lock_guard lock(shard.mutex);
        std::erase_if(shard.entries, [&](const auto& entry) { return entry.second.load != load; });
    }
}

PropertyListVerdictCache::Shard& PropertyListVerdictCache::shardOf(const Key& key) {
    return m_shards[KeyHash()(key) % m_shards.size()];
}

PropertyListVerdictCache::Verdict PropertyListVerdictCache::read(int descriptor, const QStringList& keys) {
    const std::optional<PropertyListFileStamp> stamp = PropertyListReader::stamp(descriptor);
    if (!stamp)
        return std::unexpected(PropertyListReadError::fileUnreadable);
    // Only regular files: anything else reads as unreadable at once, and its stamp says nothing of bytes.
    if (!stamp->regular)
        return PropertyListReader::readDictionaryDescriptor(descriptor, *stamp, keys);
    const Key key{stamp->device, stamp->inode, qHash(keys)};
    const unsigned long long load = m_load.load(std::memory_order_relaxed);
    Shard& shard = shardOf(key);
    {
        const std::lock_guard lock(shard.mutex);
        const auto found = shard.entries.find(key);
        if (found != shard.entries.end() && found->second.stamp == *stamp && found->second.keys == keys) {
            found->second.load = load;
            m_reused.fetch_add(1, std::memory_order_relaxed);
            return found->second.verdict;
        }
    }
    Verdict verdict = PropertyListReader::readDictionaryDescriptor(descriptor, *stamp, keys);
    // An unreadable file may read at the next try (and costs little to try); a file changed too lately
    // could change again under the same stamp.
    const bool keep = (verdict || verdict.error().reason != PropertyListReadError::fileUnreadable) &&
                      stamp->changed < m_settledBefore.load(std::memory_order_relaxed);
    if (keep) {
        const std::lock_guard lock(shard.mutex);
        shard.entries.insert_or_assign(key, Entry{*stamp, keys, verdict, load});
        m_stored.fetch_add(1, std::memory_order_relaxed);
    }
    return verdict;
}

void PropertyListVerdictCache::clear() {
    for (Shard& shard : m_shards) {
        const std::lock_guard lock(shard.mutex);
        shard.entries.clear();
    }
}

std::size_t PropertyListVerdictCache::size() const {
    std::size_t total = 0;
    for (const Shard& shard : m_shards) {
        const std::lock_guard lock(shard.mutex);
        total += shard.entries.size();
    }
    return total;
}

} // namespace quillory
