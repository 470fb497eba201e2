#pragma once

#include "core/platform/UserNotificationCenter.h"

#include <QList>
#include <algorithm>
#include <mutex>
#include <optional>

namespace quillory::test {

// Keeps every notification it is given, from any thread.
class RecordingNotificationCenter final : public UserNotificationCenter {
public:
    void add(const UserNotification& notification) override {
        const std::lock_guard lock(m_mutex);
        m_notifications.append(notification);
    }
    QList<UserNotification> notifications() const {
        const std::lock_guard lock(m_mutex);
        return m_notifications;
    }
    void setActionHandler(ActionHandler handler) override { m_handler = std::move(handler); }
    // The user presses an action of the notification shown under that identifier; false when the last one
    // shown there has no such action (or none was shown), as a desktop would offer nothing to press.
    bool press(const QString& identifier, const QString& action) {
        std::optional<UserNotification> shown;
        {
            const std::lock_guard lock(m_mutex);
            for (const UserNotification& each : std::as_const(m_notifications))
                if (each.identifier == identifier)
                    shown = each;
        }
        return shown && press(*shown, action);
    }
    // The action of that notification, also one shown earlier, as long as the handler hears it.
    bool press(const UserNotification& shown, const QString& action) {
        const auto found = std::ranges::find(shown.actions, action, &UserNotification::Action::identifier);
        if (found == shown.actions.cend())
            return false;
        if (m_handler)
            m_handler(shown.identifier, *found);
        return true;
    }
    // The last notification shown under that identifier.
    std::optional<UserNotification> lastOf(const QString& identifier) const {
        const std::lock_guard lock(m_mutex);
        for (auto each = m_notifications.crbegin(); each != m_notifications.crend(); ++each)
            if (each->identifier == identifier)
                return *each;
        return std::nullopt;
    }

private:
    mutable std::mutex m_mutex;
    QList<UserNotification> m_notifications;
    ActionHandler m_handler;
};

} // namespace quillory::test
