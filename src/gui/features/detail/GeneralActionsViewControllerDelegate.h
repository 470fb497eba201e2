#pragma once

#include "core/models/Application.h"

namespace quillory {

// What the actions view asks of the pane around it, each time for the application it shows.
class GeneralActionsViewControllerDelegate {
public:
    virtual ~GeneralActionsViewControllerDelegate() = default;
    virtual void didRequestBackup(const Application& application) = 0;
    virtual void didRequestSync(const Application& application) = 0;
    virtual void didRequestUnsync(const Application& application) = 0;

protected:
    GeneralActionsViewControllerDelegate() = default;
    GeneralActionsViewControllerDelegate(const GeneralActionsViewControllerDelegate&) = default;
    GeneralActionsViewControllerDelegate& operator=(const GeneralActionsViewControllerDelegate&) = default;
};

} // namespace quillory
