#pragma once

#include "core/platform/UserNotificationCenter.h"

#include <QHash>
#include <memory>

class QObject;

namespace quillory {

// Desktop notifications through org.freedesktop.Notifications on the session bus. The bus is only ever called
// asynchronously, from the thread that created the centre (the main thread, whose event loop handles the
// replies); add() from other threads hands its notification over to that thread. Without a session bus or a
// notification server, notifications are dropped without a word.
class DBusNotificationCenter final : public UserNotificationCenter {
public:
    DBusNotificationCenter();
    ~DBusNotificationCenter() override;
    Q_DISABLE_COPY_MOVE(DBusNotificationCenter)

    void add(const UserNotification& notification) override;

private:
    // What the server knows of one identifier's notification. Touched on the home thread only.
    struct Entry {
        uint serverId = 0;     // the server's id of the last notification shown, 0 for none
        bool inFlight = false; // a Notify call is waiting for its reply
        std::optional<UserNotification> waiting;
    };

    void deliver(const UserNotification& notification);
    // Asks the server whether it reads markup in bodies, then sends.
    void notify(const UserNotification& notification, Entry& entry);
    void send(const UserNotification& notification, bool bodyMarkup);
    void finished(const QString& identifier, std::optional<uint> serverId);

    QHash<QString, Entry> m_entries;
    // Lives on the home thread: handed-over notifications and replies are delivered through it, and nothing
    // is delivered once it is gone.
    std::unique_ptr<QObject> m_context;
};

} // namespace quillory
