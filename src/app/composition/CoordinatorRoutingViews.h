#pragma once

#include "core/models/Application.h"
#include "core/models/Machine.h"

#include <QList>

namespace quillory {

// What a front end shows of what the controllers report: the window's panes in the program, nothing (or the
// badge) in the agent.
class CoordinatorRoutingViews {
public:
    virtual ~CoordinatorRoutingViews() = default;
    virtual void showApplications(const QList<Application>& applications) = 0;
    virtual void showOtherMachines(const QList<Machine>& machines) = 0;
    // This computer turned idle or active: the detail pane shows its application again.
    virtual void renderDetailAgain() = 0;
};

} // namespace quillory
