/*
 * Runs its closure on the global queue of utility quality, selected at construction.
 */
#include "core/controllers/UtilityOperation.h"

namespace quillory {

UtilityOperation::UtilityOperation(Dispatch& dispatch, Closure closure)
    : DispatchOperation(dispatch, std::move(closure)) {
    setDispatchQueue(dispatch.globalQueue(QualityOfService::utility));
}

} // namespace quillory
