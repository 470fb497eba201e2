#pragma once

namespace quillory {

class CoreOperation;

// Told when an operation completes or is cancelled, on the thread that did it.
class CoreOperationDelegate {
public:
    virtual void operationDidComplete(CoreOperation& operation) = 0;
    virtual void operationDidCancel(CoreOperation& operation) = 0;

protected:
    ~CoreOperationDelegate() = default;
};

} // namespace quillory
