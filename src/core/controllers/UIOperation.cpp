/*
 * Runs its closure on the main queue, which the constructor selects.
 */
#include "core/controllers/UIOperation.h"

namespace quillory {

UIOperation::UIOperation(Dispatch& dispatch, Closure closure)
    : DispatchOperation(dispatch, std::move(closure)) {
    setDispatchQueue(dispatch.mainQueue());
}

} // namespace quillory
