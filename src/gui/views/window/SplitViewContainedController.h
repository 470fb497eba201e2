#pragma once

class QWidget;

namespace quillory {

// A pane controller that brings its own content for the title-bar strip above it.
class SplitViewContainedController {
public:
    virtual ~SplitViewContainedController() = default;
    // Shown in the strip from the window's left edge to the pane's trailing edge; owned by the controller.
    virtual QWidget* titlebarView() = 0;

protected:
    SplitViewContainedController() = default;
    SplitViewContainedController(const SplitViewContainedController&) = default;
    SplitViewContainedController& operator=(const SplitViewContainedController&) = default;
};

} // namespace quillory
