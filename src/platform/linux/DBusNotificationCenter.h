#pragma once

#include "core/platform/UserNotificationCenter.h"

#include <QHash>
#include <QStringList>
#include <memory>

class QObject;

namespace quillory {

// Desktop notifications through org.freedesktop.Notifications on the session bus. The bus is only ever called
// asynchronously, from the thread that created the centre (the main thread, whose event loop handles the
// replies); add() from other threads hands its notification over to that thread. Without a session bus or a
// notification server, notifications are dropped without a word. A pressed action (the server's
// ActionInvoked signal) reaches the handler only for a notification this centre shows now, with that action,
// and only from the server itself; it hands back the context of that notification's button.
class DBusNotificationCenter final : public UserNotificationCenter {
public:
    DBusNotificationCenter();
    ~DBusNotificationCenter() override;
    Q_DISABLE_COPY_MOVE(DBusNotificationCenter)

    void add(const UserNotification& notification) override;
    void setActionHandler(ActionHandler handler) override;

private:
    // What the server knows of one identifier's notification. Touched on the home thread only.
    struct Entry {
        uint serverId = 0;     // the server's id of the last notification shown, 0 for none
        bool inFlight = false; // a Notify call is waiting for its reply
        std::optional<UserNotification> waiting;
        // The actions of the notification the server shows under serverId, with their contexts: a press
        // hands back the context of the button pressed, not of a later notification's.
        QList<UserNotification::Action> actions;
        // Those of the one whose Notify waits for its reply.
        QList<UserNotification::Action> sentActions;
    };
    class ActionListener;

    void deliver(const UserNotification& notification);
    // Asks the server whether it reads markup in bodies, then sends.
    void notify(const UserNotification& notification, Entry& entry);
    void send(const UserNotification& notification, bool bodyMarkup);
    void finished(const QString& identifier, std::optional<uint> serverId);
    void actionInvoked(uint serverId, const QString& action);

    QHash<QString, Entry> m_entries;
    // Lives on the home thread: handed-over notifications and replies are delivered through it, and nothing
    // is delivered once it is gone.
    std::unique_ptr<QObject> m_context;
    ActionHandler m_actionHandler;
    // Listens to the server's signal while a handler is set.
    std::unique_ptr<ActionListener> m_listener;
};

} // namespace quillory
