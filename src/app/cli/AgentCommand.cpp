#include "app/cli/AgentCommand.h"

#include "app/cli/AgentCoordinator.h"
#include "app/cli/CommandEventLoop.h"
#include "app/cli/CommandParser.h"
#include "app/cli/EngineContext.h"
#include "app/cli/TerminalText.h"
#include "app/composition/LinuxServices.h"
#include "core/controllers/ApplicationController.h"
#include "core/controllers/SyncController.h"
#include "core/platform/EngineSession.h"
#include "core/platform/Log.h"

#include <QScopeGuard>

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
    CommandParser parser(
        name(), QString(),
        u"Runs the sync engine without a window until SIGTERM or Ctrl-C: it publishes this computer in the "
        u"destination, pushes the preferences of a synced application you leave when they changed, applies "
        u"what the other computers sent, and marks this computer as turned off when it stops. It follows the "
        u"focused window of the X display ($DISPLAY); without one it says so in its log and pushes nothing."
        u"\n\nOne engine runs per session: the agent refuses to start while the Quillory program or another "
        u"agent runs. The quillory-agent systemd user unit runs it where there is no desktop session."_s);
    if (const std::optional<int> status = parser.parse(arguments, environment))
        return *status;
    if (!environment.eventLoop.listenForStop()) {
        environment.err << "quillory agent: cannot listen for SIGTERM or Ctrl-C\n";
        return 1;
    }
    // Before anything is published: a second engine would push and apply everything twice.
    if (const auto claimed = environment.session.claim(SessionRole::agent); !claimed) {
        environment.err << "quillory agent: " << claimed.error().description << '\n';
        return 1;
    }
    const auto release = qScopeGuard([&environment] { environment.session.release(); });
    const auto directories = ApplicationController::applicationDirectories(environment.folders);
    if (!directories) {
        environment.err << "quillory agent: the application folders could not be found\n";
        return 1;
    }
    const std::unique_ptr<EngineContext> context =
        EngineContext::make(environment, name(), EngineContext::Mode::agent);
    if (!context)
        return 1;
    DependencyContainer& root = context->root();
    AgentCoordinator coordinator(root, environment.defaults);
    MachineController& machines = root.machineController();
    (void)machines.refreshOtherMachines();
    root.applicationController().load(*directories);

    if (environment.seesFrontmostApplication && !environment.seesFrontmostApplication())
        Log::write(Log::session(), LinuxServices::unseenFrontmostApplicationNotice());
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
