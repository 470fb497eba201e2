#pragma once

#include "core/platform/Dispatch.h"

#include <QTimer>

namespace quillory {

// Runs its task on the main thread every interval. Create and destroy it on the main thread: the task then
// never runs once the destructor has returned.
class QtRepeatingTimer final : public RepeatingTimer {
public:
    QtRepeatingTimer(std::chrono::milliseconds interval, std::function<void()> task);
    Q_DISABLE_COPY_MOVE(QtRepeatingTimer)

private:
    QTimer m_timer;
};

} // namespace quillory
