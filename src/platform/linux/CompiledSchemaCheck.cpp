#include "platform/linux/CompiledSchemaCheck.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// In the child: the folder's schemas opened and listed, as the store lists them. Exits 0 when that went
// through.
[[noreturn]] void readAll(const char* folder) {
    // An abort here leaves no core file and says nothing on the parent's standard error.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC); null >= 0)
        ::dup2(null, STDERR_FILENO);
    GSettingsSchemaSource* source =
        g_settings_schema_source_new_from_directory(folder, nullptr, FALSE, nullptr);
    // Only GLib's own reading of the file: no lock another thread of ours may have held at the fork is
    // taken on this path.
    if (source) {
        gchar** fixed = nullptr;
        gchar** relocatable = nullptr;
        g_settings_schema_source_list_schemas(source, FALSE, &fixed, &relocatable);
    }
    ::_exit(0);
}

} // namespace

std::optional<QString> CompiledSchemaCheck::refusal(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    const pid_t child = ::fork();
    if (child < 0)
        return u"it could not be checked (fork: "_s + QString::fromLocal8Bit(std::strerror(errno)) + u')';
    if (child == 0)
        readAll(path.constData());
    int status = 0;
    constexpr std::chrono::milliseconds step{10};
    for (std::chrono::milliseconds waited{0};; waited += step) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0 && errno != EINTR)
            return u"it could not be checked (waitpid: "_s + QString::fromLocal8Bit(std::strerror(errno)) +
                   u')';
        if (waited >= timeout) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return u"reading it took longer than "_s + QString::number(timeout.count()) + u" ms"_s;
        }
        ::usleep(std::chrono::microseconds(step).count());
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return std::nullopt;
    return u"it is damaged: GIO could not read it whole"_s;
}

} // namespace quillory
