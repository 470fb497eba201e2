#include "core/platform/QtDispatch.h"

#include "core/platform/QtRepeatingTimer.h"
#include "core/platform/QtSerialQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

QThread::Priority threadPriority(QualityOfService quality) {
    switch (quality) {
    case QualityOfService::userInteractive:
        return QThread::HighestPriority;
    case QualityOfService::userInitiated:
        return QThread::HighPriority;
    case QualityOfService::utility:
        return QThread::LowPriority;
    case QualityOfService::background:
        // Not IdlePriority: on Linux that is SCHED_IDLE, which a busy machine may never schedule.
        return QThread::LowestPriority;
    }
    return QThread::NormalPriority;
}

// Rounded up: a timer started for this never fires before the deadline.
std::chrono::milliseconds remaining(const QDeadlineTimer& deadline) {
    return std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
}

} // namespace

QtDispatch::QtDispatch() : m_mainThread(QThread::currentThread()) {
    Q_ASSERT(QCoreApplication::instance() && QCoreApplication::instance()->thread() == m_mainThread);
    for (const QualityOfService quality : {QualityOfService::userInteractive, QualityOfService::userInitiated,
                                           QualityOfService::utility, QualityOfService::background})
        m_globalQueues.at(static_cast<std::size_t>(quality)) =
            std::make_unique<QtPoolQueue>(globalQueueLabel(quality), threadPriority(quality));
}

QtDispatch::~QtDispatch() = default;

DispatchQueue& QtDispatch::mainQueue() {
    return m_mainQueue;
}

DispatchQueue& QtDispatch::globalQueue(QualityOfService quality) {
    return *m_globalQueues.at(static_cast<std::size_t>(quality));
}

std::unique_ptr<DispatchQueue> QtDispatch::makeSerialQueue(const QString& label, QualityOfService quality) {
    return std::make_unique<QtSerialQueue>(label, threadPriority(quality));
}

void QtDispatch::asyncAfter(std::chrono::milliseconds delay, DispatchQueue& queue,
                            std::function<void()> task) {
    // The deadline is taken now, on the caller's clock, so the hop to the main thread does not shorten it.
    const QDeadlineTimer deadline(delay, Qt::PreciseTimer);
    Submitter submit;
    if (const auto* serial = dynamic_cast<const QtSerialQueue*>(&queue))
        submit = serial->submitter(); // a serial queue may be gone before the delay is over
    else
        submit = [&queue](std::function<void()> ready) { queue.async(std::move(ready)); };
    QMetaObject::invokeMethod(
        &m_mainQueue.context(),
        [this, deadline, submit = std::move(submit), task = std::move(task)]() mutable {
            armDelayedCall(deadline, std::move(submit), std::move(task));
        },
        Qt::QueuedConnection);
}

void QtDispatch::armDelayedCall(QDeadlineTimer deadline, Submitter submit, std::function<void()> task) {
    // Parented to the context, so a call still waiting when the dispatch goes away is dropped with it.
    auto* timer = new QTimer(&m_mainQueue.context());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, deadline, submit = std::move(submit), task = std::move(task)]() mutable {
                         // Never early, whatever rounding the event loop applies to timers.
                         if (!deadline.hasExpired()) {
                             timer->start(std::max(remaining(deadline), std::chrono::milliseconds{1}));
                             return;
                         }
                         timer->deleteLater();
                         submit(std::move(task));
                     });
    timer->start(remaining(deadline));
}

std::unique_ptr<RepeatingTimer> QtDispatch::scheduleRepeatingTimer(std::chrono::milliseconds interval,
                                                                   std::function<void()> task) {
    Q_ASSERT(isMainThread());
    return std::make_unique<QtRepeatingTimer>(interval, std::move(task));
}

bool QtDispatch::isMainThread() const {
    return QThread::currentThread() == m_mainThread;
}

} // namespace quillory
