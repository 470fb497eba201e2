#pragma once

#include "core/controllers/CoreOperationDelegate.h"

#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quillory {

// An asynchronous unit of work: once started it stays executing until its own work calls complete(), so the
// work may hop threads and wait. It keeps the operations that depend on it, so that a failing step can cancel
// everything meant to follow. Always held by shared_ptr.
class CoreOperation : public std::enable_shared_from_this<CoreOperation> {
public:
    enum class Key { isExecuting, isCancelled, isFinished };
    enum class Change { willChange, didChange };
    // How the queue learns of progress: called around every write of a flag, on the writing thread.
    using Observer = std::function<void(CoreOperation& operation, Key key, Change change)>;

    CoreOperation();
    virtual ~CoreOperation();
    Q_DISABLE_COPY_MOVE(CoreOperation)

    // Non-owning: told only while it still exists.
    void setDelegate(std::weak_ptr<CoreOperationDelegate> delegate);

    // This operation will not start before `operation` has finished, and joins `operation`'s children.
    // No duplicate check: adding it twice lists it twice.
    void addDependency(const std::shared_ptr<CoreOperation>& operation);
    // The prerequisites that still exist, held weakly: a child never keeps its parent alive.
    std::vector<std::shared_ptr<CoreOperation>> dependencies() const;
    // Whether every prerequisite has finished, also one that no longer exists: a prerequisite that was
    // cancelled and then released never finished, and still holds this operation back.
    bool dependenciesFinished() const;
    // The operations made to depend on this one, in the order the dependencies were added.
    const std::vector<std::shared_ptr<CoreOperation>>& children() const { return m_children; }
    // The direct children first, then the descendants of the first child, of the second, and so on.
    std::vector<std::shared_ptr<CoreOperation>> childrenRecursive() const;

    void execute();
    void complete();
    // Cancels every operation of childrenRecursive(), in that order, under this operation's lock.
    void cancelChildren();
    // Clears the completion callback, marks the operation cancelled and tells the delegate.
    virtual void cancel();

    bool isExecuting() const { return m_executing.load(); }
    bool isCancelled() const { return m_cancelled.load(); }
    bool isFinished() const { return m_finished->load(); }

    // The callback the queue runs once, on a worker thread, after the operation reported itself finished.
    void setCompletionBlock(std::function<void()> completion);
    std::function<void()> takeCompletionBlock();

    // Called by the queue on a worker thread once every dependency has finished, unless cancelled.
    virtual void main();

    // The queue watches the flags through this; one observer at a time.
    void setObserver(Observer observer);

private:
    void change(Key key, std::atomic<bool>& flag, bool value);

    std::weak_ptr<CoreOperationDelegate> m_delegate;
    std::mutex m_lock;
    std::vector<std::shared_ptr<CoreOperation>> m_children;
    struct Prerequisite {
        std::weak_ptr<CoreOperation> operation;
        // Outlives the prerequisite, so its outcome is still known once it is gone.
        std::shared_ptr<const std::atomic<bool>> finished;
    };

    std::vector<Prerequisite> m_dependencies;
    std::atomic<bool> m_executing{false};
    std::atomic<bool> m_cancelled{false};
    const std::shared_ptr<std::atomic<bool>> m_finished = std::make_shared<std::atomic<bool>>(false);
    mutable std::mutex m_stateMutex; // guards the completion callback, the delegate and the observer
    std::function<void()> m_completionBlock;
    Observer m_observer;
};

} // namespace quillory
