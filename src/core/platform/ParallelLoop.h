#pragma once

#include <cstddef>
#include <functional>

namespace quillory {

// Runs body(0) ... body(count - 1) on the calling thread and a few helper threads, and returns when all
// are done. The bodies must be independent of each other.
class ParallelLoop final {
public:
    static void run(std::size_t count, const std::function<void(std::size_t)>& body);
    // The cores this process may run on: fewer than the machine has under a CPU affinity mask.
    static unsigned availableCores();
};

} // namespace quillory
