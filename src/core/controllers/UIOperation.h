#pragma once

#include "core/controllers/DispatchOperation.h"

namespace quillory {

// Work that must run on the main thread: terminating and launching applications.
class UIOperation final : public DispatchOperation {
public:
    UIOperation(Dispatch& dispatch, Closure closure);
};

} // namespace quillory
