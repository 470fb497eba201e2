#include "app/cli/QtCommandEventLoop.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <csignal>

namespace quillory {

namespace {

std::atomic<bool> stopRequested{false};

void requestStop(int) {
    stopRequested.store(true);
}

// How often a waiting loop looks at its condition; a signal handler may only set a flag.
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

void QtCommandEventLoop::runUntilStopped() {
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    runUntil([] { return stopRequested.load(); }, std::chrono::milliseconds::max());
}

} // namespace quillory
