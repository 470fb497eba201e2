/*
 * Turns a pressed Undo into a restore of the history version that one apply kept. The constructor
 * registers a handler that leads to undo(), which checks the catalogue, the history and the
 * present file in that order and hands over to the restorer only when all of them allow it. The
 * restorer's answer then moves to the main queue, where one sentence is chosen, logged and posted.
 * Both callbacks reach the controller through a weak pointer to m_lifetime, which tells whether it
 * still exists but does not keep it alive.
 */
#include "core/controllers/NotificationUndoController.h"

#include "core/controllers/NotificationController.h"
#include "core/controllers/PreferencesHistory.h"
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

QString NotificationUndoController::putBackNotice(const QString& bundleName) {
    return u"Put back "_s + bundleName + u" as it was before that sync"_s;
}

QString NotificationUndoController::putBackOverChangesNotice(const QString& bundleName) {
    return putBackNotice(bundleName) + u"; the changes since are in History"_s;
}

// The reason follows a colon, so it has to be a phrase that reads on from there, as noLongerKept
// does.
QString NotificationUndoController::nothingUndoneNotice(const QString& reason) {
    return u"Nothing was undone: "_s + reason;
}

NotificationUndoController::NotificationUndoController(const Dependencies& dependencies,
                                                       std::function<void()> undone)
    : m_notificationController(dependencies.notificationController),
      m_syncController(dependencies.syncController), m_history(dependencies.history),
      m_restorer(dependencies.restorer), m_dispatch(dependencies.dispatch), m_undone(std::move(undone)),
      m_lifetime(std::make_shared<NotificationUndoController*>(this)) {
    // Registering also makes the notification controller attach Undo to the notifications it posts
    // from then on. It has one handler slot, so a second controller on the same one would displace
    // this handler.
    m_notificationController.setUndoHandler(
        [weak = std::weak_ptr(m_lifetime)](const QString& identifier, const AppliedReplace& applied) {
            if (const auto self = weak.lock())
                (*self)->undo(identifier, applied);
        });
}

NotificationUndoController::~NotificationUndoController() {
    // Empties the slot and stops new notifications from offering Undo; one already on screen then
    // has nobody to hear it.
    m_notificationController.setUndoHandler({});
}

void NotificationUndoController::undo(const QString& bundleIdentifier, const AppliedReplace& applied) {
    const QList<Application>& applications = m_syncController.applications();
    const auto found = std::ranges::find_if(applications, [&](const Application& application) {
        return !bundleIdentifier.isEmpty() &&
               application.propertyList().bundleIdentifier() == bundleIdentifier;
    });
    // Without an Application there is nothing to post a notification about, so this case is only
    // logged.
    if (found == applications.end()) {
        Log::write(Log::sync(), u"Nothing to undo for "_s + bundleIdentifier + u": not in the catalogue"_s);
        return;
    }
    // A copy, because the restore's answer arrives after this call has returned and still needs
    // the application.
    const Application application = *found;
    const QString bundleName = application.propertyList().bundleName();
    // Captures locals by reference, so it may only be called before undo() returns. A refusal made
    // through it does not run m_undone.
    const auto refuse = [this, &application, &bundleName](const QString& reason) {
        Log::write(Log::sync(), u"Could not undo for "_s + bundleName + u": "_s + reason);
        m_notificationController.postNotification(application, nothingUndoneNotice(reason));
    };

    // Only that version: any other would undo something else than that apply.
    const auto versions = m_history.versions(PreferencesHistory::identifierFor(application));
    if (!versions)
        return refuse(versions.error().description);
    // Both name and hash must match: a version under the same name with another hash counts as no
    // longer kept.
    const auto kept = std::ranges::find_if(*versions, [&](const HistoryVersion& version) {
        return version.name == applied.kept.name && version.hash == applied.kept.hash;
    });
    if (kept == versions->end())
        return refuse(noLongerKept);
    // The newest version is what the last replace kept.
    const bool keptByTheLastReplace = kept == versions->begin();
    // Read before the restorer is involved, so a version that cannot be read is refused while the
    // application's file is still untouched.
    auto source = RestoreSource::version(m_history, application, *kept);
    if (!source)
        return refuse(source.error());
    // Two levels: an error means the file could not be read and is refused, while an empty value
    // inside a success has no content to compare and goes on to the restore.
    const auto local = PreferencesRestorer::localContent(application);
    if (!local)
        return refuse(local.error().description);
    // Nothing to put back, and nothing to quit a running application for.
    if (*local && PreferencesHistory::hashOf(**local) == applied.kept.hash)
        return refuse(bundleName + u" is already as it was before that sync"_s);

    m_restorer.restore(
        application, std::move(source->content), u"undo"_s,
        [&dispatch = m_dispatch, weak = std::weak_ptr(m_lifetime), application, bundleName, applied,
         keptByTheLastReplace](const PreferencesRestorer::Result& result) {
            // The weak pointer is locked inside the main queue's task, not here, so a controller
            // destroyed while the task waits is noticed.
            dispatch.mainQueue().async([weak, application, bundleName, applied, keptByTheLastReplace,
                                        result] {
                const auto self = weak.lock();
                if (!self)
                    return;
                NotificationUndoController& controller = **self;
                // An empty string stands for success; the branches below read result->kept only in
                // that case.
                const QString refused = !result            ? result.error().description
                                        : !result->written ? u"only keys excluded on this computer differ"_s
                                                           : QString();
                // Say the apply wrote hash W. If the restore kept a file with hash X, the changes
                // are mentioned; if it kept W and the version was the newest, the last replace was
                // undone. If it kept W but the version was older, or kept nothing, the plain
                // notice is used. The newest check was made before the restore, which may itself
                // add a version.
                QString said;
                if (!refused.isEmpty())
                    said = nothingUndoneNotice(refused);
                // What the restore replaced tells whether the file changed since that apply; checked
                // there, after a running application quit, as it may write its file on the way out.
                else if (result->kept && result->kept->hash != applied.writtenHash)
                    said = putBackOverChangesNotice(bundleName);
                else if (result->kept && keptByTheLastReplace)
                    said = undoneNotice(bundleName);
                else
                    said = putBackNotice(bundleName);
                Log::write(Log::sync(), refused.isEmpty()
                                            ? said
                                            : u"Could not undo for "_s + bundleName + u": "_s + refused);
                controller.m_notificationController.postNotification(application, said);
                // Runs after a failed restore too, but not after the refusals made before the
                // restorer was called.
                if (controller.m_undone)
                    controller.m_undone();
            });
        });
}

} // namespace quillory
