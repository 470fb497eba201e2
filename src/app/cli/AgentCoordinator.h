#pragma once

#include "core/controllers/ApplicationControllerDelegate.h"
#include "core/controllers/BackupControllerDelegate.h"
#include "core/controllers/MachineControllerDelegate.h"

namespace quillory {

class DependencyContainer;
class UserDefaults;

// Routes what the controllers report, as the program's launch coordinator does, for an engine without a
// window: a loaded catalogue reaches the sync engine and the backups; a change between active and idle
// reaches the sync engine and may back up again.
class AgentCoordinator final : public ApplicationControllerDelegate,
                               public MachineControllerDelegate,
                               public BackupControllerDelegate {
public:
    AgentCoordinator(DependencyContainer& root, UserDefaults& defaults);
    ~AgentCoordinator() override;
    Q_DISABLE_COPY_MOVE(AgentCoordinator)

    void didLoadApplications(const QList<Application>& applications) override;
    void didChangeState(Machine::State state) override;
    void didUpdateOtherMachines(const QList<Machine>& machines) override;
    void didSelectDestination(BackupController& controller, const QUrl& url) override;

    bool hasLoadedApplications() const { return m_loaded; }

private:
    DependencyContainer& m_root;
    UserDefaults& m_defaults;
    bool m_loaded = false;
};

} // namespace quillory
