#include "app/cli/AgentCoordinator.h"

#include "app/composition/DependencyContainer.h"
#include "core/controllers/ApplicationController.h"
#include "core/controllers/BackupController.h"
#include "core/controllers/SyncController.h"
#include "core/models/Settings.h"
#include "core/platform/Log.h"

namespace quillory {

AgentCoordinator::AgentCoordinator(DependencyContainer& root, UserDefaults& defaults)
    : m_root(root), m_defaults(defaults) {
    m_root.applicationController().setDelegate(this);
    m_root.machineController().setDelegate(this);
    m_root.backupController().setDelegate(this);
}

AgentCoordinator::~AgentCoordinator() {
    m_root.applicationController().setDelegate(nullptr);
    m_root.machineController().setDelegate(nullptr);
    m_root.backupController().setDelegate(nullptr);
}

void AgentCoordinator::didLoadApplications(const QList<Application>& applications) {
    m_root.syncController().setApplications(applications);
    m_root.backupController().setApplications(applications);
    // Without a window nothing else would show the files already waiting.
    if (!std::exchange(m_loaded, true))
        m_root.syncController().updateBadgeCounter();
}

void AgentCoordinator::didChangeState(Machine::State state) {
    SyncController& engine = m_root.syncController();
    engine.applyPendingWhenIdle(state);
    const Settings settings(m_defaults);
    const std::optional<QUrl> destination = settings.destination();
    if (!destination || !settings.backupWhenIdle())
        return;
    const Machine& machine = m_root.machineController().machine();
    BackupController& backups = m_root.backupController();
    QList<Application> backedUp;
    for (const Application& application : engine.applications()) {
        if (backups.backupDate(application, machine, *destination))
            backedUp.append(application);
    }
    (void)backups.backup(backedUp, *destination);
}

void AgentCoordinator::didUpdateOtherMachines(const QList<Machine>&) {
    // Only the detail pane shows the other computers.
}

void AgentCoordinator::didSelectDestination(BackupController&, const QUrl& url) {
    // No window to show it in: the log says why the chosen folder was not kept.
    if (auto stored = Settings(m_defaults).setDestination(url); !stored)
        Log::write(stored.error().description);
}

} // namespace quillory
