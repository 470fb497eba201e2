#pragma once

#include "gui/views/collection/Component.h"

namespace quillory {

// Marks the blank item kind that new item kinds start from.
class PrototypeItemComponent : public Component {
protected:
    PrototypeItemComponent() = default;
    ~PrototypeItemComponent() = default;
};

} // namespace quillory
