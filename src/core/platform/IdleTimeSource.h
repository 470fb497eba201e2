#pragma once

#include <optional>

namespace quillory {

// How long the user has left the computer alone. Asked every few seconds on the main thread, so an
// implementation answers quickly and never waits long on anything outside the process.
class IdleTimeSource {
public:
    virtual ~IdleTimeSource() = default;
    // Seconds since the user's last input; nothing when it cannot be told.
    virtual std::optional<double> systemIdleTime() const = 0;
};

} // namespace quillory
