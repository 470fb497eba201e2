/*
 * Builds the four controllers behind a backup in one step and owns them together. Each is handed
 * references to ones made before it, so the order of the steps in the factory is fixed. Only the
 * machine controller can fail to be created, and its error goes back to the caller unchanged.
 */
#include "app/composition/BackupControllers.h"

#include "core/controllers/BackupController.h"
#include "core/controllers/IconController.h"
#include "core/controllers/NotificationController.h"

namespace quillory {

std::expected<std::unique_ptr<BackupControllers>, MachineError>
BackupControllers::make(const PlatformServices& services, bool publishes) {
    // The constructor is private, which std::make_unique cannot reach. On an early return this
    // pointer destroys whatever has been built so far.
    std::unique_ptr<BackupControllers> controllers(new BackupControllers);
    controllers->m_iconController =
        std::make_unique<IconController>(services.folders, services.workspace, services.dispatch);
    controllers->m_notificationController = std::make_unique<NotificationController>(
        *controllers->m_iconController, services.userNotificationCenter);
    auto machines =
        MachineController::create({services.host, *controllers->m_iconController, services.workspace,
                                   services.idleTimeSource, services.defaults, services.dispatch, publishes});
    if (!machines)
        return std::unexpected(machines.error());
    controllers->m_machineController = std::move(*machines);
    controllers->m_backupController = std::make_unique<BackupController>(
        *controllers->m_machineController, *controllers->m_notificationController, services.directoryChooser);
    return controllers;
}

BackupControllers::~BackupControllers() = default;

} // namespace quillory
