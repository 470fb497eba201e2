#include "core/controllers/NotificationController.h"

#include "core/controllers/IconController.h"
#include "core/platform/ProgramBundle.h"
#include "core/platform/UserNotificationCenter.h"

#include <QFileInfo>
#include <QImageReader>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// The notification service would refuse a file it cannot read as an image; such a notification goes out
// without one.
bool isUsableImage(const QUrl& url) {
    if (!url.isLocalFile())
        return false;
    const QFileInfo info(url.toLocalFile());
    if (!info.isFile() || !info.isReadable())
        return false;
    QImageReader reader(info.filePath());
    return reader.canRead();
}

} // namespace

NotificationController::NotificationController(IconController& iconController,
                                               UserNotificationCenter& notificationCenter)
    : m_notificationCenter(notificationCenter), m_iconController(iconController) {}

void NotificationController::postNotification(const Application& application, const QString& body) const {
    const QString& identifier = application.propertyList().bundleIdentifier();

    UserNotification notification;
    notification.identifier = identifier;
    notification.subtitle = application.propertyList().bundleName();
    notification.body = body;
    if (const std::optional<QUrl> iconUrl = m_iconController.cachedIconURL(identifier);
        iconUrl && isUsableImage(*iconUrl))
        notification.attachment = UserNotification::Attachment{identifier + u"-image"_s, *iconUrl};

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
