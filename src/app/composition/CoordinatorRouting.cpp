/*
 * Passes what the application and machine controllers report on to the sync engine, the backups
 * and the views. It owns only the undo controller and borrows the rest, so the root, the defaults
 * and the views must outlive it. Within each report the controllers are told before the views,
 * which are then drawn after the engine has had its turn.
 */
#include "app/composition/CoordinatorRouting.h"

#include "app/composition/CoordinatorRoutingViews.h"
#include "app/composition/DependencyContainer.h"
#include "core/controllers/ApplicationController.h"
#include "core/controllers/BackupController.h"
#include "core/controllers/MachineController.h"
#include "core/controllers/NotificationUndoController.h"
#include "core/controllers/QuietPeriodPusher.h"
#include "core/controllers/SyncController.h"
#include "core/models/Settings.h"

namespace quillory {

// The undo controller keeps a reference to the views in its callback. Registering as delegate
// comes last, when every member is ready for a report.
CoordinatorRouting::CoordinatorRouting(DependencyContainer& root, UserDefaults& defaults,
                                       CoordinatorRoutingViews& views)
    : m_root(root), m_defaults(defaults), m_views(views),
      m_notificationUndo(std::make_unique<NotificationUndoController>(
          NotificationUndoController::Dependencies{root.notificationController(), root.syncController(),
                                                   root.preferencesHistory(), root.preferencesRestorer(),
                                                   root.dispatch()},
          [&views] { views.renderDetailAgain(); })) {
    m_root.applicationController().setDelegate(this);
    m_root.machineController().setDelegate(this);
}

// The undo controller goes first, while the controllers it was given are still there. The root
// lives on after this object, so its controllers must not keep a pointer to it.
CoordinatorRouting::~CoordinatorRouting() {
    m_notificationUndo.reset();
    m_root.applicationController().setDelegate(nullptr);
    m_root.machineController().setDelegate(nullptr);
}

void CoordinatorRouting::didLoadApplications(const QList<Application>& applications) {
    m_root.syncController().setApplications(applications);
    // Null where the root built no pusher; the engine already has the new catalogue when the
    // refresh runs.
    if (QuietPeriodPusher* pusher = m_root.quietPeriodPusher())
        pusher->refresh();
    m_root.backupController().setApplications(applications);
    m_views.showApplications(applications);
}

void CoordinatorRouting::didUpdateOtherMachines(const QList<Machine>& machines) {
    m_views.showOtherMachines(machines);
}

void CoordinatorRouting::didChangeState(Machine::State state) {
    SyncController& engine = m_root.syncController();
    engine.applyPendingWhenIdle(state);
    m_views.renderDetailAgain();

    // On every change, whichever the new state is.
    const Settings settings(m_defaults);
    // The settings are looked up at each change, so a new destination or a switched-off backup
    // counts from the next one.
    const std::optional<QUrl> destination = settings.destination();
    if (!destination || !settings.backupWhenIdle())
        return;
    BackupController& backups = m_root.backupController();
    const QList<Application> backedUp = backups.applicationsWithBackup(
        engine.applications(), m_root.machineController().machine(), *destination);
    // A failure is ignored: the next change tries again.
    (void)backups.backup(backedUp, *destination);
}

} // namespace quillory
