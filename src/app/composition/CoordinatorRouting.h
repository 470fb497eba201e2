#pragma once

#include "core/controllers/ApplicationControllerDelegate.h"
#include "core/controllers/MachineControllerDelegate.h"

#include <memory>

namespace quillory {

class CoordinatorRoutingViews;
class DependencyContainer;
class NotificationUndoController;
class UserDefaults;

// What the launch coordinator does with what the controllers report, the same for the program and the agent:
// a loaded catalogue reaches the sync engine, the backups and the list; a new list of other computers reaches
// the detail pane; a change between active and idle reaches the sync engine, renders the detail pane again
// and, with backupWhenIdle, backs up again what was backed up before; an applied file's notification offers
// "Undo", which puts back what it replaced and renders the detail pane again. Made the delegate of the
// application controller and the machine registry for its lifetime.
class CoordinatorRouting final : public ApplicationControllerDelegate, public MachineControllerDelegate {
public:
    CoordinatorRouting(DependencyContainer& root, UserDefaults& defaults, CoordinatorRoutingViews& views);
    ~CoordinatorRouting() override;
    Q_DISABLE_COPY_MOVE(CoordinatorRouting)

    DependencyContainer& root() const { return m_root; }

    void didLoadApplications(const QList<Application>& applications) override;
    void didUpdateOtherMachines(const QList<Machine>& machines) override;
    void didChangeState(Machine::State state) override;

private:
    DependencyContainer& m_root;
    UserDefaults& m_defaults;
    CoordinatorRoutingViews& m_views;
    std::unique_ptr<NotificationUndoController> m_notificationUndo;
};

} // namespace quillory
