#include "core/platform/Host.h"

namespace quillory {

// Out of line so that the vtable has one home.
Host::~Host() = default;

} // namespace quillory
