/*
 * Work waits in m_delayed or m_timers until virtual time reaches it; fireNext() then moves the
 * earliest item into m_ready, and runUntilIdle() executes it on the calling thread. Queues and
 * timers hold no tasks of their own: they submit and cancel by id, and one counter numbers both
 * kinds. A second counter, m_nextSequence, settles ties between items due at the same moment.
 * Nothing here is locked, so a dispatch belongs to a single thread.
 */
#include "support/ManualDispatch.h"

#include "support/ManualRepeatingTimer.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quillory::test {

// The main queue gets id 0 and the four pools get 1 to 4. m_nextId is declared before m_mainQueue,
// so it already holds its starting value here.
ManualDispatch::ManualDispatch() : m_mainQueue(*this, m_nextId++, u"main"_s) {
    m_queueLabels.emplace(m_mainQueue.id(), m_mainQueue.label());
    for (const QualityOfService quality : {QualityOfService::userInteractive, QualityOfService::userInitiated,
                                           QualityOfService::utility, QualityOfService::background}) {
        auto& pool = m_globalQueues.at(static_cast<std::size_t>(quality));
        pool = std::make_unique<ManualQueue>(*this, m_nextId++, globalQueueLabel(quality));
        m_queueLabels.emplace(pool->id(), pool->label());
    }
}

ManualDispatch::~ManualDispatch() {
    // Five labels must remain, one for the main queue and four for the pools. Those queues are
    // members and remove their own labels only after this body has run.
    Q_ASSERT_X(m_queueLabels.size() == 1 + m_globalQueues.size() && m_timers.empty(), "~ManualDispatch",
               "a serial queue or timer outlives its dispatch");
}

DispatchQueue& ManualDispatch::globalQueue(QualityOfService quality) {
    return *m_globalQueues.at(static_cast<std::size_t>(quality));
}

// The quality is ignored, because tasks run in submission order whatever queue they are on.
std::unique_ptr<DispatchQueue> ManualDispatch::makeSerialQueue(const QString& label, QualityOfService) {
    auto queue = std::make_unique<ManualQueue>(*this, m_nextId++, label);
    m_queueLabels.emplace(queue->id(), label);
    return queue;
}

void ManualDispatch::asyncAfter(std::chrono::milliseconds delay, DispatchQueue& queue,
                                std::function<void()> task) {
    const auto* manual = dynamic_cast<const ManualQueue*>(&queue);
    Q_ASSERT_X(manual && m_queueLabels.contains(manual->id()), "ManualDispatch::asyncAfter",
               "the queue does not belong to this dispatch");
    // A negative delay counts as zero. Even a zero delay waits for advance(), since runUntilIdle()
    // does not look at m_delayed.
    m_delayed.push_back({m_now + std::max(delay, std::chrono::milliseconds{0}), m_nextSequence++,
                         manual->id(), std::move(task)});
}

std::unique_ptr<RepeatingTimer> ManualDispatch::scheduleRepeatingTimer(std::chrono::milliseconds interval,
                                                                       std::function<void()> task) {
    // A zero interval would tick forever within one advance().
    Q_ASSERT(interval.count() > 0);
    ++m_timersScheduled;
    const int id = m_nextId++;
    m_timers.push_back({id, interval, m_now + interval, m_nextSequence++,
                        std::make_shared<std::function<void()>>(std::move(task))});
    return std::make_unique<ManualRepeatingTimer>(*this, id);
}

bool ManualDispatch::isMainThread() const {
    return !m_running || m_currentQueue == m_mainQueue.id();
}

void ManualDispatch::runUntilIdle() {
    Q_ASSERT_X(!m_running, "ManualDispatch::runUntilIdle", "called from inside a task");
    while (!m_ready.empty()) {
        // Taken off the list first: the task may destroy its own queue or timer.
        ReadyTask next = std::move(m_ready.front());
        m_ready.pop_front();
        m_running = true;
        m_currentQueue = next.queueId;
        // Copied before the task runs, because a task that destroys its own queue also erases the
        // label from the map.
        m_currentLabel = m_queueLabels.at(next.queueId);
        next.task();
        m_running = false;
        m_currentQueue = -1;
        m_currentLabel.clear();
    }
}

void ManualDispatch::advance(std::chrono::milliseconds duration) {
    Q_ASSERT(duration.count() >= 0);
    // Fixed before any task runs. With a 30 ms timer set at 0, advance(100) ticks at 30, 60 and
    // 90, leaves the next tick due at 120 and ends with the clock at 100.
    const std::chrono::milliseconds target = m_now + duration;
    runUntilIdle();
    while (fireNext(target))
        runUntilIdle();
    m_now = target;
}

bool ManualDispatch::fireNext(std::chrono::milliseconds limit) {
    const auto earlier = [](auto due, auto sequence, auto otherDue, auto otherSequence) {
        return due < otherDue || (due == otherDue && sequence < otherSequence);
    };
    const auto call = std::ranges::min_element(m_delayed, [&](const DelayedCall& a, const DelayedCall& b) {
        return earlier(a.due, a.sequence, b.due, b.sequence);
    });
    const auto timer = std::ranges::min_element(m_timers, [&](const Timer& a, const Timer& b) {
        return earlier(a.due, a.sequence, b.due, b.sequence);
    });
    const bool callDue = call != m_delayed.end() && call->due <= limit;
    const bool timerDue = timer != m_timers.end() && timer->due <= limit;
    if (!callDue && !timerDue)
        return false;

    // On equal due times the lower sequence number goes first.
    if (callDue && (!timerDue || earlier(call->due, call->sequence, timer->due, timer->sequence))) {
        m_now = call->due;
        // Moved out before the erase destroys the element. No task runs until fireNext() has
        // returned, so the iterators cannot be invalidated by user code in between.
        DelayedCall fired = std::move(*call);
        m_delayed.erase(call);
        submit(fired.queueId, std::move(fired.task));
    } else {
        m_now = timer->due;
        // Re-armed before the tick runs, as a real timer is.
        timer->due += timer->interval;
        // The new number puts the next tick behind calls already scheduled for the same moment. A
        // 10 ms timer followed by a 20 ms call, both made at 0, gives a tick at 10, then the call
        // at 20, then the second tick.
        timer->sequence = m_nextSequence++;
        submit(
            m_mainQueue.id(), [task = timer->task] { (*task)(); }, timer->id);
    }
    return true;
}

void ManualDispatch::submit(int queueId, std::function<void()> task, int timerId) {
    m_ready.push_back({queueId, timerId, std::move(task)});
}

void ManualDispatch::forgetQueue(int queueId) {
    std::erase_if(m_ready, [queueId](const ReadyTask& ready) { return ready.queueId == queueId; });
    std::erase_if(m_delayed, [queueId](const DelayedCall& call) { return call.queueId == queueId; });
    m_queueLabels.erase(queueId);
}

// Ordinary tasks carry timer id -1 and real ids start at 0, so only this timer's ticks match.
void ManualDispatch::cancelTimer(int timerId) {
    std::erase_if(m_ready, [timerId](const ReadyTask& ready) { return ready.timerId == timerId; });
    std::erase_if(m_timers, [timerId](const Timer& timer) { return timer.id == timerId; });
}

} // namespace quillory::test
