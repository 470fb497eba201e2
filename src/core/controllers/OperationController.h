#pragma once

#include "core/controllers/CoreOperation.h"
#include "core/controllers/DispatchOperation.h"
#include "core/controllers/OperationQueue.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quillory {

// The program's one place to run operations: callers add the operations of a run with their dependencies
// wired, then execute them in one batch; isExecuting tells whether live work remains, so runs never overlap.
class OperationController final {
public:
    OperationController(std::unique_ptr<OperationQueue> operationQueue, Dispatch& dispatch);
    ~OperationController();
    Q_DISABLE_COPY_MOVE(OperationController)

    // Whether the queue holds an operation that is not cancelled. Any thread.
    bool isExecuting() const;
    // Cancels everything the queue holds; never waits for itself.
    void cancelAllOperations();
    // Remembers the operations (once each) without starting anything. Main thread.
    OperationController& add(const std::vector<std::shared_ptr<DispatchOperation>>& operations);
    template <typename... Operations>
    OperationController& add(const std::shared_ptr<Operations>&... operations) {
        return add(std::vector<std::shared_ptr<DispatchOperation>>{operations...});
    }
    // Hands every remembered operation to the queue; `completion` runs after the last one finishes unless
    // that operation sets its own completion callback. With nothing remembered, `completion` runs on the main
    // queue.
    void execute(std::function<void()> completion = {});
    // Hands over, in order and in one batch, those operations that are neither executing, finished nor
    // cancelled.
    void execute(const std::vector<std::shared_ptr<CoreOperation>>& operations);

    OperationQueue& operationQueue() const { return *m_operationQueue; }
    // The operations added and not yet completed or cancelled, in the order first added. Any thread.
    std::vector<std::shared_ptr<CoreOperation>> operations() const;

private:
    class Delegate;

    // Removes the operation from the list, if it is there.
    void forget(const CoreOperation& operation);

    std::unique_ptr<OperationQueue> m_operationQueue;
    Dispatch& m_dispatch;
    mutable std::mutex m_lock;
    std::atomic<bool> m_isLocked{false};
    std::vector<std::shared_ptr<CoreOperation>> m_operations;
    // What the operations hold weakly as their delegate, so that one completing after the controller is gone
    // tells nobody.
    std::shared_ptr<Delegate> m_delegate;
};

} // namespace quillory
