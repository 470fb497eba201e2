#pragma once

#include "core/models/ListSort.h"
#include "core/platform/UserDefaults.h"

#include <QUrl>
#include <expected>
#include <optional>

namespace quillory {

// The program's three settings. Nothing is cached: every reader asks the defaults again, so a destination
// chosen later is seen by every reader at once.
class Settings final {
public:
    static inline const QString destinationKey = QStringLiteral("quilloryUrl");
    static inline const QString backupWhenIdleKey = QStringLiteral("backupWhenIdle");
    static inline const QString listSortKey = QStringLiteral("listSort");

    explicit Settings(UserDefaults& defaults) : m_defaults(defaults) {}

    std::optional<QUrl> destination() const;
    [[nodiscard]] std::expected<void, UserDefaults::Error> setDestination(const QUrl& destination);
    bool backupWhenIdle() const;
    // The program never writes it; the command line does, on the user's behalf.
    [[nodiscard]] std::expected<void, UserDefaults::Error> setBackupWhenIdle(bool backupWhenIdle);
    // Absent, or any string other than the two raw values, counts as no sort (the list then sorts by name).
    std::optional<ListSort> listSort() const;
    [[nodiscard]] std::expected<void, UserDefaults::Error> setListSort(ListSort sort);

private:
    UserDefaults& m_defaults;
};

} // namespace quillory
