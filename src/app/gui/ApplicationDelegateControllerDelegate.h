#pragma once

namespace quillory {

// Told by the launch coordinator whenever it has built a main window, so the menus can reach its panes.
class ApplicationDelegateControllerDelegate {
public:
    virtual ~ApplicationDelegateControllerDelegate() = default;
    virtual void didCreateMainWindow() = 0;
};

} // namespace quillory
