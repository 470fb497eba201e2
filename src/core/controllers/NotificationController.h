#pragma once

#include "core/models/Application.h"
#include "core/models/AppliedReplace.h"

#include <QString>
#include <atomic>
#include <functional>
#include <optional>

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
    // `undo`: a file replaced the application's preferences (or its merge did), and the notification
    // carries an "Undo" that puts back what that apply replaced, while someone handles it (the program, the
    // agent; a one-off command is gone before it could be pressed).
    void postNotification(const Application& application, const QString& body,
                          const std::optional<AppliedReplace>& undo = std::nullopt) const;
    // Who hears that the Undo of an application's notification was pressed, with the apply it is about, on
    // the main thread; an empty handler hears nothing and no Undo is offered.
    void setUndoHandler(
        std::function<void(const QString& bundleIdentifier, const AppliedReplace& applied)> handler);
    // About several applications at once, under the program's own name; `topic` names what it is about, so a
    // later one on the same topic replaces it.
    void postSummary(const QString& topic, const QString& body) const;

private:
    UserNotificationCenter& m_notificationCenter;
    IconController& m_iconController;
    std::atomic<bool> m_handlesActions{false};
};

} // namespace quillory
