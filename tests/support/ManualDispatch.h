#pragma once

#include "core/platform/Dispatch.h"
#include "support/ManualQueue.h"

#include <array>
#include <deque>
#include <map>
#include <vector>

namespace quillory::test {

// Dispatch for tests: nothing runs until the test drives it, everything runs on the calling thread, and time
// is virtual (starting at 0), so waits of seconds take no time and always happen in the same order.
// Queues and timers it makes must be destroyed before it.
class ManualDispatch final : public Dispatch {
public:
    ManualDispatch();
    ~ManualDispatch() override;
    Q_DISABLE_COPY_MOVE(ManualDispatch)

    DispatchQueue& mainQueue() override { return m_mainQueue; }
    DispatchQueue& globalQueue(QualityOfService quality) override;
    std::unique_ptr<DispatchQueue> makeSerialQueue(const QString& label, QualityOfService quality) override;
    // `queue` must come from this dispatch. The call fires during advance(), once virtual time reaches it.
    void asyncAfter(std::chrono::milliseconds delay, DispatchQueue& queue,
                    std::function<void()> task) override;
    std::unique_ptr<RepeatingTimer> scheduleRepeatingTimer(std::chrono::milliseconds interval,
                                                           std::function<void()> task) override;
    // True outside tasks and inside main-queue tasks (timer ticks included).
    bool isMainThread() const override;

    std::chrono::milliseconds now() const { return m_now; }
    // Runs the ready tasks of every queue in submission order, including those they post, until none is left.
    // Not to be called from inside a task.
    void runUntilIdle();
    // Runs what is ready, then moves virtual time forward by `duration`, firing the delayed calls and timer
    // ticks that fall due in time order (ties in the order they were scheduled), each followed by
    // runUntilIdle().
    void advance(std::chrono::milliseconds duration);
    // Ready tasks plus delayed calls not yet fired; timers are not counted.
    std::size_t pendingCount() const { return m_ready.size() + m_delayed.size(); }
    // How many repeating timers were ever scheduled, stopped ones included.
    int timersScheduled() const { return m_timersScheduled; }
    // "main", a pool's label or a serial queue's label while one of its tasks runs; empty otherwise.
    QString currentQueueLabel() const { return m_currentLabel; }

private:
    friend class ManualQueue;
    friend class ManualRepeatingTimer;

    struct ReadyTask {
        int queueId;
        int timerId; // the timer whose tick this is, else -1
        std::function<void()> task;
    };
    struct DelayedCall {
        std::chrono::milliseconds due;
        quint64 sequence;
        int queueId;
        std::function<void()> task;
    };
    struct Timer {
        int id;
        std::chrono::milliseconds interval;
        std::chrono::milliseconds due;
        quint64 sequence;
        // Shared by the ticks, so state the task keeps carries over from one tick to the next.
        std::shared_ptr<std::function<void()>> task;
    };

    void submit(int queueId, std::function<void()> task, int timerId = -1);
    void forgetQueue(int queueId);
    void cancelTimer(int timerId);
    // Fires the earliest delayed call or tick due by `limit`; false when there is none.
    bool fireNext(std::chrono::milliseconds limit);

    std::chrono::milliseconds m_now{0};
    quint64 m_nextSequence = 0;
    int m_nextId = 0;
    int m_timersScheduled = 0;
    std::deque<ReadyTask> m_ready;
    std::vector<DelayedCall> m_delayed;
    std::vector<Timer> m_timers;
    std::map<int, QString> m_queueLabels;
    bool m_running = false;
    int m_currentQueue = -1;
    QString m_currentLabel;
    // Last, so that their destructors still find the containers above.
    ManualQueue m_mainQueue;
    std::array<std::unique_ptr<ManualQueue>, 4> m_globalQueues;
};

} // namespace quillory::test
