#include "core/platform/ChildProcess.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// posix_spawn and poll rather than QProcess: no QObject, so no thread affinity and no event loop to worry
// about on pool threads; both pipes are served by one poll loop so standard error is dropped as it
// arrives instead of piling up; and the child gets exactly the descriptors and signal state chosen here.

namespace quillory {

namespace {

void closeAll(std::initializer_list<int> fds) {
    for (const int fd : fds) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool openPipe(std::array<int, 2>& fds) {
    // Close-on-exec from birth: a command another thread spawns meanwhile must not inherit our ends.
    if (::pipe2(fds.data(), O_CLOEXEC) != 0)
        return false;
    // Only our end is non-blocking; the child writes to an ordinary pipe.
    const int flags = ::fcntl(fds[0], F_GETFL);
    return flags >= 0 && ::fcntl(fds[0], F_SETFL, flags | O_NONBLOCK) == 0;
}

enum class DrainState { empty, closed };

// Reads everything available right now; `sink` null throws it away.
DrainState drain(int fd, QByteArray* sink) {
    std::array<char, 16384> buffer;
    for (;;) {
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count > 0) {
            if (sink)
                sink->append(buffer.data(), count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return DrainState::empty;
        return DrainState::closed;
    }
}

// Serves both pipes until the child exits. With a pidfd the wait ends when the child does, even if a
// background job it started still holds the pipes open; without one it ends when both pipes close.
QByteArray collectOutput(pid_t child, int out, int err) {
    // Through syscall(): glibc 2.36 declares pidfd_open() without C linkage, so C++ cannot link it.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    QByteArray output;
    std::array<pollfd, 3> fds{pollfd{out, POLLIN, 0}, pollfd{err, POLLIN, 0}, pollfd{pidfd, POLLIN, 0}};
    while (pidfd >= 0 || fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && fds[i].revents != 0 &&
                drain(fds[i].fd, i == 0 ? &output : nullptr) == DrainState::closed)
                fds[i].fd = -1; // poll skips negative descriptors
        }
        if (fds[2].revents != 0) {
            // Whatever the child wrote is already in the pipes; take it and stop.
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd >= 0)
                    drain(fds[i].fd, i == 0 ? &output : nullptr);
            }
            break;
        }
    }
    closeAll({pidfd});
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return output;
}

} // namespace

std::expected<QByteArray, ChildProcess::Failure> ChildProcess::run(const QByteArray& program,
                                                                   const QList<QByteArray>& arguments) {
    std::array<int, 2> out{-1, -1};
    std::array<int, 2> err{-1, -1};
    if (!openPipe(out) || !openPipe(err)) {
        closeAll({out[0], out[1], err[0], err[1]});
        return std::unexpected(Failure::pipeUnavailable);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // Descriptors the program opened without close-on-exec are none of the command's business.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Worker threads may block signals and the program may ignore SIGPIPE; commands expect neither.
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigaddset(&signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    QByteArray path = program;
    QList<QByteArray> words = arguments;
    std::vector<char*> argv{path.data()};
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, path.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Our copies of the write ends must go, or the pipes never report end of file.
    closeAll({out[1], err[1]});
    if (spawned != 0) {
        closeAll({out[0], err[0]});
        return std::unexpected(Failure::spawnFailed);
    }
    QByteArray output = collectOutput(child, out[0], err[0]);
    closeAll({out[0], err[0]});
    return output;
}

} // namespace quillory
