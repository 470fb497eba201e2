#include "app/cli/QtCommandEventLoop.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace quillory {

namespace {

// The self-pipe: a signal handler may only write a byte, and the event loop sleeps until that byte arrives. A
// signalfd would need the signals blocked in every thread, including the ones Qt and D-Bus start before the
// agent runs; a handler works whichever thread the signal lands on.
int stopPipe[2] = {-1, -1};

void requestStop(int) {
    const int savedErrno = errno;
    const char byte = 1;
    // A full pipe already holds a stop request.
    (void)!::write(stopPipe[1], &byte, 1);
    errno = savedErrno;
}

// Made once and kept: the handlers stay installed after the loop ends, so a second Ctrl-C while the agent
// writes its record only adds a byte nobody reads.
bool installStopHandlers() {
    static const bool installed = [] {
        if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return false;
        struct sigaction action {};
        action.sa_handler = requestStop;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
    }();
    return installed;
}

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
    return installStopHandlers();
}

void QtCommandEventLoop::runUntilStopped() {
    QEventLoop loop;
    // Sleeps in the event loop until a timer, a queue or a signal has work; nothing polls.
    QSocketNotifier notifier(stopPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&loop] {
        char bytes[64];
        while (::read(stopPipe[0], bytes, sizeof bytes) > 0) {
        }
        loop.quit();
    });
    loop.exec();
}

} // namespace quillory
