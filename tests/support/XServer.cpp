#include "support/XServer.h"

#include "support/ChildProcess.h"
#include "support/FixtureWindowProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quillory::test {

namespace {

QString socketPath(int display) {
    return u"/tmp/.X11-unix/X%1"_s.arg(display);
}

bool displayInUse(int display) {
    return QFileInfo::exists(socketPath(display)) || QFileInfo::exists(u"/tmp/.X%1-lock"_s.arg(display));
}

bool acceptsConnections(int display) {
    const QByteArray path = QFile::encodeName(socketPath(display));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (static_cast<size_t>(path.size()) >= sizeof(address.sun_path))
        return false;
    std::copy(path.begin(), path.end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

// A display number nobody has claimed, far above those that servers started with -displayfd take (they
// count up from 0); spread by process id so that test programs running side by side rarely pick the same.
int unusedDisplay() {
    const int first = 1000 + static_cast<int>(::getpid() % 4000);
    for (int display = first; display < first + 1000; ++display)
        if (!displayInUse(display))
            return display;
    return -1;
}

} // namespace

XServer::XServer() {
    ChildProcess::endWithThisProgram(m_process);
    ChildProcess::endWithThisProgram(m_windowManager);
}

XServer::~XServer() {
    shutDown();
}

std::unique_ptr<XServer> XServer::start(const QStringList& extraArguments, QString* error) {
    auto server = std::make_unique<XServer>();
    QProcess& process = server->m_process;
    // The server picks a free display number itself and writes it to standard output once it accepts
    // connections: test programs running side by side can never pick the same one.
    // -noreset: a short-lived client that was the only one (xprop, xdotool) would otherwise have the server
    // reset itself under the next one that connects.
    process.start(u"Xvfb"_s, QStringList{u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s, u"-noreset"_s,
                                         u"-screen"_s, u"0"_s, u"640x480x24"_s} +
                                 extraArguments);
    if (!process.waitForStarted(10000)) {
        *error = process.errorString();
        return {};
    }
    QElapsedTimer waited;
    waited.start();
    while (!process.canReadLine() && process.state() == QProcess::Running && waited.elapsed() < 20000)
        process.waitForReadyRead(100);
    bool ok = false;
    const int display = process.readLine().trimmed().toInt(&ok);
    if (!ok || process.state() != QProcess::Running || !acceptsConnections(display)) {
        *error = QString::fromLocal8Bit(process.readAllStandardError());
        ChildProcess::stop(process);
        return {};
    }
    server->m_display = display;
    return server;
}

QByteArray XServer::unusedDisplayName() {
    return ":" + QByteArray::number(unusedDisplay());
}

bool XServer::startWindowManager(QString* error) {
    if (!m_windowManagerHome.isValid()) {
        *error = m_windowManagerHome.errorString();
        return false;
    }
    QProcessEnvironment environment = this->environment();
    for (const QString& name : {u"XDG_CONFIG_HOME"_s, u"XDG_CACHE_HOME"_s, u"XDG_DATA_HOME"_s})
        environment.insert(name, m_windowManagerHome.path());
    m_windowManager.setProcessEnvironment(environment);
    // Its complaints (a missing menu file) matter only when it does not come up.
    const QString log = m_windowManagerHome.filePath(u"openbox.log"_s);
    m_windowManager.setStandardOutputFile(QProcess::nullDevice());
    m_windowManager.setStandardErrorFile(log);
    // Under the load of many test programs openbox now and then ends at once without a word (seen as
    // "openbox ended at once: " with an empty log); a fresh start then comes up.
    for (int attempt = 1;; ++attempt) {
        m_windowManager.start(u"openbox"_s, {u"--sm-disable"_s});
        if (!m_windowManager.waitForStarted(10000)) {
            *error = u"openbox: "_s + m_windowManager.errorString();
            return false;
        }
        QElapsedTimer waited;
        waited.start();
        while (m_windowManager.state() == QProcess::Running && waited.elapsed() < 20000) {
            if (windowManagerIsReady())
                return true;
            m_windowManager.waitForFinished(50);
        }
        const bool ended = m_windowManager.state() != QProcess::Running;
        const QString how = m_windowManager.exitStatus() == QProcess::CrashExit
                                ? u"killed by a signal"_s
                                : u"exit status "_s + QString::number(m_windowManager.exitCode());
        *error =
            ended ? u"openbox ended at once ("_s + how + u')' : u"openbox did not take over the screen"_s;
        ChildProcess::stop(m_windowManager);
        QFile messages(log);
        if (messages.open(QIODevice::ReadOnly))
            *error += u": "_s + QString::fromLocal8Bit(messages.readAll()).trimmed();
        if (!ended || attempt == 3)
            break;
    }
    return false;
}

bool XServer::windowManagerIsReady() {
    // An EWMH window manager names its check window on the root once it has taken over the screen.
    QProcess xprop;
    xprop.setProcessEnvironment(environment());
    xprop.start(u"xprop"_s, {u"-root"_s, u"_NET_SUPPORTING_WM_CHECK"_s});
    if (!xprop.waitForFinished(5000) || xprop.exitCode() != 0 ||
        !xprop.readAllStandardOutput().contains("window id"))
        return false;
    // openbox names it before its event loop runs, and a window that asks to be mapped in between is never
    // mapped: it is ready once a probe window gets through.
    const QString probe = FixtureWindowProcess::program();
    if (probe.isEmpty())
        return true;
    FixtureWindowProcess window;
    QString error;
    return window.start(probe, {u"--title"_s, u"probe"_s}, environment(), &error, 1000);
}

QByteArray XServer::name() const {
    return ":" + QByteArray::number(m_display);
}

QProcessEnvironment XServer::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DISPLAY"_s, QString::fromLatin1(name()));
    return environment;
}

void XServer::shutDown() {
    ChildProcess::stop(m_windowManager);
    ChildProcess::stop(m_process);
}

} // namespace quillory::test
