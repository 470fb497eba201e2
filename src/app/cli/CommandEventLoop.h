#pragma once

#include <chrono>
#include <functional>

namespace quillory {

// Runs the program's queues while a command waits for work it started: the Qt event loop in the program,
// virtual time in tests.
class CommandEventLoop {
public:
    virtual ~CommandEventLoop() = default;
    // Runs until `done` answers true (asked again after every step) or `timeout` has passed; true when done.
    virtual bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) = 0;
    // Runs until the process is asked to stop (SIGTERM or SIGINT in the program); false when it cannot wait
    // for that.
    [[nodiscard]] virtual bool runUntilStopped() = 0;
};

} // namespace quillory
