#pragma once

#include "plist/PropertyListReader.h"

#include <QStringList>
#include <QtGlobal>
#include <array>
#include <atomic>
#include <cstddef>
#include <expected>
#include <mutex>
#include <unordered_map>

namespace quillory {

// What the catalogue loads of one process took from each Info.plist and preferences file they read: the
// reader's verdict (the keys asked for of a sound dictionary, or why it is damaged), by the stamp of the
// open file. A later load that opens a file of the same stamp takes that verdict instead of reading and
// parsing the file again; any other stamp reads it whole, as without the cache.
//
// Why an equal stamp means equal bytes: the stamp is device, inode, size, modification and change time
// (in nanoseconds) from the fstat of the descriptor the load opened, so links resolve as they always do
// and only the file reached counts. A file renamed over the old one is another inode; any write or change
// of permissions moves the change time, which no caller can set back (utimensat moves it too). What is
// left is a change within the same tick of the file system's clock as the last change before the stamp
// was taken: so a verdict is kept only for a file whose change time is older than the start of the load
// by more than `settled` (two seconds by default: above a tick of the kernel's clock and the coarsest
// timestamps of the file systems the program meets); a file changed since then is read again at every load
// until it has settled. That holds while the system clock is not set back by more than that.
//
// Memory stays bounded by the last load: endLoad() drops every verdict that load did not use, so a file
// removed, renamed or changed leaves nothing behind. Loads read on several threads: the verdicts are spread
// over shards, each with its own lock held only for a lookup or a store, never for a read or a parse.
class PropertyListVerdictCache final {
public:
    using Verdict = std::expected<PlistValue::Dictionary, PropertyListReadError>;
    static constexpr qint64 defaultSettled = qint64{2'000'000'000};

    explicit PropertyListVerdictCache(qint64 settledNanoseconds = defaultSettled);
    Q_DISABLE_COPY_MOVE(PropertyListVerdictCache)

    // A load starts: the verdicts it uses or makes are the ones endLoad() keeps. One load at a time.
    void beginLoad();
    void endLoad();

    // PropertyListReader::readDictionaryDescriptor(descriptor, keys), from the verdict of the file's
    // stamp with the same keys where there is one. Any thread, between beginLoad() and endLoad().
    Verdict read(int descriptor, const QStringList& keys);

    // How long ago a file must have changed before its verdict is kept. Where the file system dates files to
    // the nanosecond, a tick of the kernel's clock is enough (the tests' trees are that new).
    void setSettled(qint64 nanoseconds) { m_settled = nanoseconds; }

    // Every verdict dropped, so that the next load reads every file.
    void clear();
    std::size_t size() const;
    // How many reads of the current or last load took a kept verdict, and how many verdicts it kept anew.
    std::size_t reused() const { return m_reused.load(std::memory_order_relaxed); }
    std::size_t stored() const { return m_stored.load(std::memory_order_relaxed); }

private:
    struct Key {
        unsigned long long device = 0;
        unsigned long long inode = 0;
        std::size_t keys = 0; // the hash of the keys asked for
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };
    struct Entry {
        PropertyListFileStamp stamp;
        QStringList keys;
        Verdict verdict;
        unsigned long long load = 0; // the last load that used it
    };
    struct Shard {
        mutable std::mutex mutex;
        std::unordered_map<Key, Entry, KeyHash> entries;
    };
    Shard& shardOf(const Key& key);

    qint64 m_settled;
    // Change times before this are settled; set by beginLoad().
    std::atomic<qint64> m_settledBefore = 0;
    std::atomic<unsigned long long> m_load = 0;
    std::atomic<std::size_t> m_reused = 0;
    std::atomic<std::size_t> m_stored = 0;
    std::array<Shard, 64> m_shards;
};

} // namespace quillory
