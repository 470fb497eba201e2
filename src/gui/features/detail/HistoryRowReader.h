#pragma once

#include "core/models/Application.h"
#include "core/models/HistoryVersion.h"
#include "core/platform/ConfinedFolder.h"

#include <QHash>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace quillory {

class PreferencesHistory;

// What the History row shows of an application: its kept versions, newest first, and whether the last replace
// can be undone. The pane renders often (a selection, every change of this computer's activity), while a
// history changes seldom: its folder is listed and its versions read only when the folder changed since the
// last read, and the preferences file is read and hashed only when it changed. A restore, an apply, an undo
// or another process changing either shows at the next read. Main thread only.
class HistoryRowReader final {
public:
    struct Row {
        std::vector<HistoryVersion> versions;
        bool canUndo = false;
    };

    // A folder or file changed within this time of a read may change again unseen within the same tick of
    // the file system's clock (two seconds on the coarsest, FAT's): it is read again until it has been still
    // for this long.
    static constexpr std::chrono::seconds settledAge{2};

    // Nanoseconds since the epoch, the file system's clock.
    using Clock = std::function<qint64()>;

    // `clock` tells when a read starts (the system's clock by default).
    explicit HistoryRowReader(const PreferencesHistory& history, Clock clock = {});

    // A history that cannot be read is logged and shown empty.
    Row row(const Application& application);

private:
    struct Versions {
        ConfinedFolder::Stamp folder;
        std::vector<HistoryVersion> versions;
    };
    struct Local {
        ConfinedFolder::Stamp file;
        std::optional<QString> hash;
    };

    std::vector<HistoryVersion> versionsOf(const Application& application);
    // The hash of the preferences as they are; none when there are none. `readable` turns false when they
    // cannot be read.
    std::optional<QString> localHashOf(const Application& application, bool& readable);
    // Whether what had `stamp` when a read started at `readStarted` can be trusted while its stamp stays.
    static bool settledBefore(const ConfinedFolder::Stamp& stamp, qint64 readStarted);

    const PreferencesHistory& m_history;
    Clock m_clock;
    // By history identifier, and by the preferences' URL; only what had settled when it was read.
    QHash<QString, Versions> m_versions;
    QHash<QString, Local> m_local;
};

} // namespace quillory
