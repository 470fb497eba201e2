/*
 * Builds a temporary home, destination and environment, starts a private session bus and
 * optionally a virtual X server, and runs programs inside them. The constructor completes the
 * environment step by step: each helper is started with what is known so far, and the address it
 * prints is added for the processes started later. Setup failures end the benchmark, while normal
 * destruction stops the helpers.
 */
#include "ProgramSandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>

using namespace Qt::StringLiterals;

namespace quillory::bench {

ProgramSandbox::ProgramSandbox(Display display, const QString& screen) {
    if (!m_root.isValid())
        fail(u"no temporary folder"_s);
    m_home = m_root.filePath(u"home"_s);
    m_destination = m_root.filePath(u"Cloud"_s);
    const QString runtime = m_root.filePath(u"runtime"_s);
    for (const QString& folder : {m_home + u"/Library/Preferences"_s, m_destination, runtime})
        QDir().mkpath(folder);
    // The XDG rules require the runtime folder to be accessible to its owner alone.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(u"HOME"_s, m_home);
    m_environment.insert(u"XDG_CONFIG_HOME"_s, m_root.filePath(u"config"_s));
    m_environment.insert(u"XDG_CACHE_HOME"_s, m_root.filePath(u"cache"_s));
    m_environment.insert(u"XDG_DATA_HOME"_s, m_root.filePath(u"data"_s));
    m_environment.insert(u"XDG_RUNTIME_DIR"_s, runtime);
    // Removes the desktop's display, bus and platform choice. The bus address, and the display if
    // one is asked for, are set again below with the sandbox's own values.
    for (const QString& name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"XAUTHORITY"_s, u"QT_QPA_PLATFORM"_s,
                                u"DBUS_SESSION_BUS_ADDRESS"_s})
        m_environment.remove(name);

    start(m_bus, u"dbus-daemon"_s,
          {u"--session"_s, u"--print-address"_s, u"--nofork"_s, u"--address=unix:dir="_s + runtime});
    if (!m_bus.waitForStarted(10000))
        fail(u"dbus-daemon (Debian package dbus-daemon) could not be started"_s);
    m_environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, firstLine(m_bus, u"dbus-daemon"_s));

    if (display == Display::xvfb) {
        // With -displayfd the server picks a free display number and writes it to descriptor 1,
        // its standard output. A printed "7" becomes DISPLAY ":7".
        start(m_display, u"Xvfb"_s,
              {u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s, u"-screen"_s, u"0"_s, screen});
        if (!m_display.waitForStarted(10000))
            fail(u"Xvfb (Debian package xvfb) could not be started"_s);
        m_environment.insert(u"DISPLAY"_s, u":"_s + firstLine(m_display, u"Xvfb"_s));
    }
}

ProgramSandbox::~ProgramSandbox() {
    stop(m_display);
    stop(m_bus);
}

void ProgramSandbox::chooseDestination(const QString& binary) {
    QProcess config;
    start(config, binary, {u"config"_s, u"set"_s, u"quilloryUrl"_s, m_destination});
    if (!config.waitForFinished(30000) || config.exitCode() != 0)
        fail(u"config set failed: "_s + QString::fromUtf8(config.readAllStandardError()));
}

void ProgramSandbox::start(QProcess& process, const QString& program, const QStringList& arguments) {
    process.setProcessEnvironment(m_environment);
    // Runs in the child before the program is loaded, and the setting survives exec. Linux ties it
    // to the thread that started the child, so that thread must live as long as the child is
    // needed.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process.start(program, arguments);
}

void ProgramSandbox::fail(const QString& message) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(message));
    // std::exit does not destroy local objects, so here the helpers end through the parent-death
    // signal and not through the destructor.
    std::exit(1);
}

void ProgramSandbox::stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// A line a helper prints on standard output once it is ready (the bus address, the display number).
QString ProgramSandbox::firstLine(QProcess& process, const QString& what) {
    QElapsedTimer waited;
    waited.start();
    // Waits in steps of at most a second, for about 20 seconds in total, and gives up early when
    // the helper has exited.
    while (!process.canReadLine() && process.state() == QProcess::Running && waited.elapsed() < 20000)
        process.waitForReadyRead(1000);
    const QString line = QString::fromUtf8(process.readLine()).trimmed();
    if (line.isEmpty())
        fail(what + u" did not start: "_s + QString::fromUtf8(process.readAllStandardError()));
    return line;
}

} // namespace quillory::bench
