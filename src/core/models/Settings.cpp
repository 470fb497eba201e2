/*
 * Passes each setting straight to the shared defaults under its fixed key, so a setter returns
 * whatever error the defaults report. The list sort alone is translated, to and from its raw
 * string.
 */
#include "core/models/Settings.h"

namespace quillory {

std::optional<QUrl> Settings::destination() const {
    return m_defaults.url(destinationKey);
}

std::expected<void, UserDefaults::Error> Settings::setDestination(const QUrl& destination) {
    return m_defaults.setUrl(destinationKey, destination);
}

bool Settings::backupWhenIdle() const {
    return m_defaults.boolean(backupWhenIdleKey);
}

std::expected<void, UserDefaults::Error> Settings::setBackupWhenIdle(bool backupWhenIdle) {
    return m_defaults.setBoolean(backupWhenIdleKey, backupWhenIdle);
}

std::optional<ListSort> Settings::listSort() const {
    const std::optional<QString> raw = m_defaults.string(listSortKey);
    // A string that is missing and one that is unknown both end as nothing, so callers cannot tell
    // them apart.
    return raw ? listSortFromRawValue(*raw) : std::nullopt;
}

std::expected<void, UserDefaults::Error> Settings::setListSort(ListSort sort) {
    return m_defaults.setString(listSortKey, rawValue(sort));
}

} // namespace quillory
