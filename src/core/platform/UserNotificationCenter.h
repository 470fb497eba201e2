#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <optional>

namespace quillory {

// One notification about one application. It has no title: the application's name is the subtitle.
struct UserNotification {
    // An image file shown with the notification.
    struct Attachment {
        QString identifier;
        QUrl url;
        friend bool operator==(const Attachment&, const Attachment&) = default;
    };

    // A button on the notification: what the program hears when it is pressed, and its title.
    struct Action {
        QString identifier;
        QString title;
        // What the poster attached to this one button, handed back when it is pressed; never sent anywhere.
        QVariant context = {};
        friend bool operator==(const Action&, const Action&) = default;
    };

    // A later notification with the same identifier replaces the earlier one, and its actions.
    QString identifier;
    QString subtitle;
    QString body;
    std::optional<Attachment> attachment;
    QList<Action> actions = {};

    friend bool operator==(const UserNotification&, const UserNotification&) = default;
};

// The desktop's notification service. Delivery is immediate, without sound or badge; whether the user sees it
// is up to the desktop's settings.
class UserNotificationCenter {
public:
    // The notification's identifier and the pressed action, with its context, on the main thread.
    using ActionHandler =
        std::function<void(const QString& notification, const UserNotification::Action& action)>;

    virtual ~UserNotificationCenter() = default;
    // Any thread; returns at once. Failures are dropped: a notification is never worth an error.
    virtual void add(const UserNotification& notification) = 0;
    // Who hears of a pressed action from now on; an empty handler hears nothing. Main thread. A centre that
    // shows no actions never calls it.
    virtual void setActionHandler(ActionHandler handler) { (void)handler; }
};

} // namespace quillory
