#pragma once

#include "core/models/Application.h"
#include "core/models/HistoryVersion.h"
#include "core/platform/FileSystem.h"

#include <QByteArray>
#include <QString>
#include <cerrno>
#include <expected>
#include <functional>
#include <optional>

namespace quillory {

class Dispatch;
class OperationController;
class OperationFactory;
class ExcludedKeys;
class PreferencesHistory;
class UserDefaults;
class Workspace;

// Puts earlier content back in place of an application's local preferences (an undo, a restore from the
// history, from another computer's synced copy or its backup) the way an applied file goes: a running
// application is quit first (unless its store applies in place), and nothing happens unless it is gone; the
// excluded keys keep this computer's values (ReplacementContent); the local file goes into the history first,
// so the restore can itself be undone; then the file is replaced atomically, the domain re-read and the
// application started again.
class PreferencesRestorer final {
public:
    using Error = FileSystem::Error;
    // How a replace went that did happen.
    struct Replaced {
        // False when only excluded keys differed: the local preferences stayed as they were.
        bool written = false;
        // The history's copy of the content it replaced; none when there was none, or it was the same.
        std::optional<HistoryVersion> kept;
    };
    using Result = std::expected<Replaced, Error>;

    struct Dependencies {
        OperationController& operationController;
        OperationFactory& operationFactory;
        Workspace& workspace;
        Dispatch& dispatch;
        const PreferencesHistory& history;
        // Where the user's excluded keys are; without settings only the defaults are excluded.
        UserDefaults* defaults = nullptr;
    };

    // The error `done` gets when the file was never replaced: the running application did not quit, or the
    // run was cancelled. Everything is as it was.
    static constexpr int notReplaced = ECANCELED;

    explicit PreferencesRestorer(const Dependencies& dependencies);

    // Queues the steps and starts them. `done` runs once, on a worker thread or the main thread: with how the
    // replace went, or with `notReplaced`.
    void restore(const Application& application, QByteArray content, QString reason,
                 std::function<void(const Result&)> done);
    // The replace alone: what `content` makes of the local preferences with `excluded` (nothing when only
    // excluded keys differ), the local file kept with `reason`, then that written over it, flushed.
    static Result replace(const PreferencesHistory& history, const Application& application,
                          const ExcludedKeys& excluded, const QByteArray& content, const QString& reason);
    // The local preferences' content: a file's bytes (none when there is no regular file), or what a store
    // that is no file reads.
    static std::expected<std::optional<QByteArray>, Error> localContent(const Application& application);

private:
    OperationController& m_operationController;
    OperationFactory& m_operationFactory;
    Workspace& m_workspace;
    Dispatch& m_dispatch;
    const PreferencesHistory& m_history;
    UserDefaults* m_defaults;
};

} // namespace quillory
