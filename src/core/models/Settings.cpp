#include "core/models/Settings.h"

namespace quillory {

std::optional<QUrl> Settings::destination() const {
    return m_defaults.url(destinationKey);
}

void Settings::setDestination(const QUrl& destination) {
    m_defaults.setUrl(destinationKey, destination);
}

bool Settings::backupWhenIdle() const {
    return m_defaults.boolean(backupWhenIdleKey);
}

void Settings::setBackupWhenIdle(bool backupWhenIdle) {
    m_defaults.setBoolean(backupWhenIdleKey, backupWhenIdle);
}

std::optional<ListSort> Settings::listSort() const {
    const std::optional<QString> raw = m_defaults.string(listSortKey);
    return raw ? listSortFromRawValue(*raw) : std::nullopt;
}

void Settings::setListSort(ListSort sort) {
    m_defaults.setString(listSortKey, rawValue(sort));
}

} // namespace quillory
