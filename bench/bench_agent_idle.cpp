// The idle cost of a real `quillory agent`: the CPU time it takes while nothing happens, against the floor of
// 0.05 % of one core. The agent runs with a temporary HOME and destination, its own session bus and no X
// display (or, with --xvfb, its own virtual X server): nothing here touches the desktop. Usage:
// bench_agent_idle [seconds] [--xvfb]   (default: 60 seconds)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <optional>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr double floorPercent = 0.05;
constexpr int settleSeconds = 3; // the catalogue load and the first refresh at start are not idle time

[[noreturn]] void fail(const QString& message) {
    std::fprintf(stderr, "bench_agent_idle: %s\n", qPrintable(message));
    std::exit(1);
}

// The helpers go when the benchmark goes, even when it is killed.
void endWithThisProgram(QProcess& process) {
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// utime + stime of the whole process (exited threads included), in clock ticks: fields 14 and 15 of
// /proc/<pid>/stat, counted after the parenthesised command name, which may hold spaces.
std::optional<qint64> cpuTicks(qint64 pid) {
    QFile file(u"/proc/%1/stat"_s.arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray stat = file.readAll();
    const qsizetype end = stat.lastIndexOf(')');
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(end + 2).split(' ');
    // fields[0] is field 3 (state); utime is field 14, stime field 15.
    if (fields.size() < 13)
        return std::nullopt;
    return fields[11].toLongLong() + fields[12].toLongLong();
}

// Voluntary and involuntary context switches of every live thread: how often the agent wakes up.
qint64 contextSwitches(qint64 pid) {
    qint64 total = 0;
    const QDir tasks(u"/proc/%1/task"_s.arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task) + u"/status"_s);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return total;
}

// Nanoseconds on a CPU of every live thread (first field of /proc/<pid>/task/<tid>/schedstat): a finer
// reading than the clock ticks of /proc/<pid>/stat, which come in steps of 10 ms.
qint64 runNanoseconds(qint64 pid) {
    qint64 total = 0;
    const QDir tasks(u"/proc/%1/task"_s.arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task) + u"/schedstat"_s);
        if (file.open(QIODevice::ReadOnly))
            total += file.readAll().split(' ').value(0).toLongLong();
    }
    return total;
}

int threadCount(qint64 pid) {
    return int(QDir(u"/proc/%1/task"_s.arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// A line a helper prints on standard output once it is ready (the bus address, the display number).
QString firstLine(QProcess& process, const QString& what) {
    QElapsedTimer waited;
    waited.start();
    while (!process.canReadLine() && process.state() == QProcess::Running && waited.elapsed() < 20000)
        process.waitForReadyRead(1000);
    const QString line = QString::fromUtf8(process.readLine()).trimmed();
    if (line.isEmpty())
        fail(what + u" did not start: "_s + QString::fromUtf8(process.readAllStandardError()));
    return line;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    int seconds = 60;
    bool xvfb = false;
    QString binary = QStringLiteral(QUILLORY_BINARY);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        bool ok = true;
        if (arguments[index] == u"--xvfb"_s)
            xvfb = true;
        else if (arguments[index] == u"--binary"_s && index + 1 < arguments.size())
            binary = arguments[++index];
        else if (seconds = arguments[index].toInt(&ok); !ok || seconds < 1)
            fail(u"usage: bench_agent_idle [seconds] [--xvfb] [--binary PATH]"_s);
    }

    QTemporaryDir root;
    if (!root.isValid())
        fail(u"no temporary folder"_s);
    const QString home = root.filePath(u"home"_s);
    const QString destination = root.filePath(u"Cloud"_s);
    const QString runtime = root.filePath(u"runtime"_s);
    for (const QString& folder : {home + u"/Library/Preferences"_s, destination, runtime})
        QDir().mkpath(folder);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, home);
    environment.insert(u"XDG_CONFIG_HOME"_s, root.filePath(u"config"_s));
    environment.insert(u"XDG_CACHE_HOME"_s, root.filePath(u"cache"_s));
    environment.insert(u"XDG_DATA_HOME"_s, root.filePath(u"data"_s));
    environment.insert(u"XDG_RUNTIME_DIR"_s, runtime);
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    environment.remove(u"XAUTHORITY"_s);

    QProcess bus;
    endWithThisProgram(bus);
    bus.setProcessEnvironment(environment);
    bus.start(u"dbus-daemon"_s,
              {u"--session"_s, u"--print-address"_s, u"--nofork"_s, u"--address=unix:dir="_s + runtime});
    if (!bus.waitForStarted(10000))
        fail(u"dbus-daemon (Debian package dbus-daemon) could not be started"_s);
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, firstLine(bus, u"dbus-daemon"_s));

    QProcess display;
    if (xvfb) {
        endWithThisProgram(display);
        display.start(u"Xvfb"_s, {u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s, u"-screen"_s, u"0"_s,
                                  u"640x480x24"_s});
        if (!display.waitForStarted(10000))
            fail(u"Xvfb (Debian package xvfb) could not be started"_s);
        environment.insert(u"DISPLAY"_s, u":"_s + firstLine(display, u"Xvfb"_s));
    }

    QProcess config;
    config.setProcessEnvironment(environment);
    config.start(binary, {u"config"_s, u"set"_s, u"quilloryUrl"_s, destination});
    if (!config.waitForFinished(30000) || config.exitCode() != 0)
        fail(u"config set failed: "_s + QString::fromUtf8(config.readAllStandardError()));

    QProcess agent;
    endWithThisProgram(agent);
    agent.setProcessEnvironment(environment);
    agent.setReadChannel(QProcess::StandardError);
    agent.start(binary, {u"agent"_s});
    QByteArray err;
    while (!err.contains("running as") && agent.waitForReadyRead(30000))
        err += agent.readAllStandardError();
    if (!err.contains("running as"))
        fail(u"the agent did not start: "_s + QString::fromUtf8(err));
    const qint64 pid = agent.processId();
    std::this_thread::sleep_for(std::chrono::seconds(settleSeconds));

    const std::optional<qint64> startTicks = cpuTicks(pid);
    const qint64 startSwitches = contextSwitches(pid);
    const qint64 startNanoseconds = runNanoseconds(pid);
    QElapsedTimer elapsed;
    elapsed.start();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const std::optional<qint64> endTicks = cpuTicks(pid);
    const qint64 endSwitches = contextSwitches(pid);
    const qint64 endNanoseconds = runNanoseconds(pid);
    const double wall = double(elapsed.nsecsElapsed()) / 1e9;
    const int threads = threadCount(pid);
    if (!startTicks || !endTicks)
        fail(u"the agent ended while idle: "_s + QString::fromUtf8(err + agent.readAllStandardError()));

    ::kill(pid_t(pid), SIGTERM);
    const bool stopped =
        agent.waitForFinished(10000) && agent.exitStatus() == QProcess::NormalExit && agent.exitCode() == 0;
    stop(agent);
    stop(display);
    stop(bus);

    const double ticksPerSecond = double(::sysconf(_SC_CLK_TCK));
    const double percent = double(*endTicks - *startTicks) / ticksPerSecond / wall * 100.0;
    std::printf(
        "agent idle CPU over %.0f s%s: %.4f %% of one core (floor %.2f %%, ratio %.2f; stat resolution"
        " %.4f %%, scheduler reading %.4f %%); %.2f wakeups/s over %d threads; stopped on SIGTERM: %s\n",
        wall, xvfb ? " (own Xvfb)" : " (no display)", percent, floorPercent, percent / floorPercent,
        100.0 / ticksPerSecond / wall, double(endNanoseconds - startNanoseconds) / 1e9 / wall * 100.0,
        double(endSwitches - startSwitches) / wall, threads, stopped ? "yes" : "no");
    return stopped ? 0 : 1;
}
