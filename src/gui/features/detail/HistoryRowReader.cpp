/*
 * Gathers an application's history versions and whether an undo exists, going back to disk only
 * where a stamp calls for it. `row` takes the versions first, then the hash of the current
 * preferences, and RestoreSource decides from both. Each half works alike: take a stamp, compare
 * it with the cached one, else drop the entry, read, and keep the result only if the stamp was old
 * enough when the read began.
 */
#include "gui/features/detail/HistoryRowReader.h"

#include "core/controllers/PreferencesHistory.h"
#include "core/controllers/PreferencesRestorer.h"
#include "core/controllers/RestoreSource.h"
#include "core/platform/Log.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace quillory {

HistoryRowReader::HistoryRowReader(const PreferencesHistory& history, Clock clock)
    : m_history(history), m_clock(clock ? std::move(clock) : Clock([] {
          return qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count());
      })) {}

// Both sides are nanoseconds. With a read started at 10,000,000,000, a change at 8,000,000,000 has
// settled and one at 8,000,000,001 has not; a stamp from the future has not either.
bool HistoryRowReader::settledBefore(const ConfinedFolder::Stamp& stamp, qint64 readStarted) {
    return stamp.changed <= readStarted - std::chrono::nanoseconds(settledAge).count();
}

HistoryRowReader::Row HistoryRowReader::row(const Application& application) {
    Row row;
    row.versions = versionsOf(application);
    // A preferences file that cannot be read offers no undo: what it would undo is not known.
    bool readable = true;
    const std::optional<QString> localHash = localHashOf(application, readable);
    // An empty hash alone is ambiguous: it means no preferences or a failed read, and `readable`
    // tells them apart.
    row.canUndo = readable && RestoreSource::undoVersionOfHash(row.versions, localHash).has_value();
    return row;
}

std::vector<HistoryVersion> HistoryRowReader::versionsOf(const Application& application) {
    const QString identifier = PreferencesHistory::identifierFor(application);
    // The folder's stamp is taken before the read, so that a change in between shows as another stamp.
    std::optional<ConfinedFolder::Stamp> stamp;
    if (PreferencesHistory::isValidIdentifier(identifier)) {
        // If this does not open, `stamp` stays empty: the cache is neither used nor filled, and
        // the history is read each time.
        if (const auto root = ConfinedFolder::open(m_history.root()))
            stamp = root->stamp(identifier);
    }
    if (const auto cached = m_versions.constFind(identifier);
        stamp && cached != m_versions.cend() && cached->folder == *stamp)
        return cached->versions;
    // Dropped before the read, so that a failed or unsettled read leaves no stale entry behind.
    m_versions.remove(identifier);
    const qint64 readStarted = m_clock();
    auto versions = m_history.versions(identifier);
    if (!versions) {
        Log::write(u"Could not read the history of "_s + application.propertyList().bundleName() + u": "_s +
                   versions.error().description);
        return {};
    }
    if (stamp && stamp->kind == ConfinedFolder::Kind::folder && settledBefore(*stamp, readStarted))
        m_versions.insert(identifier, {*stamp, *versions});
    return std::move(*versions);
}

std::optional<QString> HistoryRowReader::localHashOf(const Application& application, bool& readable) {
    const QString key = application.preferences().url().toString();
    // Only a file has a stamp; another store is asked each time.
    std::optional<ConfinedFolder::Stamp> stamp;
    if (application.preferences().store().isFile()) {
        const QFileInfo file(application.preferences().url().toLocalFile());
        if (const auto folder = ConfinedFolder::open(file.path()))
            stamp = folder->stamp(file.fileName());
    }
    if (const auto cached = m_local.constFind(key);
        stamp && cached != m_local.cend() && cached->file == *stamp)
        return cached->hash;
    m_local.remove(key);
    const qint64 readStarted = m_clock();
    const auto local = PreferencesRestorer::localContent(application);
    if (!local) {
        // Only ever set to false here, so the caller must start with true.
        readable = false;
        return std::nullopt;
    }
    std::optional<QString> hash = *local ? std::optional(PreferencesHistory::hashOf(**local)) : std::nullopt;
    // A missing file gives no hash and is not cached.
    if (stamp && stamp->kind == ConfinedFolder::Kind::file && hash && settledBefore(*stamp, readStarted))
        m_local.insert(key, {*stamp, hash});
    return hash;
}

} // namespace quillory
