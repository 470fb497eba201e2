#pragma once

#include "core/models/Application.h"

#include <QString>

namespace quillory {

class IconController;
class UserNotificationCenter;

// Tells the user that something happened to one application, with its icon when one is cached, or to several
// at once in one summary.
class NotificationController final {
public:
    NotificationController(IconController& iconController, UserNotificationCenter& notificationCenter);
    Q_DISABLE_COPY_MOVE(NotificationController)

    // Any thread: the backup posts from the main thread, applying pending files from queue workers.
    void postNotification(const Application& application, const QString& body) const;
    // About several applications at once, under the program's own name; `topic` names what it is about, so a
    // later one on the same topic replaces it.
    void postSummary(const QString& topic, const QString& body) const;

private:
    UserNotificationCenter& m_notificationCenter;
    IconController& m_iconController;
};

} // namespace quillory
