#include "app/cli/QtCommandEventLoop.h"

#include "app/composition/StopSignals.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace quillory {

namespace {

// How often a one-off wait looks at its condition: the work it waits for finishes on other threads, and
// nothing tells the main thread when.
constexpr std::chrono::milliseconds pollInterval{25};

} // namespace

bool QtCommandEventLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    if (done())
        return true;
    const QDeadlineTimer deadline = timeout == std::chrono::milliseconds::max()
                                        ? QDeadlineTimer(QDeadlineTimer::Forever)
                                        : QDeadlineTimer(timeout);
    QEventLoop loop;
    bool finished = false;
    QTimer poll;
    poll.setInterval(pollInterval);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        finished = done();
        if (finished || deadline.hasExpired())
            loop.quit();
    });
    poll.start();
    loop.exec();
    return finished;
}

bool QtCommandEventLoop::listenForStop() {
    return StopSignals::install();
}

void QtCommandEventLoop::runUntilStopped() {
    QEventLoop loop;
    // Sleeps in the event loop until a timer, a queue or a signal has work; nothing polls.
    const StopSignals signals;
    QObject::connect(&signals, &StopSignals::stopRequested, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace quillory
