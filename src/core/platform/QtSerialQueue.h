#pragma once

#include "core/platform/Dispatch.h"

#include <QThread>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace quillory {

// Runs its tasks one after another, in submission order, on a thread of its own.
class QtSerialQueue final : public DispatchQueue {
public:
    using Submitter = std::function<void(std::function<void()>)>;

    QtSerialQueue(QString label, QThread::Priority priority);
    // Waits for the running task and drops the ones not started.
    ~QtSerialQueue() override;
    Q_DISABLE_COPY_MOVE(QtSerialQueue)

    void async(std::function<void()> task) override;
    QString label() const override;

    // Submits to this queue while it lives and drops the task once it is gone, so a delayed call may hold
    // it past the queue's destruction.
    Submitter submitter() const;

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> tasks;
        bool stopping = false;

        void enqueue(std::function<void()> task);
        void drain();
    };

    QString m_label;
    std::shared_ptr<State> m_state;
    std::unique_ptr<QThread> m_thread;
};

} // namespace quillory
