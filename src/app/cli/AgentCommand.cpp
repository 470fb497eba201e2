#include "app/cli/AgentCommand.h"

#include "app/cli/AgentCoordinator.h"
#include "app/cli/CommandEventLoop.h"
#include "app/cli/EngineContext.h"
#include "app/cli/TerminalText.h"
#include "core/controllers/ApplicationController.h"
#include "core/controllers/SyncController.h"

using namespace Qt::StringLiterals;

namespace quillory {

QString AgentCommand::name() const {
    return u"agent"_s;
}

QStringList AgentCommand::usage() const {
    return {u"quillory agent                run the sync engine without a window until SIGTERM or Ctrl-C;"_s,
            u"                              it follows the focused window of the X display ($DISPLAY), so"_s,
            u"                              without an X display nothing is ever pushed"_s};
}

int AgentCommand::execute(const QStringList& arguments, CommandEnvironment& environment) {
    if (!arguments.isEmpty()) {
        environment.err << "quillory agent: unknown argument " << arguments.first() << " (it takes none)\n";
        return 2;
    }
    if (!environment.eventLoop.listenForStop()) {
        environment.err << "quillory agent: cannot listen for SIGTERM or Ctrl-C\n";
        return 1;
    }
    const auto directories = ApplicationController::applicationDirectories(environment.folders);
    if (!directories) {
        environment.err << "quillory agent: the application folders could not be found\n";
        return 1;
    }
    const std::unique_ptr<EngineContext> context = EngineContext::make(environment, name(), EngineContext::Mode::agent);
    if (!context)
        return 1;
    DependencyContainer& root = context->root();
    AgentCoordinator coordinator(root, environment.defaults);
    MachineController& machines = root.machineController();
    (void)machines.refreshOtherMachines();
    root.applicationController().load(*directories);

    environment.err << "quillory agent: running as " << TerminalText::escaped(machines.machine().name())
                    << " (" << TerminalText::escaped(machines.machine().localizedName())
                    << ") with the Sync folder " << TerminalText::escaped(root.syncController().destination())
                    << '\n';
    environment.err.flush();
    environment.eventLoop.runUntilStopped();
    machines.turnOff();
    environment.err << "quillory agent: stopped; this computer is turned off in the destination\n";
    return 0;
}

} // namespace quillory
