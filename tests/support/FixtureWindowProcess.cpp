/*
 * Installs a copy of the fixture program, starts it and waits for the line in which it announces
 * its windows. The ids from that line are kept for the test, and the destructor kills the process
 * if it is still running.
 */
#include "support/FixtureWindowProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <sys/prctl.h>

using namespace Qt::StringLiterals;

namespace quillory::test {

FixtureWindowProcess::FixtureWindowProcess() {
    // Should the test die, its stand-in applications go with it.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

FixtureWindowProcess::~FixtureWindowProcess() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString FixtureWindowProcess::program() {
    return qEnvironmentVariable("QUILLORY_FIXTURE_WINDOW");
}

bool FixtureWindowProcess::install(const QString& path) {
    const QString source = program();
    if (source.isEmpty() || !QDir().mkpath(QFileInfo(path).path()))
        return false;
    // QFile::copy does not overwrite, so an earlier copy has to go first. A missing file is no
    // error here.
    QFile::remove(path);
    return QFile::copy(source, path) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                           QFile::ExeOther);
}

bool FixtureWindowProcess::start(const QString& path, const QStringList& arguments,
                                 const QProcessEnvironment& environment, QString* error, int timeoutMs) {
    m_process.setProcessEnvironment(environment);
    // Keeps the ready line on standard output apart from error text, which is quoted when the
    // start fails.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(path, arguments);
    if (!m_process.waitForStarted(10000)) {
        *error = path + u": "_s + m_process.errorString();
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    // Ends with a complete line, the end of the process or the timeout. In the last two cases the
    // line may be empty and then fails the check below.
    while (!m_process.canReadLine() && m_process.state() == QProcess::Running && waited.elapsed() < timeoutMs)
        m_process.waitForReadyRead(100);
    const QByteArray line = m_process.readLine().trimmed();
    if (!line.startsWith("ready 0x")) {
        *error =
            u"%1 did not get ready: %2"_s.arg(path, QString::fromLocal8Bit(m_process.readAllStandardError()));
        return false;
    }
    // Skips the six characters of "ready ", so "ready 0x1 0x2" gives 0x1 and 0x2.
    m_windowIds = QString::fromLatin1(line.mid(6)).split(u' ');
    return true;
}

qint64 FixtureWindowProcess::processIdentifier() const {
    return m_process.processId();
}

} // namespace quillory::test
