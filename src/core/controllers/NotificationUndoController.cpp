#include "core/controllers/NotificationUndoController.h"

#include "core/controllers/NotificationController.h"
#include "core/controllers/PreferencesRestorer.h"
#include "core/controllers/RestoreSource.h"
#include "core/controllers/SyncController.h"
#include "core/platform/Dispatch.h"
#include "core/platform/Log.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quillory {

QString NotificationUndoController::undoneNotice(const QString& bundleName) {
    return u"Undid the last replace of "_s + bundleName;
}

NotificationUndoController::NotificationUndoController(const Dependencies& dependencies,
                                                       std::function<void()> undone)
    : m_notificationController(dependencies.notificationController),
      m_syncController(dependencies.syncController), m_history(dependencies.history),
      m_restorer(dependencies.restorer), m_dispatch(dependencies.dispatch), m_undone(std::move(undone)),
      m_lifetime(std::make_shared<NotificationUndoController*>(this)) {
    m_notificationController.setActionHandler(
        [weak = std::weak_ptr(m_lifetime)](const QString& identifier, const QString& action) {
            const auto self = weak.lock();
            if (self && action == NotificationController::undoAction)
                (*self)->undo(identifier);
        });
}

NotificationUndoController::~NotificationUndoController() {
    m_notificationController.setActionHandler({});
}

void NotificationUndoController::undo(const QString& bundleIdentifier) {
    const QList<Application>& applications = m_syncController.applications();
    const auto found = std::ranges::find_if(applications, [&](const Application& application) {
        return !bundleIdentifier.isEmpty() &&
               application.propertyList().bundleIdentifier() == bundleIdentifier;
    });
    if (found == applications.end()) {
        Log::write(Log::sync(), u"Nothing to undo for "_s + bundleIdentifier + u": not in the catalogue"_s);
        return;
    }
    const Application application = *found;
    const QString bundleName = application.propertyList().bundleName();
    const auto local = PreferencesRestorer::localContent(application);
    const auto source =
        local ? RestoreSource::undo(m_history, application, *local)
              : std::expected<RestoreSource, QString>(std::unexpected(local.error().description));
    if (!source) {
        Log::write(Log::sync(), u"Could not undo for "_s + bundleName + u": "_s + source.error());
        m_notificationController.postNotification(application, u"Nothing was undone: "_s + source.error());
        return;
    }
    m_restorer.restore(application, source->content, source->reason,
                       [&dispatch = m_dispatch, weak = std::weak_ptr(m_lifetime), application,
                        bundleName](const PreferencesRestorer::Result& result) {
                           dispatch.mainQueue().async([weak, application, bundleName, result] {
                               const auto self = weak.lock();
                               if (!self)
                                   return;
                               NotificationUndoController& controller = **self;
                               if (result) {
                                   Log::write(Log::sync(), undoneNotice(bundleName));
                                   controller.m_notificationController.postNotification(
                                       application, undoneNotice(bundleName));
                               } else {
                                   Log::write(Log::sync(), u"Could not undo for "_s + bundleName + u": "_s +
                                                               result.error().description);
                                   controller.m_notificationController.postNotification(
                                       application, u"Nothing was undone: "_s + result.error().description);
                               }
                               if (controller.m_undone)
                                   controller.m_undone();
                           });
                       });
}

} // namespace quillory
