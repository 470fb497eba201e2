#pragma once

#include "core/models/Application.h"
#include "core/platform/FileSystem.h"

#include <QByteArray>
#include <QString>
#include <expected>
#include <functional>

namespace quillory {

class Dispatch;
class OperationController;
class OperationFactory;
class PreferencesHistory;
class Workspace;

// Puts earlier content back in place of an application's local preferences (an undo, a restore from the
// history, from another computer's synced copy or its backup) the way an applied file goes: a running
// application is quit first, and nothing happens unless it is gone; the local file goes into the history
// first, so the restore can itself be undone; then the file is replaced atomically, the domain re-read and
// the application started again.
class PreferencesRestorer final {
public:
    using Error = FileSystem::Error;
    using Result = std::expected<void, Error>;

    struct Dependencies {
        OperationController& operationController;
        OperationFactory& operationFactory;
        Workspace& workspace;
        Dispatch& dispatch;
        const PreferencesHistory& history;
    };

    explicit PreferencesRestorer(const Dependencies& dependencies);

    // Queues the steps and starts them. `done` learns how the replace went; it never runs when the running
    // application could not be quit, which leaves everything as it was.
    void restore(const Application& application, QByteArray content, QString reason,
                 std::function<void(const Result&)> done);
    // The replace alone: the local file kept with `reason`, then `content` written over it, flushed.
    static Result replace(const PreferencesHistory& history, const Application& application,
                          const QByteArray& content, const QString& reason);
    // The local preferences file's content; none when there is no regular file.
    static std::expected<std::optional<QByteArray>, Error> localContent(const Application& application);

private:
    OperationController& m_operationController;
    OperationFactory& m_operationFactory;
    Workspace& m_workspace;
    Dispatch& m_dispatch;
    const PreferencesHistory& m_history;
};

} // namespace quillory
