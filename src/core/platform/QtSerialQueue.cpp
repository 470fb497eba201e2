/*
 * Tasks from async() and from submitters go through State::enqueue into one mutex-guarded deque,
 * which drain() empties on the queue's own thread. The thread's lambda owns the state jointly with
 * the queue, while a submitter holds it weakly. Destruction sets the stop flag, wakes the thread
 * and joins it.
 */
#include "core/platform/QtSerialQueue.h"

namespace quillory {

QtSerialQueue::QtSerialQueue(QString label, QThread::Priority priority)
    : m_label(std::move(label)), m_state(std::make_shared<State>()) {
    m_thread.reset(QThread::create([state = m_state] { state->drain(); }));
    // Shows up in debuggers and `top -H`.
    m_thread->setObjectName(m_label);
    m_thread->start(priority);
}

QtSerialQueue::~QtSerialQueue() {
    std::deque<std::function<void()>> dropped;
    {
        const std::scoped_lock lock(m_state->mutex);
        m_state->stopping = true;
        dropped.swap(m_state->tasks);
    }
    m_state->wake.notify_one();
    m_thread->wait();
    // The dropped tasks' captures are destroyed here, outside the lock, in case they post elsewhere.
}

void QtSerialQueue::async(std::function<void()> task) {
    m_state->enqueue(std::move(task));
}

QString QtSerialQueue::label() const {
    return m_label;
}

QtSerialQueue::Submitter QtSerialQueue::submitter() const {
    return [weak = std::weak_ptr<State>(m_state)](std::function<void()> task) {
        if (const std::shared_ptr<State> state = weak.lock())
            state->enqueue(std::move(task));
    };
}

void QtSerialQueue::State::enqueue(std::function<void()> task) {
    {
        const std::scoped_lock lock(mutex);
        if (stopping)
            return;
        tasks.push_back(std::move(task));
    }
    wake.notify_one();
}

void QtSerialQueue::State::drain() {
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || !tasks.empty(); });
        if (stopping)
            return;
        std::function<void()> task = std::move(tasks.front());
        tasks.pop_front();
        // Unlocked while the task runs, so that it can post to this same queue without
        // deadlocking.
        lock.unlock();
        task();
        // Destroys the captures before relocking: a capture whose destructor posts here would
        // otherwise lock a mutex this thread already holds.
        task = nullptr;
        lock.lock();
    }
}

} // namespace quillory
