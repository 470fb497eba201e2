#pragma once

#include "core/models/Application.h"

#include <QString>
#include <atomic>
#include <functional>

namespace quillory {

class IconController;
class UserNotificationCenter;

// Tells the user that something happened to one application, with its icon when one is cached, or to several
// at once in one summary.
class NotificationController final {
public:
    NotificationController(IconController& iconController, UserNotificationCenter& notificationCenter);
    Q_DISABLE_COPY_MOVE(NotificationController)

    // The action on the notification of an applied file, and its button's title.
    static inline const QString undoAction = QStringLiteral("undo");
    static inline const QString undoTitle = QStringLiteral("Undo");

    // Any thread: the backup posts from the main thread, applying pending files from queue workers.
    // `undoable`: a file replaced the application's preferences (or its merge did), and the notification
    // carries an "Undo" that puts back what it replaced, while someone handles actions (the program, the
    // agent; a one-off command is gone before it could be pressed).
    void postNotification(const Application& application, const QString& body, bool undoable = false) const;
    // Who hears which application's notification had which action pressed, on the main thread.
    void
    setActionHandler(std::function<void(const QString& bundleIdentifier, const QString& action)> handler);
    // About several applications at once, under the program's own name; `topic` names what it is about, so a
    // later one on the same topic replaces it.
    void postSummary(const QString& topic, const QString& body) const;

private:
    UserNotificationCenter& m_notificationCenter;
    IconController& m_iconController;
    std::atomic<bool> m_handlesActions{false};
};

} // namespace quillory
