#include "core/platform/QtRepeatingTimer.h"

namespace quillory {

QtRepeatingTimer::QtRepeatingTimer(std::chrono::milliseconds interval, std::function<void()> task) {
    // Timer events are sent, not posted, so none is left over once the QTimer is gone.
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(task));
    m_timer.start(interval);
}

} // namespace quillory
