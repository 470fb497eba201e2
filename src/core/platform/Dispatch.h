#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>

namespace quillory {

enum class QualityOfService { userInteractive, userInitiated, utility, background };

// "global.userInteractive", "global.utility", ...: how the global pools name themselves.
QString globalQueueLabel(QualityOfService quality);

// A place to run work: the main thread, a serial queue, or a concurrent pool.
class DispatchQueue {
public:
    virtual ~DispatchQueue() = default;
    virtual void async(std::function<void()> task) = 0;
    virtual QString label() const = 0;
};

// Stops firing when destroyed.
class RepeatingTimer {
public:
    virtual ~RepeatingTimer() = default;
};

// Every queue, delayed call and timer the program uses comes from here, so tests can swap in virtual time.
class Dispatch {
public:
    virtual ~Dispatch() = default;

    virtual DispatchQueue& mainQueue() = 0;
    // Concurrent pools; the program uses userInteractive (icons) and utility (file work).
    virtual DispatchQueue& globalQueue(QualityOfService quality) = 0;
    // Runs its tasks one after another, in submission order. Destroying it waits for the running task
    // and drops the ones not started.
    virtual std::unique_ptr<DispatchQueue> makeSerialQueue(const QString& label,
                                                           QualityOfService quality) = 0;
    // Callable from any thread; submits the task to `queue` once at least `delay` has passed. A call whose
    // serial queue is destroyed in the meantime is dropped.
    virtual void asyncAfter(std::chrono::milliseconds delay, DispatchQueue& queue,
                            std::function<void()> task) = 0;
    // Fires on the main queue every interval until the returned timer is destroyed. Create and destroy it on
    // the main thread.
    virtual std::unique_ptr<RepeatingTimer> scheduleRepeatingTimer(std::chrono::milliseconds interval,
                                                                   std::function<void()> task) = 0;
    // Whether the calling thread is the main thread (the thread of the main queue).
    virtual bool isMainThread() const = 0;
};

} // namespace quillory
