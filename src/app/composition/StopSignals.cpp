/*
 * Carries a stop signal from the handler to the event loop through a process-wide pipe: install()
 * opens it, requestStop() writes to it, and a StopSignals object reads it. install() has to come
 * before the object is constructed, which otherwise watches nothing.
 */
#include "app/composition/StopSignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace quillory {

namespace {

int stopPipe[2] = {-1, -1};

void requestStop(int) {
    // write() may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const char byte = 1;
    // A full pipe already holds a stop request.
    (void)!::write(stopPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

bool StopSignals::install() {
    static const bool installed = [] {
        // Non-blocking at both ends: the handler must not hang on a full pipe, and the read loop
        // below ends once it is empty.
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

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    if (stopPipe[0] < 0)
        return;
    auto* notifier = new QSocketNotifier(stopPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[64];
        bool requested = false;
        while (::read(stopPipe[0], bytes, sizeof bytes) > 0)
            requested = true;
        if (requested)
            Q_EMIT stopRequested();
    });
}

} // namespace quillory
