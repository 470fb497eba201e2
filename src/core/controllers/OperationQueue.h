#pragma once

#include "core/controllers/CoreOperation.h"
#include "core/platform/Dispatch.h"

#include <memory>
#include <mutex>
#include <vector>

namespace quillory {

// Runs operations once their dependencies have finished, without a limit on how many run at once. main()
// and completion callbacks run on a worker queue, never on the main thread. A finished operation leaves the
// queue; so does a cancelled one, which never finishes and so never releases its dependents.
class OperationQueue final {
public:
    explicit OperationQueue(Dispatch& dispatch);
    ~OperationQueue();
    Q_DISABLE_COPY_MOVE(OperationQueue)

    // Hands the operations over in one batch and returns at once.
    void addOperations(const std::vector<std::shared_ptr<CoreOperation>>& operations);
    // The operations handed over and not yet finished or cancelled. Any thread.
    std::vector<std::shared_ptr<CoreOperation>> operations() const;
    // While suspended nothing new starts.
    void setSuspended(bool suspended);
    bool isSuspended() const;
    void cancelAllOperations();

private:
    struct State;

    // Shared with the observers installed on the operations, which hold it weakly: an operation that outlives
    // the queue then announces its changes to nobody.
    std::shared_ptr<State> m_state;
};

} // namespace quillory
