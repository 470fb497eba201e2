#pragma once

#include "core/controllers/DispatchOperation.h"

namespace quillory {

// File work, on the utility-priority global queue.
class UtilityOperation final : public DispatchOperation {
public:
    UtilityOperation(Dispatch& dispatch, Closure closure);
};

} // namespace quillory
