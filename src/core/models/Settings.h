#pragma once

#include "core/models/ListSort.h"
#include "core/platform/UserDefaults.h"

#include <QStringList>
#include <QUrl>
#include <expected>
#include <optional>

namespace quillory {

// The program's settings. Nothing is cached: every reader asks the defaults again, so a destination
// chosen later is seen by every reader at once.
class Settings final {
public:
    static inline const QString destinationKey = QStringLiteral("quilloryUrl");
    static inline const QString backupWhenIdleKey = QStringLiteral("backupWhenIdle");
    static inline const QString listSortKey = QStringLiteral("listSort");
    // A dictionary of bundle identifier to the names of the keys that application keeps on this computer.
    static inline const QString excludedKeysKey = QStringLiteral("excludedKeys");

    explicit Settings(UserDefaults& defaults) : m_defaults(defaults) {}

    std::optional<QUrl> destination() const;
    [[nodiscard]] std::expected<void, UserDefaults::Error> setDestination(const QUrl& destination);
    bool backupWhenIdle() const;
    // The program never writes it; the command line does, on the user's behalf.
    [[nodiscard]] std::expected<void, UserDefaults::Error> setBackupWhenIdle(bool backupWhenIdle);
    // Absent, or any string other than the two raw values, counts as no sort (the list then sorts by name).
    std::optional<ListSort> listSort() const;
    [[nodiscard]] std::expected<void, UserDefaults::Error> setListSort(ListSort sort);

    // The names the user excluded for one application (see ExcludedKeys), in the order they were added; none
    // when never set. An entry that is not a list of names (written by hand, or damaged) is an error saying
    // so, and counts as no names for whoever goes on without it.
    std::expected<QStringList, UserDefaults::Error> excludedKeys(const QString& bundleIdentifier) const;
    // Every application's entry as stored now, read once for a caller that asks about many applications, and
    // one application's names in it, as excludedKeys() reads them.
    std::optional<PlistValue> excludedKeysEntry() const;
    static std::expected<QStringList, UserDefaults::Error>
    excludedKeysIn(const std::optional<PlistValue>& entry, const QString& bundleIdentifier);
    // Adds the names not yet listed, or removes listed ones; a damaged entry, or a name ExcludedKeys refuses,
    // is refused and nothing changes. Removing the last name removes the application's entry.
    [[nodiscard]] std::expected<void, UserDefaults::Error> addExcludedKeys(const QString& bundleIdentifier,
                                                                           const QStringList& names);
    [[nodiscard]] std::expected<void, UserDefaults::Error> removeExcludedKeys(const QString& bundleIdentifier,
                                                                              const QStringList& names);

private:
    std::expected<void, UserDefaults::Error>
    changeExcludedKeys(const QString& bundleIdentifier,
                       const std::function<QStringList(QStringList)>& change);

    UserDefaults& m_defaults;
};

} // namespace quillory
