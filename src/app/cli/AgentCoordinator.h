#pragma once

#include "app/composition/CoordinatorRouting.h"
#include "app/composition/CoordinatorRoutingViews.h"
#include "core/controllers/BackupControllerDelegate.h"

namespace quillory {

class DependencyContainer;
class UserDefaults;

// The launch coordinator of an engine without a window: the routing the program uses, with nothing to show
// but the launcher badge, and a chosen destination only stored.
class AgentCoordinator final : public CoordinatorRoutingViews, public BackupControllerDelegate {
public:
    AgentCoordinator(DependencyContainer& root, UserDefaults& defaults);
    ~AgentCoordinator() override;
    Q_DISABLE_COPY_MOVE(AgentCoordinator)

    void showApplications(const QList<Application>& applications) override;
    void showOtherMachines(const QList<Machine>& machines) override;
    void renderDetailAgain() override;
    void didSelectDestination(BackupController& controller, const QUrl& url) override;

    bool hasLoadedApplications() const { return m_loaded; }

private:
    UserDefaults& m_defaults;
    CoordinatorRouting m_routing;
    bool m_loaded = false;
};

} // namespace quillory
