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
    // From now on, a request to stop (SIGTERM or SIGINT in the program) is kept for runUntilStopped() instead
    // of ending the process; false when it cannot be. Called early, so a request during start-up is not lost.
    [[nodiscard]] virtual bool listenForStop() = 0;
    // Runs until the process is asked to stop, at once when it already was; needs listenForStop().
    virtual void runUntilStopped() = 0;
};

} // namespace quillory
