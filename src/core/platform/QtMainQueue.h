#pragma once

#include "core/platform/Dispatch.h"

#include <QObject>

namespace quillory {

// Runs tasks on the thread that constructed it (the main thread), in the order they were posted, from
// whichever thread posts them.
class QtMainQueue final : public DispatchQueue {
public:
    QtMainQueue();
    Q_DISABLE_COPY_MOVE(QtMainQueue)

    void async(std::function<void()> task) override;
    QString label() const override;

    // Lives on the main thread; whatever is parented to it or posted to it dies with the queue.
    QObject& context() { return m_context; }

private:
    QObject m_context;
};

} // namespace quillory
