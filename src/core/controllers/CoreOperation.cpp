/*
 * Moves an operation through its executing, cancelled and finished flags and keeps the links
 * between operations that wait for each other. Flags are written through change(), which tells the
 * observer before and after, while the delegate hears once complete() or cancel() has written
 * them. Cancelling does not set the finished flag, so dependent operations stay held back.
 * m_stateMutex is held only to copy or swap callbacks, which then run unlocked.
 */
#include "core/controllers/CoreOperation.h"

#include <algorithm>

namespace quillory {

CoreOperation::CoreOperation() = default;

CoreOperation::~CoreOperation() = default;

void CoreOperation::setDelegate(std::weak_ptr<CoreOperationDelegate> delegate) {
    const std::lock_guard lock(m_stateMutex);
    m_delegate = std::move(delegate);
}

// Needs a shared_ptr that already owns this operation, so it cannot be called from a constructor.
// Neither list is locked, so links belong before the start. A cycle would make childrenRecursive()
// recurse without end.
void CoreOperation::addDependency(const std::shared_ptr<CoreOperation>& operation) {
    m_dependencies.push_back({operation, operation->m_finished});
    operation->m_children.push_back(shared_from_this());
}

std::vector<std::shared_ptr<CoreOperation>> CoreOperation::dependencies() const {
    std::vector<std::shared_ptr<CoreOperation>> result;
    result.reserve(m_dependencies.size());
    for (const Prerequisite& dependency : m_dependencies) {
        if (auto alive = dependency.operation.lock())
            result.push_back(std::move(alive));
    }
    return result;
}

bool CoreOperation::dependenciesFinished() const {
    return std::ranges::all_of(m_dependencies,
                               [](const Prerequisite& dependency) { return dependency.finished->load(); });
}

// An operation reached by two routes is listed twice: if B and C are the children and D depends on
// both, the result is B, C, D, D.
std::vector<std::shared_ptr<CoreOperation>> CoreOperation::childrenRecursive() const {
    std::vector<std::shared_ptr<CoreOperation>> result = m_children;
    for (const auto& child : m_children) {
        const auto descendants = child->childrenRecursive();
        result.insert(result.end(), descendants.begin(), descendants.end());
    }
    return result;
}

void CoreOperation::execute() {
    change(Key::isExecuting, m_executing, true);
}

void CoreOperation::complete() {
    // The queue and the delegate may drop their references while we are still announcing.
    const auto self = weak_from_this().lock();
    // Executing ends before finished is announced, so an observer of the finish never sees both
    // flags set.
    change(Key::isExecuting, m_executing, false);
    change(Key::isFinished, *m_finished, true);
    std::shared_ptr<CoreOperationDelegate> delegate;
    {
        const std::lock_guard lock(m_stateMutex);
        delegate = m_delegate.lock();
    }
    if (delegate)
        delegate->operationDidComplete(*this);
}

void CoreOperation::cancelChildren() {
    const std::lock_guard lock(m_lock);
    for (const auto& child : childrenRecursive())
        child->cancel();
}

void CoreOperation::cancel() {
    const auto self = weak_from_this().lock();
    // Declared outside the locked block, so the callback and whatever it captured are destroyed
    // after the mutex is released.
    std::function<void()> dropped;
    std::shared_ptr<CoreOperationDelegate> delegate;
    {
        const std::lock_guard lock(m_stateMutex);
        dropped = std::exchange(m_completionBlock, {});
    }
    change(Key::isExecuting, m_executing, false);
    change(Key::isCancelled, m_cancelled, true);
    {
        const std::lock_guard lock(m_stateMutex);
        delegate = m_delegate.lock();
    }
    if (delegate)
        delegate->operationDidCancel(*this);
}

void CoreOperation::setCompletionBlock(std::function<void()> completion) {
    std::function<void()> previous;
    const std::lock_guard lock(m_stateMutex);
    previous = std::exchange(m_completionBlock, std::move(completion));
}

// Leaves an empty function behind, so a second call cannot run the callback again.
std::function<void()> CoreOperation::takeCompletionBlock() {
    const std::lock_guard lock(m_stateMutex);
    return std::exchange(m_completionBlock, {});
}

void CoreOperation::main() {
    // Plain operations are finished by whoever holds them; marking them executing is all there is to start.
    execute();
}

void CoreOperation::setObserver(Observer observer) {
    const std::lock_guard lock(m_stateMutex);
    m_observer = std::move(observer);
}

// Works on a copy, so both announcements reach the same observer even if setObserver() is called
// in between.
void CoreOperation::change(Key key, std::atomic<bool>& flag, bool value) {
    Observer observer;
    {
        const std::lock_guard lock(m_stateMutex);
        observer = m_observer;
    }
    // Called without the lock: the observer may read this operation or start others.
    if (observer)
        observer(*this, key, Change::willChange);
    flag.store(value);
    if (observer)
        observer(*this, key, Change::didChange);
}

} // namespace quillory
