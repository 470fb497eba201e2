#pragma once

#include "app/cli/CommandEventLoop.h"

namespace quillory {

// The Qt event loop of the command line's QCoreApplication; SIGTERM and SIGINT end runUntilStopped().
class QtCommandEventLoop final : public CommandEventLoop {
public:
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) override;
    bool listenForStop() override;
    void runUntilStopped() override;
};

} // namespace quillory
