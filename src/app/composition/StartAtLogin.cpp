/*
 * Answers and changes whether the running executable starts at login, building an AutostartEntry
 * from its own path on each call, so no state is kept between calls.
 */
#include "app/composition/StartAtLogin.h"

#include "platform/linux/AutostartEntry.h"

#include <QCoreApplication>

namespace quillory {

bool StartAtLogin::isEnabled() {
    return AutostartEntry(QCoreApplication::applicationFilePath()).isEnabled();
}

// The entry's error is reduced to its description, the only part the callers get.
std::expected<void, QString> StartAtLogin::setEnabled(bool enabled) {
    if (auto changed = AutostartEntry(QCoreApplication::applicationFilePath()).setEnabled(enabled); !changed)
        return std::unexpected(changed.error().description);
    return {};
}

} // namespace quillory
