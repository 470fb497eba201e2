#include "platform/linux/DBusNotificationCenter.h"

#include "platform/linux/DesktopIdentity.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QThread>
#include <QVariantMap>
#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

const QString service = u"org.freedesktop.Notifications"_s;
const QString objectPath = u"/org/freedesktop/Notifications"_s;
const QString interface = u"org.freedesktop.Notifications"_s;

} // namespace

// QtDBus delivers a signal to a slot named as a string only.
class DBusNotificationCenter::ActionListener final : public QObject {
    Q_OBJECT

public:
    explicit ActionListener(DBusNotificationCenter& center) : m_center(center) {
        // Only from the name's owner: another client on the bus cannot press an action.
        m_connected = QDBusConnection::sessionBus().connect(
            service, objectPath, interface, u"ActionInvoked"_s, this, SLOT(invoked(uint, QString)));
    }
    ~ActionListener() override {
        if (m_connected)
            QDBusConnection::sessionBus().disconnect(service, objectPath, interface, u"ActionInvoked"_s, this,
                                                     SLOT(invoked(uint, QString)));
    }
    Q_DISABLE_COPY_MOVE(ActionListener)

public Q_SLOTS:
    void invoked(uint serverId, const QString& action) { m_center.actionInvoked(serverId, action); }

private:
    DBusNotificationCenter& m_center;
    bool m_connected = false;
};

// The desktop shows a notification whether or not Quillory is the active application, always the same way
// (a banner or a bubble), so there is no "present while in front" decision to make here.

DBusNotificationCenter::DBusNotificationCenter() : m_context(std::make_unique<QObject>()) {}

DBusNotificationCenter::~DBusNotificationCenter() = default;

void DBusNotificationCenter::setActionHandler(ActionHandler handler) {
    m_actionHandler = std::move(handler);
    if (!m_actionHandler)
        m_listener.reset();
    else if (!m_listener && QDBusConnection::sessionBus().isConnected())
        m_listener = std::make_unique<ActionListener>(*this);
}

void DBusNotificationCenter::actionInvoked(uint serverId, const QString& action) {
    if (serverId == 0 || !m_actionHandler)
        return;
    for (auto entry = m_entries.cbegin(); entry != m_entries.cend(); ++entry) {
        if (entry->serverId != serverId)
            continue;
        // A replaced notification's actions are gone with it.
        const auto pressed = std::ranges::find(entry->actions, action, &UserNotification::Action::identifier);
        if (pressed == entry->actions.cend())
            continue;
        // Copies: the handler may post notifications, which changes the entries.
        const ActionHandler handler = m_actionHandler;
        const QString identifier = entry.key();
        const UserNotification::Action chosen = *pressed;
        handler(identifier, chosen);
        return;
    }
}

void DBusNotificationCenter::add(const UserNotification& notification) {
    if (QThread::currentThread() == m_context->thread()) {
        deliver(notification);
        return;
    }
    // Worker threads may have no event loop to receive a reply in; the home thread has one.
    QMetaObject::invokeMethod(
        m_context.get(), [this, notification] { deliver(notification); }, Qt::QueuedConnection);
}

void DBusNotificationCenter::deliver(const UserNotification& notification) {
    Entry& entry = m_entries[notification.identifier];
    // Until the server has told us the id of the previous one, a new notification could not replace it and
    // both would stay on screen; it waits, and a newer one takes its place.
    if (entry.inFlight) {
        entry.waiting = notification;
        return;
    }
    notify(notification, entry);
}

void DBusNotificationCenter::notify(const UserNotification& notification, Entry& entry) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;

    // Asked before every notification: the server that answers may change while the program runs.
    entry.inFlight = true;
    const QDBusMessage question =
        QDBusMessage::createMethodCall(service, objectPath, interface, u"GetCapabilities"_s);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(question), m_context.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, m_context.get(),
                     [this, watcher, notification] {
                         watcher->deleteLater();
                         const QDBusPendingReply<QStringList> reply = *watcher;
                         // A server that cannot say is taken to read markup: an escape shown is better
                         // than a name read as markup.
                         const bool bodyMarkup = !reply.isValid() || reply.value().contains(u"body-markup"_s);
                         send(notification, bodyMarkup);
                     });
}

void DBusNotificationCenter::send(const UserNotification& notification, bool bodyMarkup) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const auto found = m_entries.find(notification.identifier);
    if (found == m_entries.end())
        return;

    // The desktop file's name without ".desktop", as notification servers expect it.
    QVariantMap hints{{u"desktop-entry"_s, DesktopIdentity::applicationId()}};
    if (notification.attachment)
        hints.insert(u"image-path"_s, notification.attachment->url.toString(QUrl::FullyEncoded));

    // The body carries bundle names, which must not be read as markup (a link, an image from anywhere) by a
    // server that reads it; a server without markup shows the body as it is. The summary is plain text to
    // every server and goes as it is.
    const QString body = bodyMarkup ? notification.body.toHtmlEscaped() : notification.body;
    // Identifier and title, in pairs.
    QStringList actions;
    for (const UserNotification::Action& action : notification.actions)
        actions << action.identifier << action.title;
    found->sentActions = notification.actions;
    QDBusMessage message = QDBusMessage::createMethodCall(service, objectPath, interface, u"Notify"_s);
    message << u"Quillory"_s << found->serverId << QString() << notification.subtitle << body << actions
            << hints << qint32(-1);

    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), m_context.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, m_context.get(),
                     [this, watcher, identifier = notification.identifier] {
                         watcher->deleteLater();
                         const QDBusPendingReply<uint> reply = *watcher;
                         finished(identifier, reply.isValid() ? std::optional(reply.value()) : std::nullopt);
                     });
}

void DBusNotificationCenter::finished(const QString& identifier, std::optional<uint> serverId) {
    const auto found = m_entries.find(identifier);
    if (found == m_entries.end())
        return;
    Entry& entry = *found;
    entry.inFlight = false;
    // After a failure the old id may belong to a server that is gone; start afresh.
    entry.serverId = serverId.value_or(0);
    entry.actions = serverId ? entry.sentActions : QList<UserNotification::Action>();
    if (entry.waiting) {
        const UserNotification next = *std::exchange(entry.waiting, std::nullopt);
        notify(next, entry);
    }
}

} // namespace quillory

#include "DBusNotificationCenter.moc"
