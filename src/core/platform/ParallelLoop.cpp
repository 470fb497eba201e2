/*
 * Spreads an index range over the calling thread and helper threads, which all claim their next
 * index from one shared counter, so a slow body does not hold up the rest.
 */
#include "core/platform/ParallelLoop.h"

#include <algorithm>
#include <atomic>
#include <sched.h>
#include <thread>
#include <vector>

namespace quillory {

namespace {
// Below this, starting threads costs more than it saves.
constexpr std::size_t minimumPerThread = 16;
constexpr unsigned maximumThreads = 8;

} // namespace

unsigned ParallelLoop::availableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

void ParallelLoop::run(std::size_t count, const std::function<void(std::size_t)>& body) {
    const unsigned cores = std::max(1u, std::min(availableCores(), maximumThreads));
    // Rounded down: 47 items give at most 2 threads, and fewer than 32 give at most 1, which means
    // the plain loop below.
    const auto threads = static_cast<unsigned>(std::min<std::size_t>(cores, count / minimumPerThread));
    if (threads <= 1) {
        for (std::size_t index = 0; index < count; ++index)
            body(index);
        return;
    }
    std::atomic<std::size_t> next = 0;
    const auto work = [&] {
        for (std::size_t index; (index = next.fetch_add(1, std::memory_order_relaxed)) < count;)
            body(index);
    };
    // Declared after the counter and the lambda, so the helpers are joined before what they refer
    // to is destroyed.
    std::vector<std::jthread> helpers;
    helpers.reserve(threads - 1);
    for (unsigned i = 1; i < threads; ++i)
        helpers.emplace_back(work);
    work();
}

} // namespace quillory
