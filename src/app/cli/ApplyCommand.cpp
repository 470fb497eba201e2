/*
 * Makes one pass over the files waiting for this computer, then reports what is left. execute()
 * builds a one-off engine, hands it the catalogue, starts the pass and drives the event loop until
 * the work is done or time runs out. printWaiting() then explains each remaining file from what
 * the engine recorded, so it has to follow the pass. A dry run branches off to PendingDifferences
 * before the engine is given anything.
 */
#include "app/cli/ApplyCommand.h"

#include "app/cli/CatalogueLoader.h"
#include "app/cli/CommandEventLoop.h"
#include "app/cli/CommandParser.h"
#include "app/cli/EngineContext.h"
#include "app/cli/PendingDifferences.h"
#include "app/cli/TerminalText.h"
#include "core/controllers/OperationController.h"
#include "core/controllers/PendingFile.h"
#include "core/controllers/SyncController.h"
#include "core/platform/Log.h"
#include "core/platform/Workspace.h"

#include <QSet>
#include <algorithm>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace quillory {

QString ApplyCommand::name() const {
    return u"apply"_s;
}

QStringList ApplyCommand::usage() const {
    return {u"quillory apply [--dry-run]    apply the waiting files of applications that are not running"_s};
}

// Returns 0 when nothing waits, or when the pass ends in time without a failure. Files left for
// running applications do not count as failures: with one file applied and one left for an open
// application the status is still 0.
int ApplyCommand::execute(const QStringList& arguments, CommandEnvironment& environment) {
    CommandParser parser(
        name(), u"[--dry-run [--json]]"_s,
        u"Moves the files waiting in this computer's Pending folder over the preferences of their "
        u"applications, once, for the applications that are not running; then names the files "
        u"still waiting and why. The preferences each replaces are kept in this computer's history first."_s);
    const QCommandLineOption dryRunOption(u"dry-run"_s,
                                          u"print what each file would change, change nothing"_s);
    const QCommandLineOption jsonOption(u"json"_s, u"with --dry-run: the difference as JSON"_s);
    parser.addOption(dryRunOption);
    parser.addOption(jsonOption);
    if (const std::optional<int> status = parser.parse(arguments, environment))
        return *status;
    if (parser.isSet(jsonOption) && !parser.isSet(dryRunOption))
        return parser.usageError(environment, u"--json goes with --dry-run"_s);
    // Keeps log lines out of the JSON on standard output. Declared before the context, so it is
    // still in force while the engine is built and destroyed.
    const Log::StandardErrorScope logToStandardError(parser.isSet(jsonOption));
    const std::unique_ptr<EngineContext> context =
        EngineContext::make(environment, name(), EngineContext::Mode::oneOff);
    if (!context)
        return 1;
    const std::optional<QList<Application>> catalogue = CatalogueLoader::load(environment, name());
    if (!catalogue)
        return 1;
    SyncController& engine = context->root().syncController();
    // Before anything of the engine runs: a dry run puts back no claim and sweeps nothing.
    if (parser.isSet(dryRunOption))
        return PendingDifferences::print(engine, *catalogue, parser.isSet(jsonOption), name(), environment);
    engine.setApplications(*catalogue);
    // Nothing of this pass waits on the replace, and the process ends once the files are in place.
    engine.setReplaceDelay(std::chrono::milliseconds{0});
    // A file that a killed run had claimed is waiting again.
    engine.recoverInterruptedApplies();
    // Read after the recovery, so that a file put back by it counts as waiting.
    const auto waiting = engine.pendingFiles();
    // Nothing has ever been sent to this computer when its Pending folder does not exist yet.
    if ((!waiting && waiting.error().code == ENOENT) || (waiting && waiting->isEmpty())) {
        environment.out << "Nothing is waiting to be applied.\n";
        return 0;
    }
    // Errors other than ENOENT, such as a folder that may not be read, are real failures and not
    // an empty folder.
    if (!waiting) {
        environment.err << "quillory apply: " << TerminalText::escaped(waiting.error().description) << '\n';
        return 1;
    }
    // Only starts the pass; the operations finish while the event loop below runs. An error here
    // means that the pass did not start, while trouble with single files is collected in
    // applyFailures().
    if (auto started = engine.applyPendingForStoppedApplications(); !started) {
        environment.err << "quillory apply: " << TerminalText::escaped(started.error().description) << '\n';
        return 1;
    }
    const OperationController& operations = context->root().operationController();
    // Running out of time does not skip the report: failures and waiting files are still printed,
    // and the status becomes 1.
    bool finished = environment.eventLoop.runUntil([&] { return !operations.isExecuting(); }, timeout);
    if (!finished)
        environment.err << "quillory apply: stopped waiting after " << timeout.count() / 1000 << " seconds\n";
    // The failures and the notification of the pass are told from the main queue.
    environment.eventLoop.runUntil([&] { return engine.applyPassSettled(); }, std::chrono::milliseconds(100));

    for (const SyncController::ApplyFailure& failure : engine.applyFailures())
        environment.err << "quillory apply: could not apply the file of "
                        << TerminalText::escaped(failure.bundleName + u": "_s + failure.reason) << '\n';
    printWaiting(engine, environment);
    return finished && engine.applyFailures().isEmpty() ? 0 : 1;
}

// Lists the folder afresh instead of reusing the list taken before the pass, so applied files are
// gone and files that came in meanwhile appear. Prints nothing when the folder is empty or cannot
// be listed.
void ApplyCommand::printWaiting(const SyncController& engine, CommandEnvironment& environment) {
    const auto left = engine.pendingListing();
    if (!left || left->entries.empty())
        return;
    // Taken after the pass, so an application opened during it counts as running here.
    QSet<QString> running;
    for (const RunningApplication& application : environment.workspace.runningApplications())
        running.insert(application.bundleIdentifier);
    const std::size_t count = left->entries.size();
    environment.out << count << (count == 1 ? " file is" : " files are") << " still waiting:\n";
    for (const ConfinedFolder::Entry& entry : left->entries) {
        const QString& fileName = entry.name;
        environment.out << "  " << TerminalText::escaped(fileName) << ": ";
        const std::optional<Application> application = engine.applicationForPendingFile(fileName);
        // The iterator is compared with the end() of a later applyFailures() call, so that
        // function has to return the same unchanged container each time.
        const auto failed =
            std::ranges::find(engine.applyFailures(), fileName, &SyncController::ApplyFailure::fileName);
        // The first match decides the reason. The missing application comes first because later
        // branches dereference it. A recorded failure comes before the running check, so a file
        // that failed for an application now open is shown with its error. An empty identifier is
        // not looked up, as it could match an unrelated running program that has none either. The
        // last branch takes files for which no other reason is known.
        if (!application)
            environment.out << "for no installed application\n";
        else if (failed != engine.applyFailures().end())
            environment.out << "not applied (" << TerminalText::escaped(failed->reason) << ")\n";
        else if (const auto checked =
                     SyncController::pendingFileOf(left->folder, fileName, *application).check();
                 !checked)
            environment.out << "cannot be applied (" << TerminalText::escaped(checked.error().description)
                            << ")\n";
        else if (const QString& identifier = application->propertyList().bundleIdentifier();
                 !identifier.isEmpty() && running.contains(identifier))
            environment.out << "for a running application (applied when this computer is idle)\n";
        else if (engine.changedWhileApplied().contains(fileName))
            environment.out
                << "its preferences changed here while it was applied (applied at the next run)\n";
        else if (engine.takenByAnotherRun().contains(fileName))
            environment.out << "another run was applying it (applied at the next run)\n";
        else
            environment.out << "arrived during this run (applied at the next run)\n";
    }
}

} // namespace quillory
