#pragma once

#include <QDateTime>
#include <chrono>
#include <vector>

namespace quillory {

// Which kept versions of one application stay: every version of the last hour, the newest of each UTC hour
// for a day, the newest of each UTC day for 30 days, and of those at most `maxVersions` and `maxBytes`, the
// oldest going first. The newest version always stays, whatever its age or size, so the last replace can
// always be undone.
class HistoryRetention final {
public:
    static constexpr int maxVersions = 50;
    static constexpr qint64 maxBytes = qint64{20} << 20;
    static constexpr std::chrono::hours everyVersionFor{1};
    static constexpr std::chrono::hours hourlyFor{24};
    static constexpr std::chrono::hours dailyFor{24 * 30};

    struct Version {
        QDateTime time;
        qint64 size = 0;
    };

    // The indices, into `newestFirst`, of the versions to remove.
    static std::vector<std::size_t> expired(const std::vector<Version>& newestFirst, const QDateTime& now);
};

} // namespace quillory
