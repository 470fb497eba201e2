#include "core/controllers/NotificationController.h"

#include "core/controllers/IconController.h"
#include "core/platform/ProgramBundle.h"
#include "core/platform/UserNotificationCenter.h"

using namespace Qt::StringLiterals;

namespace quillory {

NotificationController::NotificationController(IconController& iconController,
                                               UserNotificationCenter& notificationCenter)
    : m_notificationCenter(notificationCenter), m_iconController(iconController) {}

void NotificationController::setUndoHandler(
    std::function<void(const QString& bundleIdentifier, const AppliedReplace& applied)> handler) {
    m_handlesActions = bool(handler);
    if (!handler) {
        m_notificationCenter.setActionHandler({});
        return;
    }
    // An application's notifications carry its bundle identifier, a summary's the program's topic; only an
    // Undo this controller attached its apply to is heard.
    m_notificationCenter.setActionHandler(
        [handler = std::move(handler)](const QString& identifier, const UserNotification::Action& action) {
            if (action.identifier == undoAction &&
                action.context.metaType() == QMetaType::fromType<AppliedReplace>())
                handler(identifier, action.context.value<AppliedReplace>());
        });
}

void NotificationController::postNotification(const Application& application, const QString& body,
                                              const std::optional<AppliedReplace>& undo) const {
    const QString& identifier = application.propertyList().bundleIdentifier();

    UserNotification notification;
    notification.identifier = identifier;
    notification.subtitle = application.propertyList().bundleName();
    notification.body = body;
    // The notification service would refuse a file it cannot read as an image; such a notification goes out
    // without one. The icon controller reads the cache file without waiting for whatever stands there.
    if (const std::optional<QUrl> iconUrl = m_iconController.cachedIconURL(identifier);
        iconUrl && m_iconController.cachedIcon(identifier))
        notification.attachment = UserNotification::Attachment{identifier + u"-image"_s, *iconUrl};

    if (undo && m_handlesActions)
        notification.actions.append({undoAction, undoTitle, QVariant::fromValue(*undo)});
    m_notificationCenter.add(notification);
}

void NotificationController::postSummary(const QString& topic, const QString& body) const {
    UserNotification notification;
    notification.identifier = ProgramBundle::identifier() + u'.' + topic;
    notification.subtitle = ProgramBundle::name();
    notification.body = body;
    m_notificationCenter.add(notification);
}

} // namespace quillory
