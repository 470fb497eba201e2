#pragma once

#include "core/controllers/CoreOperation.h"
#include "core/platform/Dispatch.h"

namespace quillory {

// An operation whose work is a callback run on a dispatch queue; the callback must end by calling
// complete() on the operation it receives.
class DispatchOperation : public CoreOperation {
public:
    using Closure = std::function<void(DispatchOperation& operation)>;

    // Runs on the utility-priority global queue unless a subclass says otherwise.
    DispatchOperation(Dispatch& dispatch, Closure closure);
    Q_DISABLE_COPY_MOVE(DispatchOperation)

    DispatchQueue& dispatchQueue() const { return *m_dispatchQueue; }
    void setDispatchQueue(DispatchQueue& queue) { m_dispatchQueue = &queue; }
    Dispatch& dispatch() const { return m_dispatch; }

    // Marks the operation executing and submits run() to the dispatch queue; returns at once.
    void main() override;

private:
    // Does nothing once cancelled: the operation then never completes.
    void run();

    Dispatch& m_dispatch;
    DispatchQueue* m_dispatchQueue;
    Closure m_operationClosure;
};

} // namespace quillory
