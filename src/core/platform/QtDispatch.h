#pragma once

#include "core/platform/Dispatch.h"
#include "core/platform/QtMainQueue.h"
#include "core/platform/QtPoolQueue.h"

#include <QDeadlineTimer>
#include <array>

class QThread;

namespace quillory {

// Dispatch on Qt: the main queue is the main thread's event loop, the global queues are thread pools.
// Construct it on the main thread once QCoreApplication exists. Serial queues it makes must be destroyed
// before it; pending main-queue tasks and delayed calls are dropped with it.
class QtDispatch final : public Dispatch {
public:
    QtDispatch();
    ~QtDispatch() override;
    Q_DISABLE_COPY_MOVE(QtDispatch)

    DispatchQueue& mainQueue() override;
    DispatchQueue& globalQueue(QualityOfService quality) override;
    std::unique_ptr<DispatchQueue> makeSerialQueue(const QString& label, QualityOfService quality) override;
    void asyncAfter(std::chrono::milliseconds delay, DispatchQueue& queue,
                    std::function<void()> task) override;
    // Call on the main thread.
    std::unique_ptr<RepeatingTimer> scheduleRepeatingTimer(std::chrono::milliseconds interval,
                                                           std::function<void()> task) override;
    bool isMainThread() const override;

private:
    using Submitter = std::function<void(std::function<void()>)>;

    void armDelayedCall(QDeadlineTimer deadline, Submitter submit, std::function<void()> task);

    QThread* m_mainThread;
    // Declared before the pools so that pool tasks still running at destruction can post to it.
    QtMainQueue m_mainQueue;
    std::array<std::unique_ptr<QtPoolQueue>, 4> m_globalQueues;
};

} // namespace quillory
