/*
 * Builds the operations that apply a preferences file; nothing happens until a queue runs the
 * block inside one. Each block that needs the workspace, the shell or a timer locks the shared
 * Context first, and without it completes with no work done, so that the chain does not stall. An
 * operation counts as executing until complete() is called, which lets a step wait on a timer
 * without holding a thread. Callbacks are set as completion blocks before complete(), because the
 * queue takes them when the operation finishes.
 */
#include "core/controllers/OperationFactory.h"

#include "core/controllers/PendingFileGroup.h"
#include "core/controllers/ShellController.h"
#include "core/platform/Workspace.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace quillory {

// Shared ownership covers only this struct, not what it refers to: the workspace, the shell
// controller and the dispatch must outlive the factory and the blocks that have locked it.
struct OperationFactory::Context {
    Workspace& workspace;
    ShellController& shellController;
    Dispatch& dispatch;
};

namespace {

// The first running application with this identifier; an empty identifier matches nothing.
std::optional<RunningApplication> runningApplication(const Workspace& workspace,
                                                     const QString& bundleIdentifier) {
    // Otherwise an application without an identifier would match a running one that has none
    // either, and that one would be asked to quit.
    if (bundleIdentifier.isEmpty())
        return std::nullopt;
    for (const RunningApplication& application : workspace.runningApplications()) {
        if (application.bundleIdentifier == bundleIdentifier)
            return application;
    }
    return std::nullopt;
}

// A block gets its operation by reference, but a timer fires after the block has returned, so the
// callback needs ownership. This works only for operations held by a shared_ptr, as those made
// here are.
std::shared_ptr<DispatchOperation> shared(DispatchOperation& operation) {
    return std::static_pointer_cast<DispatchOperation>(operation.shared_from_this());
}

} // namespace

OperationFactory::OperationFactory(Workspace& workspace, ShellController& shellController, Dispatch& dispatch)
    : m_dispatch(dispatch),
      m_context(std::make_shared<Context>(Context{workspace, shellController, dispatch})) {}

// Gives up the factory's hold on m_context; a block that has locked it at that moment keeps it
// until it returns.
OperationFactory::~OperationFactory() = default;

// The wait is used twice, once before the check and once after it: a container application takes
// about 6000 + 6000 ms, any other about 1000 + 1000 ms. Both waits also pass when the application
// was not running at all.
std::shared_ptr<UIOperation> OperationFactory::quitApplicationOperation(const Application& application,
                                                                        std::function<void()> completion) {
    const QString identifier = application.propertyList().bundleIdentifier();
    const std::chrono::milliseconds wait =
        application.preferences().kind() == PreferenceKind::container ? containerQuitWait : libraryQuitWait;
    return std::make_shared<UIOperation>(
        m_dispatch, [weak = std::weak_ptr(m_context), identifier, wait,
                     completion = std::move(completion)](DispatchOperation& operation) {
            // Completing rather than cancelling releases the steps behind this one; those built by
            // the same factory find the context gone as well and change nothing.
            const auto context = weak.lock();
            if (!context) {
                operation.complete();
                return;
            }
            if (const auto running = runningApplication(context->workspace, identifier))
                context->workspace.terminate(*running);
            // The block returns here with the operation still executing, which holds back its
            // dependents. The timer captures the weak pointer, so the wait does not prolong the
            // context's life.
            context->dispatch.asyncAfter(wait, context->dispatch.mainQueue(),
                                         [weak, self = shared(operation), identifier, wait, completion] {
                                             // Cancelled meanwhile (with the whole run): it must not finish
                                             // after all.
                                             if (self->isCancelled())
                                                 return;
                                             const auto context = weak.lock();
                                             if (!context) {
                                                 self->complete();
                                                 return;
                                             }
                                             // Looked up afresh by identifier, so an application
                                             // that was started again during the wait also counts
                                             // as still running.
                                             if (runningApplication(context->workspace, identifier)) {
                                                 // The application refused to quit: nothing chained after us
                                                 // may touch its files.
                                                 self->cancelChildren();
                                                 // Completing here would let the queue start the
                                                 // dependents. A cancelled operation leaves the queue
                                                 // without releasing them, which is why they are
                                                 // cancelled as well: they would otherwise stay
                                                 // listed and never start.
                                                 self->cancel();
                                                 return;
                                             }
                                             // Set only once the application is known to be gone,
                                             // so the refused, cancelled and lost-context paths
                                             // above leave the callback uncalled.
                                             self->setCompletionBlock(completion);
                                             context->dispatch.asyncAfter(wait, context->dispatch.mainQueue(),
                                                                          [self] {
                                                                              // The run can be cancelled during the second wait
                                                                              // too, so the check is repeated.
                                                                              if (!self->isCancelled())
                                                                                  self->complete();
                                                                          });
                                         });
        });
}

std::shared_ptr<UIOperation>
OperationFactory::launchApplicationOperation(const Application& application,
                                             std::function<void(const LaunchResult&)> completion) {
    // Captures the identifier alone, which is all the launch needs.
    return std::make_shared<UIOperation>(
        m_dispatch,
        [weak = std::weak_ptr(m_context), identifier = application.propertyList().bundleIdentifier(),
         completion = std::move(completion)](DispatchOperation& operation) {
            if (const auto context = weak.lock()) {
                const LaunchResult result = context->workspace.launchApplication(identifier);
                // A completion block takes no arguments, so the result travels inside it. It is
                // set only when a launch was tried: with the context gone, the callback is not
                // called.
                operation.setCompletionBlock([completion, result] {
                    if (completion)
                        completion(result);
                });
            }
            // Reached after a failed launch as well; the failure is reported through the result,
            // not by cancelling.
            operation.complete();
        });
}

std::shared_ptr<UtilityOperation> OperationFactory::replacePreferencesOperation(
    const Application& application, const PendingFile& pendingFile, std::chrono::milliseconds delay,
    std::function<void(const ReplaceResult&)> completion, PendingFile::Preparation prepare) {
    // A single file is a group of one, so both kinds of replace share the same path, delay and
    // reporting.
    std::vector<Replacement> replacements;
    replacements.push_back({application, pendingFile, std::move(completion), std::move(prepare)});
    return replacePreferencesGroupOperation(std::move(replacements), delay);
}

std::shared_ptr<UtilityOperation>
OperationFactory::replacePreferencesGroupOperation(std::vector<Replacement> replacements,
                                                   std::chrono::milliseconds delay) {
    return std::make_shared<UtilityOperation>(m_dispatch, [weak = std::weak_ptr(m_context),
                                                           replacements = std::move(replacements),
                                                           delay](DispatchOperation& operation) {
        const auto context = weak.lock();
        // The files are left alone here and no completion is told.
        if (!context) {
            operation.complete();
            return;
        }
        // Built in the order of the replacements, because the results are matched to the
        // completions by position alone.
        std::vector<PendingFileGroup::Item> items;
        items.reserve(replacements.size());
        for (const Replacement& replacement : replacements)
            items.push_back({replacement.pendingFile,
                             replacement.application.preferences().url().toLocalFile(), replacement.prepare});
        std::vector<ReplaceResult> results = PendingFileGroup::apply(items);
        // Copied, not moved: the replacements are captured by a lambda that is not mutable and so
        // are const inside it.
        std::vector<std::function<void(const ReplaceResult&)>> completions;
        completions.reserve(replacements.size());
        for (const Replacement& replacement : replacements)
            completions.push_back(replacement.completion);
        // Set before the delay but run only after complete(): with a delay of 2000 ms the callers
        // hear about two seconds after the files were applied. Results must hold an entry for
        // every completion, as both are read with the same index.
        operation.setCompletionBlock([completions = std::move(completions), results = std::move(results)] {
            for (std::size_t index = 0; index < completions.size(); ++index) {
                if (completions[index])
                    completions[index](results[index]);
            }
        });
        // A zero or negative delay completes at once, without a trip through the global queue.
        if (delay <= std::chrono::milliseconds{0}) {
            operation.complete();
            return;
        }
        // Executing until then, so the steps after this one wait for the delay; no thread sleeps
        // meanwhile.
        context->dispatch.asyncAfter(delay, context->dispatch.globalQueue(QualityOfService::utility),
                                     [self = shared(operation)] {
                                         // Cancelling during the delay keeps the operation from
                                         // completing, but does not take back the files already
                                         // applied.
                                         if (!self->isCancelled())
                                             self->complete();
                                     });
    });
}

// True for one combination only: a GNUstep application with Quit::quitFirst. GNUstep with
// notRunning, or any other application, gives false.
bool OperationFactory::readsDefaults(const Application& application, Quit quit) {
    return quit == Quit::quitFirst && application.propertyList().isGnustep();
}

std::shared_ptr<UtilityOperation> OperationFactory::readDefaultsOperation(const Application& application,
                                                                          Quit quit) {
    // Still returns a real operation, so the caller can wire dependencies the same way whether or
    // not there is a domain to read.
    if (!readsDefaults(application, quit))
        return std::make_shared<UtilityOperation>(m_dispatch,
                                                  [](DispatchOperation& operation) { operation.complete(); });
    return std::make_shared<UtilityOperation>(
        m_dispatch, [weak = std::weak_ptr(m_context),
                     domain = application.propertyList().preferencesDomain()](DispatchOperation& operation) {
            // The output does not matter: reading the domain is what makes the preferences system reload it.
            // A GNUstep application's domain is its process name, not the identifier it is listed under.
            if (const auto context = weak.lock())
                context->shellController.runCommand(readDefaultsCommand, {domain}, u"."_s);
            // Outside the condition, so the next step is released even when the context is gone
            // and no command was run.
            operation.complete();
        });
}

} // namespace quillory
