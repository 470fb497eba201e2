/*
 * Collects notifications in arrival order behind a mutex, so worker threads can add while a test
 * reads.
 */
#pragma once

#include "core/platform/UserNotificationCenter.h"

#include <QList>
#include <mutex>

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
        // The copy is made under the lock, so callers can iterate it while others add.
        return m_notifications;
    }

private:
    mutable std::mutex m_mutex;
    QList<UserNotification> m_notifications;
};

} // namespace quillory::test
