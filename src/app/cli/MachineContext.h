#pragma once

#include "app/cli/CommandEnvironment.h"
#include "core/controllers/IconController.h"
#include "core/controllers/MachineController.h"

#include <memory>

namespace quillory {

// This computer's registry for one command: the icon store it needs and the controller. Nothing is
// published and the state timer is never scheduled, so the record is left alone.
class MachineContext final {
public:
    // Nothing when the host has no name (reported on err).
    static std::unique_ptr<MachineContext> make(CommandEnvironment& environment, const QString& command);
    Q_DISABLE_COPY_MOVE(MachineContext)

    IconController& icons() { return m_icons; }
    MachineController& machines() { return *m_machines; }

private:
    explicit MachineContext(CommandEnvironment& environment);

    IconController m_icons;
    std::unique_ptr<MachineController> m_machines;
};

} // namespace quillory
