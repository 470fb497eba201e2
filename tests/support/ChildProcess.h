#pragma once

#include <QProcess>

namespace quillory::test {

// Helper processes a test starts (X servers, window managers, bus daemons).
class ChildProcess final {
public:
    // The process goes when this program goes, even when it crashes before it can stop it.
    static void endWithThisProgram(QProcess& process);
    // SIGTERM, then SIGKILL when it does not end within five seconds.
    static void stop(QProcess& process);
};

} // namespace quillory::test
