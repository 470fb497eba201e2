/*
 * Runs a private dbus-daemon as a child process and learns its address from the first line it
 * prints. The environment has to be set before the launch to reach the daemon, and m_address is
 * filled only when start() succeeds.
 */
#include "support/SessionBusDaemon.h"

#include "support/ChildProcess.h"

using namespace Qt::StringLiterals;

namespace quillory::test {

SessionBusDaemon::~SessionBusDaemon() {
    ChildProcess::stop(m_process);
}

bool SessionBusDaemon::start(QString* error) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : {u"XDG_DATA_HOME"_s, u"XDG_DATA_DIRS"_s, u"XDG_RUNTIME_DIR"_s})
        environment.insert(name, m_directory);
    m_process.setProcessEnvironment(environment);
    ChildProcess::endWithThisProgram(m_process);
    m_process.start(u"dbus-daemon"_s, {u"--session"_s, u"--print-address"_s, u"--nofork"_s,
                                       u"--address=unix:dir="_s + m_directory});
    if (!m_process.waitForStarted(10000)) {
        *error =
            u"dbus-daemon (Debian package dbus-daemon) could not be started: "_s + m_process.errorString();
        return false;
    }
    // Waits for a whole line, as output may arrive in pieces. The loop also ends on a timeout or
    // when the daemon exits, and the prefix check below then rejects an empty line.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {
    }
    const QString address = QString::fromUtf8(m_process.readLine()).trimmed();
    if (!address.startsWith(u"unix:"_s)) {
        *error = u"dbus-daemon printed no address: "_s + address;
        return false;
    }
    m_address = address;
    return true;
}

} // namespace quillory::test
