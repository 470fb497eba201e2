/*
 * Keeps one sync engine alive until a stop signal arrives. execute() arms the stop listener,
 * claims the session, then builds an engine context with a coordinator on top and blocks in the
 * event loop. When the settings name another destination, the observer takes down that pair and
 * builds a new one. Both lambdas share the locals context and coordinator by reference, and an
 * empty context means that no engine runs.
 */
#include "app/cli/AgentCommand.h"

#include "app/cli/AgentCoordinator.h"
#include "app/cli/CommandEventLoop.h"
#include "app/cli/CommandParser.h"
#include "app/cli/EngineContext.h"
#include "app/cli/TerminalText.h"
#include "app/composition/LinuxServices.h"
#include "core/controllers/ApplicationController.h"
#include "core/controllers/SyncController.h"
#include "core/models/Settings.h"
#include "core/platform/EngineSession.h"
#include "core/platform/Log.h"

#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace quillory {

QString AgentCommand::name() const {
    return u"agent"_s;
}

QStringList AgentCommand::usage() const {
    return {
        u"quillory agent                run the sync engine without a window until SIGTERM or Ctrl-C;"_s,
        u"                              it follows the focused window of the X display ($DISPLAY); in a"_s,
        u"                              Wayland session or without a display it pushes a change once the"_s,
        u"                              application's preferences have been quiet for a few seconds"_s};
}

// Returns 1 when the start fails and 0 after a stop, even if no engine was running by then.
int AgentCommand::execute(const QStringList& arguments, CommandEnvironment& environment) {
    CommandParser parser(
        name(), QString(),
        u"Runs the sync engine without a window until SIGTERM or Ctrl-C: it publishes this computer in the "
        u"destination, pushes the preferences of a synced application you leave when they changed, applies "
        u"what the other computers sent, and marks this computer as turned off when it stops. It follows the "
        u"focused window of the X display ($DISPLAY). In a Wayland session or without a display, which do "
        u"not "
        u"say which window is in front, it says so in its log and pushes a synced application's preferences "
        u"once they have been left unchanged for a few seconds after a change; waiting files of applications "
        u"that are not running are applied every five seconds, the others when you are idle."
        u"\n\nOne engine runs per session: the agent refuses to start while the Quillory program or another "
        u"agent runs. The quillory-agent systemd user unit runs it where there is no desktop session."_s);
    if (const std::optional<int> status = parser.parse(arguments, environment))
        return *status;
    // Comes before the claim and the engine, because an unhandled SIGTERM would end the process at
    // once, without the turnOff() at the end.
    if (!environment.eventLoop.listenForStop()) {
        environment.err << "quillory agent: cannot listen for SIGTERM or Ctrl-C\n";
        return 1;
    }
    // Before anything is published: a second engine would push and apply everything twice.
    if (const auto claimed = environment.session.claim(SessionRole::agent); !claimed) {
        environment.err << "quillory agent: " << claimed.error().description() << '\n';
        return 1;
    }
    // Declared before context and coordinator, so it is destroyed after them: the session stays
    // claimed until the engine is gone, on every return from here on.
    const auto release = qScopeGuard([&environment] { environment.session.release(); });
    const auto directories = ApplicationController::applicationDirectories(environment.folders);
    if (!directories) {
        environment.err << "quillory agent: the application folders could not be found\n";
        return 1;
    }
    // A failure here ends the command; in the observer below it only leaves the agent without an
    // engine.
    std::unique_ptr<EngineContext> context =
        EngineContext::make(environment, name(), EngineContext::Mode::agent);
    if (!context)
        return 1;
    // The coordinator's destructor reaches into the context's root, so it has to go first;
    // declaring it second ensures that on return.
    auto coordinator = std::make_unique<AgentCoordinator>(context->root(), environment.defaults);
    // Looks context up at each call, so it serves the first engine and its successors. Call it
    // only with both context and coordinator set. The result of the refresh is dropped: failing to
    // read the other computers does not stop the engine.
    const auto start = [&] {
        DependencyContainer& root = context->root();
        (void)root.machineController().refreshOtherMachines();
        root.applicationController().load(*directories);
        environment.err << "quillory agent: running as "
                        << TerminalText::escaped(root.machineController().machine().name()) << " ("
                        << TerminalText::escaped(root.machineController().machine().localizedName())
                        << ") with the Sync folder "
                        << TerminalText::escaped(root.syncController().destination()) << '\n';
        environment.err.flush();
    };
    // The answer the engine was built on.
    if (!environment.workspace.seesFrontmostApplication())
        Log::write(Log::session(), LinuxServices::unseenFrontmostApplicationNotice());
    start();

    // The destination is never cached: one set while the agent runs (quillory config set) moves it there, as
    // the program moves: turned off in the old destination, published in the new one.
    const auto observation = environment.defaults.observeChanges([&] {
        // Runs on changes of other settings too, and an equal destination ends it there. An unset
        // destination equals no URL, so clearing it also takes the engine down. Without an engine
        // the comparison is skipped and each change is a new attempt.
        const std::optional<QUrl> destination = Settings(environment.defaults).destination();
        if (context && destination == context->root().destination())
            return;
        if (context) {
            const QUrl previous = context->root().destination();
            Log::write(Log::settings(), u"The destination changed from "_s + previous.toLocalFile() +
                                            u"; this computer moves to the one the settings name"_s);
            // Needs the old engine, so it precedes both resets; the coordinator then goes before
            // the context it refers to.
            context->root().machineController().turnOff(previous);
            coordinator.reset();
            context.reset();
        }
        // Where the new one cannot take the engine, it waits for the next change; the reason is on err.
        context = EngineContext::make(environment, name(), EngineContext::Mode::agent);
        if (!context)
            return;
        coordinator = std::make_unique<AgentCoordinator>(context->root(), environment.defaults);
        start();
    });
    environment.eventLoop.runUntilStopped();
    // The observer has already turned this computer off in the last destination, and no engine has
    // published it since.
    if (!context) {
        environment.err << "quillory agent: stopped\n";
        return 0;
    }
    // Where this computer was published, whatever the setting says by now.
    context->root().machineController().turnOff(context->root().destination());
    environment.err << "quillory agent: stopped; this computer is turned off in the destination\n";
    return 0;
}

} // namespace quillory
