/*
 * Picks the versions to delete in a single pass from newest to oldest. Age decides whether a
 * version stays outright, competes for its UTC hour or day, or goes; the count and size bounds
 * then apply to those that would stay. The input must be sorted newest first, because the first
 * version met in an hour or day takes it. The returned indices ascend.
 */
#include "core/models/HistoryRetention.h"

#include <QSet>
#include <QTimeZone>

namespace quillory {

std::vector<std::size_t> HistoryRetention::expired(const std::vector<Version>& newestFirst,
                                                   const QDateTime& now) {
    using std::chrono::duration_cast;
    using std::chrono::seconds;
    const qint64 hour = duration_cast<seconds>(everyVersionFor).count();
    const qint64 day = duration_cast<seconds>(hourlyFor).count();
    const qint64 month = duration_cast<seconds>(dailyFor).count();
    std::vector<std::size_t> removed;
    QSet<qint64> hoursSeen;
    QSet<qint64> daysSeen;
    int kept = 0;
    qint64 keptBytes = 0;
    bool full = false;
    for (std::size_t index = 0; index < newestFirst.size(); ++index) {
        const Version& version = newestFirst[index];
        const QDateTime utc = version.time.toTimeZone(QTimeZone::utc());
        // A clock set back makes a version look younger than it is: it counts as just kept.
        const qint64 age = std::max<qint64>(0, utc.secsTo(now));
        bool keep = index == 0;
        if (!keep) {
            // Dividing whole seconds gives the number of the clock hour or day: 7200 to 10799 all
            // fall in hour 2.
            const qint64 epoch = utc.toSecsSinceEpoch();
            if (age < hour)
                keep = true;
            else if (age < day)
                keep = !hoursSeen.contains(epoch / hour);
            else if (age < month)
                keep = !daysSeen.contains(epoch / day);
            if (age >= hour && age < day)
                hoursSeen.insert(epoch / hour);
            if (age >= day && age < month)
                daysSeen.insert(epoch / day);
        }
        // Over either bound, this one and every older one go: the oldest first.
        if (keep && index != 0 && (full || kept + 1 > maxVersions || keptBytes + version.size > maxBytes)) {
            keep = false;
            // Stays set, so a smaller, older version goes too even if it would fit: after 19 MiB
            // kept, a 2 MiB version ends the keeping for all that follow.
            full = true;
        }
        if (!keep) {
            removed.push_back(index);
            continue;
        }
        ++kept;
        keptBytes += version.size;
    }
    return removed;
}

} // namespace quillory
