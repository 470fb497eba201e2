#include "core/controllers/OperationQueue.h"

#include <algorithm>

namespace quillory {

struct OperationQueue::State : std::enable_shared_from_this<OperationQueue::State> {
    struct Entry {
        std::shared_ptr<CoreOperation> operation;
        bool started = false;
    };

    explicit State(DispatchQueue& workerQueue) : worker(workerQueue) {}

    std::vector<Entry>::iterator find(const CoreOperation& operation) {
        return std::ranges::find_if(entries,
                                    [&](const Entry& entry) { return entry.operation.get() == &operation; });
    }

    // Claims, under the mutex, every held operation that may start now, so that no operation is started twice
    // even when its prerequisites finish on two threads at once; then submits them with the mutex released.
    void startEligible() {
        std::vector<std::shared_ptr<CoreOperation>> ready;
        {
            const std::lock_guard lock(mutex);
            if (suspended)
                return;
            for (Entry& entry : entries) {
                // A prerequisite that is gone counts only if it finished: a cancelled one never releases its
                // dependents, also once the queue has dropped it.
                if (entry.started || entry.operation->isCancelled() ||
                    !entry.operation->dependenciesFinished())
                    continue;
                entry.started = true;
                ready.push_back(entry.operation);
            }
        }
        for (auto& operation : ready) {
            worker.async([operation = std::move(operation)] {
                // It may have been cancelled, or even completed, while the task waited for a thread.
                if (!operation->isCancelled() && !operation->isFinished())
                    operation->main();
            });
        }
    }

    bool holds(const CoreOperation& operation) {
        const std::lock_guard lock(mutex);
        return find(operation) != entries.end();
    }

    // A finished operation leaves the list and lets its dependents start.
    void release(const CoreOperation& operation) {
        drop(operation);
        startEligible();
    }

    // Drops the operation from the list; false when the queue did not hold it.
    bool drop(const CoreOperation& operation) {
        std::shared_ptr<CoreOperation> removed;
        const std::lock_guard lock(mutex);
        const auto entry = find(operation);
        if (entry == entries.end())
            return false;
        removed = std::move(entry->operation);
        entries.erase(entry);
        return true;
    }

    void changed(CoreOperation& operation, CoreOperation::Key key) {
        if (key == CoreOperation::Key::isFinished && operation.isFinished()) {
            if (!holds(operation))
                return;
            auto completion = operation.takeCompletionBlock();
            if (!completion) {
                release(operation);
                return;
            }
            // The operation stays listed until its completion has run, so whoever waits for the queue to
            // empty also sees what the completion did.
            worker.async([self = shared_from_this(), keep = operation.shared_from_this(),
                          completion = std::move(completion)] {
                completion();
                self->release(*keep);
            });
        } else if (key == CoreOperation::Key::isCancelled && operation.isCancelled()) {
            // A cancelled operation never finishes, so its dependents stay where they are.
            drop(operation);
        }
    }

    DispatchQueue& worker;
    mutable std::mutex mutex;
    std::vector<Entry> entries;
    bool suspended = false;
};

OperationQueue::OperationQueue(Dispatch& dispatch)
    : m_state(std::make_shared<State>(dispatch.globalQueue(QualityOfService::userInitiated))) {}

OperationQueue::~OperationQueue() = default;

void OperationQueue::addOperations(const std::vector<std::shared_ptr<CoreOperation>>& operations) {
    // Watched before they are listed: a change between the two then finds them either absent and still
    // unchanged, or listed.
    for (const auto& operation : operations) {
        operation->setObserver([weak = std::weak_ptr(m_state)](CoreOperation& changed, CoreOperation::Key key,
                                                               CoreOperation::Change change) {
            if (change != CoreOperation::Change::didChange)
                return;
            if (const auto state = weak.lock())
                state->changed(changed, key);
        });
    }
    {
        const std::lock_guard lock(m_state->mutex);
        for (const auto& operation : operations) {
            if (operation->isFinished() || operation->isCancelled() || operation->isExecuting() ||
                m_state->find(*operation) != m_state->entries.end())
                continue;
            m_state->entries.push_back({operation});
        }
    }
    m_state->startEligible();
}

std::vector<std::shared_ptr<CoreOperation>> OperationQueue::operations() const {
    const std::lock_guard lock(m_state->mutex);
    std::vector<std::shared_ptr<CoreOperation>> result;
    result.reserve(m_state->entries.size());
    for (const State::Entry& entry : m_state->entries)
        result.push_back(entry.operation);
    return result;
}

void OperationQueue::setSuspended(bool suspended) {
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->suspended = suspended;
    }
    if (!suspended)
        m_state->startEligible();
}

bool OperationQueue::isSuspended() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->suspended;
}

void OperationQueue::cancelAllOperations() {
    for (const auto& operation : operations())
        operation->cancel();
}

} // namespace quillory
