#pragma once

#include "core/models/Machine.h"

#include <QList>

namespace quillory {

class MachineControllerDelegate {
public:
    virtual ~MachineControllerDelegate() = default;
    // This computer went from active to idle or back.
    virtual void didChangeState(Machine::State state) = 0;
    // After every completed refresh, with the new list of other computers.
    virtual void didUpdateOtherMachines(const QList<Machine>& machines) = 0;
};

} // namespace quillory
