/*
 * Ties helper processes to the life of the test program and stops them within a bounded wait.
 */
#include "support/ChildProcess.h"

#include <csignal>
#include <sys/prctl.h>

namespace quillory::test {

void ChildProcess::endWithThisProgram(QProcess& process) {
    // Must be set before the process starts; it runs in the child just before exec.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

void ChildProcess::stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace quillory::test
