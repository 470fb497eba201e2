#pragma once

#include <QString>
#include <QUrl>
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

    // A later notification with the same identifier replaces the earlier one.
    QString identifier;
    QString subtitle;
    QString body;
    std::optional<Attachment> attachment;

    friend bool operator==(const UserNotification&, const UserNotification&) = default;
};

// The desktop's notification service. Delivery is immediate, without sound or badge; whether the user sees it
// is up to the desktop's settings.
class UserNotificationCenter {
public:
    virtual ~UserNotificationCenter() = default;
    // Any thread; returns at once. Failures are dropped: a notification is never worth an error.
    virtual void add(const UserNotification& notification) = 0;
};

} // namespace quillory
