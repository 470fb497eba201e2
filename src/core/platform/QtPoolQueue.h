#pragma once

#include "core/platform/Dispatch.h"

#include <QThread>
#include <QThreadPool>

namespace quillory {

// A concurrent queue: tasks start in submission order but may run side by side on the pool's threads.
class QtPoolQueue final : public DispatchQueue {
public:
    QtPoolQueue(QString label, QThread::Priority priority);
    // Waits for the tasks already submitted.
    ~QtPoolQueue() override;
    Q_DISABLE_COPY_MOVE(QtPoolQueue)

    void async(std::function<void()> task) override;
    QString label() const override;

private:
    QString m_label;
    QThreadPool m_pool;
};

} // namespace quillory
