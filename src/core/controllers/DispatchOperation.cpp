#include "core/controllers/DispatchOperation.h"

namespace quillory {

DispatchOperation::DispatchOperation(Dispatch& dispatch, Closure closure)
    : m_dispatch(dispatch), m_dispatchQueue(&dispatch.globalQueue(QualityOfService::utility)),
      m_operationClosure(std::move(closure)) {}

void DispatchOperation::main() {
    execute();
    // The task keeps the operation alive until it has run.
    dispatchQueue().async(
        [self = std::static_pointer_cast<DispatchOperation>(shared_from_this())] { self->run(); });
}

void DispatchOperation::run() {
    if (isCancelled())
        return;
    m_operationClosure(*this);
}

} // namespace quillory
