/*
 * Keeps the list of operations that callers have added and passes them to the queue in one batch.
 * Adding installs a shared delegate; when an operation completes or is cancelled, the delegate
 * calls back into the controller, which takes it off the list. The list has its own lock and the
 * delegate's pointer to the controller another, taken in the order delegate, then list. Whether
 * work remains is asked of the queue, not of this list.
 */
#include "core/controllers/OperationController.h"

#include <algorithm>

namespace quillory {

// Stands in for the controller as the operations' delegate. The controller detaches it on destruction, so a
// notification that raced with the destruction finds no controller instead of a dead one.
class OperationController::Delegate final : public CoreOperationDelegate {
public:
    explicit Delegate(OperationController& controller) : m_controller(&controller) {}

    void operationDidComplete(CoreOperation& operation) override { forward(operation); }
    void operationDidCancel(CoreOperation& operation) override { forward(operation); }

    void detach() {
        const std::lock_guard lock(m_mutex);
        m_controller = nullptr;
    }

private:
    void forward(const CoreOperation& operation) {
        // Held across the call into the controller, so detach() waits for a notification already
        // under way and the controller cannot be destroyed beneath it.
        const std::lock_guard lock(m_mutex);
        if (m_controller)
            m_controller->forget(operation);
    }

    std::mutex m_mutex;
    OperationController* m_controller;
};

OperationController::OperationController(std::unique_ptr<OperationQueue> operationQueue, Dispatch& dispatch)
    : m_operationQueue(std::move(operationQueue)), m_dispatch(dispatch),
      m_delegate(std::make_shared<Delegate>(*this)) {}

OperationController::~OperationController() {
    m_delegate->detach();
}

bool OperationController::isExecuting() const {
    return std::ranges::any_of(
        m_operationQueue->operations(),
        [](const std::shared_ptr<CoreOperation>& operation) { return !operation->isCancelled(); });
}

void OperationController::cancelAllOperations() {
    {
        const std::lock_guard lock(m_lock);
        if (m_operations.empty())
            return;
    }
    // A second caller, also one reached from a cancellation callback, returns at once instead of
    // resuming the queue while the first is still cancelling.
    if (m_isLocked.exchange(true))
        return;
    {
        const std::lock_guard lock(m_lock);
        // While suspended, a prerequisite that finishes now cannot start a dependent that is about
        // to be cancelled.
        m_operationQueue->setSuspended(true);
    }
    // Without the lock: every cancellation comes back to forget(), which takes it.
    m_operationQueue->cancelAllOperations();
    m_operationQueue->setSuspended(false);
    m_isLocked = false;
}

OperationController&
OperationController::add(const std::vector<std::shared_ptr<DispatchOperation>>& operations) {
    const std::lock_guard lock(m_lock);
    for (const auto& operation : operations) {
        const bool listed =
            std::ranges::any_of(m_operations, [&](const std::shared_ptr<CoreOperation>& held) {
                return held.get() == operation.get();
            });
        if (!listed)
            m_operations.push_back(operation);
        operation->setDelegate(m_delegate);
    }
    return *this;
}

void OperationController::execute(std::function<void()> completion) {
    std::vector<std::shared_ptr<CoreOperation>> operations;
    {
        const std::lock_guard lock(m_lock);
        for (const auto& operation : m_operations)
            operation->setDelegate(m_delegate);
        // A copy, because completions on other threads shrink the list through forget() while the
        // batch is handed over.
        operations = m_operations;
    }
    auto finish = [completion = std::move(completion)] {
        if (completion)
            completion();
    };
    if (operations.empty()) {
        m_dispatch.mainQueue().async(std::move(finish));
        return;
    }
    // With A, B and C remembered, the callback rides on C: it runs on a worker once C finishes,
    // whatever A and B are doing, and not at all if C is cancelled.
    operations.back()->setCompletionBlock(std::move(finish));
    execute(operations);
}

void OperationController::execute(const std::vector<std::shared_ptr<CoreOperation>>& operations) {
    std::vector<std::shared_ptr<CoreOperation>> idle;
    std::ranges::copy_if(
        operations, std::back_inserter(idle), [](const std::shared_ptr<CoreOperation>& operation) {
            return !operation->isFinished() && !operation->isCancelled() && !operation->isExecuting();
        });
    m_operationQueue->addOperations(idle);
}

std::vector<std::shared_ptr<CoreOperation>> OperationController::operations() const {
    const std::lock_guard lock(m_lock);
    return m_operations;
}

void OperationController::forget(const CoreOperation& operation) {
    // Declared before the lock and so destroyed after the unlock: if this was the last reference,
    // the operation's destructor runs without m_lock held.
    std::shared_ptr<CoreOperation> removed;
    const std::lock_guard lock(m_lock);
    const auto held =
        std::ranges::find_if(m_operations, [&](const std::shared_ptr<CoreOperation>& candidate) {
            return candidate.get() == &operation;
        });
    if (held == m_operations.end())
        return;
    removed = std::move(*held);
    m_operations.erase(held);
}

} // namespace quillory
