#pragma once

#include "core/controllers/PendingFile.h"
#include "core/controllers/UIOperation.h"
#include "core/controllers/UtilityOperation.h"
#include "core/models/Application.h"
#include "core/platform/FileSystem.h"
#include "core/platform/Workspace.h"

#include <QString>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <vector>

namespace quillory {

class ShellController;

// Builds the four steps of applying a preferences file another computer sent: quit the application and wait
// until it is gone, move the file into place, have the preferences domain read, start the application again.
// Each operation keeps its own copy of the application and holds the factory weakly.
//
// No daemon here keeps a preferences domain cached: whoever reads a domain reads its file. So the step that
// has the domain read runs the defaults tool only for a GNUstep application that was running and is quit for
// the file; for any other it completes at once, in its place in the order, without a process.
class OperationFactory final {
public:
    // Why a pending file was not moved into place, or nothing when it was.
    using ReplaceResult = std::expected<void, FileSystem::Error>;
    // Why the application could not be started again, or nothing when it was.
    using LaunchResult = Workspace::LaunchResult;

    static constexpr std::chrono::milliseconds libraryQuitWait{1000};
    static constexpr std::chrono::milliseconds containerQuitWait{6000};
    static inline const QString readDefaultsCommand = QStringLiteral("defaults read");

    OperationFactory(Workspace& workspace, ShellController& shellController, Dispatch& dispatch);
    ~OperationFactory();
    Q_DISABLE_COPY_MOVE(OperationFactory)

    // Main thread: asks the application to quit, checks after one wait that it is gone (else cancels itself
    // and everything after it, and `completion` never runs), and completes after a second wait.
    std::shared_ptr<UIOperation> quitApplicationOperation(const Application& application,
                                                          std::function<void()> completion);
    // Main thread: starts the application in the background, then completes; `completion` learns whether it
    // started.
    std::shared_ptr<UIOperation>
    launchApplicationOperation(const Application& application,
                               std::function<void(const LaunchResult&)> completion);
    // Utility queue: applies the pending file over the application's preferences file (the path as
    // recorded; see PendingFile for what is refused), and completes after `delay`. `completion` learns
    // whether the file was applied. The operation completes either way, so later steps still run. `prepare`
    // is the apply's (see PendingFile).
    std::shared_ptr<UtilityOperation> replacePreferencesOperation(
        const Application& application, const PendingFile& pendingFile, std::chrono::milliseconds delay,
        std::function<void(const ReplaceResult&)> completion, PendingFile::Preparation prepare = {});
    // One file of a group of replaces: the application's file, how it is prepared, who learns how it went.
    struct Replacement {
        Application application;
        PendingFile pendingFile;
        std::function<void(const ReplaceResult&)> completion;
        PendingFile::Preparation prepare;
    };
    // Utility queue: applies the files together (see PendingFileGroup: each step's durable writes are flushed
    // at once for all of them), and completes after `delay`; each completion learns how its file went.
    std::shared_ptr<UtilityOperation> replacePreferencesGroupOperation(std::vector<Replacement> replacements,
                                                                       std::chrono::milliseconds delay);
    // Whether the application was running and is quit for the file before it is moved into place.
    enum class Quit { notRunning, quitFirst };
    // Utility queue: has the preferences system read the application's domain where that does anything (a
    // GNUstep application quit for the file), then completes.
    std::shared_ptr<UtilityOperation> readDefaultsOperation(const Application& application, Quit quit);
    // Whether reading the domain does anything for this application.
    static bool readsDefaults(const Application& application, Quit quit);

private:
    struct Context;

    Dispatch& m_dispatch;
    // The operations hold this weakly: once the factory is gone their callbacks only complete.
    std::shared_ptr<Context> m_context;
};

} // namespace quillory
