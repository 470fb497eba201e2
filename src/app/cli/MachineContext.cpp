/*
 * Builds the icon store and the machine controller for one command. make creates the context
 * first, because the controller is given the icon store inside it, and then moves the finished
 * controller in. On failure it writes a line on err and returns null, so a context that is
 * returned has its controller.
 */
#include "app/cli/MachineContext.h"

namespace quillory {

MachineContext::MachineContext(CommandEnvironment& environment)
    : m_icons(environment.folders, environment.workspace, environment.dispatch) {}

std::unique_ptr<MachineContext> MachineContext::make(CommandEnvironment& environment,
                                                     const QString& command) {
    // The constructor is private, which std::make_unique could not call.
    std::unique_ptr<MachineContext> context(new MachineContext(environment));
    auto machines = MachineController::create({environment.host, context->m_icons, environment.workspace,
                                               environment.idleTimeSource, environment.defaults,
                                               environment.dispatch, false});
    // Any error other than resolveNameFailed gets the second message.
    if (!machines) {
        environment.err << "quillory " << command
                        << (machines.error() == MachineError::resolveNameFailed
                                ? ": this computer has no host name\n"
                                : ": this computer has no name to show\n");
        return nullptr;
    }
    context->m_machines = std::move(*machines);
    return context;
}

} // namespace quillory
