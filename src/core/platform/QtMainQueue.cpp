#include "core/platform/QtMainQueue.h"

using namespace Qt::StringLiterals;

namespace quillory {

QtMainQueue::QtMainQueue() = default;

void QtMainQueue::async(std::function<void()> task) {
    // Queued events to one receiver are delivered in posting order, which keeps the queue FIFO across
    // threads.
    QMetaObject::invokeMethod(&m_context, std::move(task), Qt::QueuedConnection);
}

QString QtMainQueue::label() const {
    return u"main"_s;
}

} // namespace quillory
