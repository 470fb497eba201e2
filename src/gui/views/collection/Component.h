#pragma once

namespace quillory {

// What every marker of a view kind refines.
class Component {
protected:
    Component() = default;
    ~Component() = default;
};

} // namespace quillory
