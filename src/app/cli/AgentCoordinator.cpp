#include "app/cli/AgentCoordinator.h"

#include "app/composition/DependencyContainer.h"
#include "core/controllers/BackupController.h"
#include "core/controllers/SyncController.h"
#include "core/models/Settings.h"
#include "core/platform/Log.h"

namespace quillory {

AgentCoordinator::AgentCoordinator(DependencyContainer& root, UserDefaults& defaults)
    : m_defaults(defaults), m_routing(root, defaults, *this) {
    root.backupController().setDelegate(this);
}

AgentCoordinator::~AgentCoordinator() {
    m_routing.root().backupController().setDelegate(nullptr);
}

void AgentCoordinator::showApplications(const QList<Application>&) {
    // Without a window nothing else would show the files already waiting.
    if (!std::exchange(m_loaded, true))
        m_routing.root().syncController().updateBadgeCounter();
}

void AgentCoordinator::showOtherMachines(const QList<Machine>&) {
    // Only the detail pane shows the other computers.
}

void AgentCoordinator::renderDetailAgain() {
    // No detail pane.
}

void AgentCoordinator::didSelectDestination(BackupController&, const QUrl& url) {
    // No window to show it in: the log says why the chosen folder was not kept.
    if (auto stored = Settings(m_defaults).setDestination(url); !stored)
        Log::write(Log::settings(), stored.error().description);
}

} // namespace quillory
