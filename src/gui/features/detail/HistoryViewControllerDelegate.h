#pragma once

#include "core/models/Application.h"
#include "core/models/HistoryVersion.h"

namespace quillory {

// What the History row asks of the pane around it, each time for the application it shows.
class HistoryViewControllerDelegate {
public:
    virtual ~HistoryViewControllerDelegate() = default;
    virtual void didRequestRestore(const Application& application, const HistoryVersion& version) = 0;
    virtual void didRequestUndo(const Application& application) = 0;
    virtual void didRequestCompare(const Application& application, const HistoryVersion& version) = 0;

protected:
    HistoryViewControllerDelegate() = default;
    HistoryViewControllerDelegate(const HistoryViewControllerDelegate&) = default;
    HistoryViewControllerDelegate& operator=(const HistoryViewControllerDelegate&) = default;
};

} // namespace quillory
