#pragma once

#include "app/cli/CommandEventLoop.h"
#include "support/ManualDispatch.h"

namespace quillory::test {

// Runs a command's waits in the virtual time of a manual dispatch, a tenth of a second per step. The agent's
// runUntilStopped() plays `script` once per step until it answers true: that is how a test drives the agent.
class ManualCommandEventLoop final : public CommandEventLoop {
public:
    static constexpr std::chrono::milliseconds step{100};

    explicit ManualCommandEventLoop(ManualDispatch& dispatch) : m_dispatch(dispatch) {}

    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) override {
        const std::chrono::milliseconds end = m_dispatch.now() + timeout;
        const std::chrono::milliseconds slowest = m_dispatch.now() + std::min(m_minimumWait, timeout);
        m_dispatch.runUntilIdle();
        while (!done() || m_dispatch.now() < slowest) {
            if (m_dispatch.now() >= end)
                return false;
            m_dispatch.advance(step);
        }
        return true;
    }
    bool listenForStop() override { return true; }
    void runUntilStopped() override {
        runUntil([this] { return m_script && m_script(m_dispatch.now()); }, std::chrono::hours(1));
    }

    // Asked at every step with the virtual time; true stops the agent.
    std::function<bool(std::chrono::milliseconds now)> m_script;
    // Every wait lasts at least this long, as on a slow disk: what a command's timers do meanwhile shows.
    std::chrono::milliseconds m_minimumWait{0};

private:
    ManualDispatch& m_dispatch;
};

} // namespace quillory::test
