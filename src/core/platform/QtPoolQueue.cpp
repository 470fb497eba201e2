#include "core/platform/QtPoolQueue.h"

#include <algorithm>

namespace quillory {

QtPoolQueue::QtPoolQueue(QString label, QThread::Priority priority) : m_label(std::move(label)) {
    m_pool.setObjectName(m_label);
    m_pool.setThreadPriority(priority);
    // File work blocks on the disk, and callers may wait for one task from another: even a one-core machine
    // needs a few threads so that such tasks still make progress together.
    m_pool.setMaxThreadCount(std::max(QThread::idealThreadCount(), 4));
}

QtPoolQueue::~QtPoolQueue() {
    m_pool.waitForDone();
}

void QtPoolQueue::async(std::function<void()> task) {
    m_pool.start(std::move(task));
}

QString QtPoolQueue::label() const {
    return m_label;
}

} // namespace quillory
