#pragma once

#include "app/composition/PlatformServices.h"
#include "core/controllers/MachineController.h"

#include <expected>
#include <memory>

namespace quillory {

class BackupController;
class IconController;
class NotificationController;

// What backing up needs, built in this order: icons, notifications, this computer's record, the backups. The
// composition root holds one; the welcome flow, before there is a destination to build the root for, holds
// its own, with a record that is never published.
class BackupControllers final {
public:
    // `publishes`: whether the record is kept current by the state timer once published.
    static std::expected<std::unique_ptr<BackupControllers>, MachineError>
    make(const PlatformServices& services, bool publishes);
    ~BackupControllers();
    Q_DISABLE_COPY_MOVE(BackupControllers)

    IconController& iconController() const { return *m_iconController; }
    NotificationController& notificationController() const { return *m_notificationController; }
    MachineController& machineController() const { return *m_machineController; }
    BackupController& backupController() const { return *m_backupController; }

private:
    BackupControllers() = default;

    // Declared in building order; destroyed in reverse, so nothing outlives what it was handed.
    std::unique_ptr<IconController> m_iconController;
    std::unique_ptr<NotificationController> m_notificationController;
    std::unique_ptr<MachineController> m_machineController;
    std::unique_ptr<BackupController> m_backupController;
};

} // namespace quillory
