#include "core/models/Settings.h"

namespace quillory {

namespace {
QString key(const char16_t* name) {
    return QString::fromUtf16(name);
}
} // namespace

std::optional<QUrl> Settings::destination() const {
    return m_defaults.url(key(destinationKey));
}

void Settings::setDestination(const QUrl& destination) {
    m_defaults.setUrl(key(destinationKey), destination);
}

bool Settings::backupWhenIdle() const {
    return m_defaults.boolean(key(backupWhenIdleKey));
}

void Settings::setBackupWhenIdle(bool backupWhenIdle) {
    m_defaults.setBoolean(key(backupWhenIdleKey), backupWhenIdle);
}

std::optional<ListSort> Settings::listSort() const {
    const std::optional<QString> raw = m_defaults.string(key(listSortKey));
    return raw ? listSortFromRawValue(*raw) : std::nullopt;
}

void Settings::setListSort(ListSort sort) {
    m_defaults.setString(key(listSortKey), rawValue(sort));
}

} // namespace quillory
