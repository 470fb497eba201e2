// The real `quillory` program with 3,000 applications: the time from process start to the program idle in its
// event loop with the main window built and the status item installed (there is no status bar under a bare
// X server, so "shown" is the moment the program reports, with QUILLORY_STARTUP_MARKERS set, that control is
// back in the event loop after the start), resident memory with the window closed once the catalogue has
// loaded, and idle CPU with the window closed. The program runs on its own Xvfb, session bus, HOME and
// destination. Usage: bench_program_start [idle seconds] [--bundles N] [--binary PATH]   (default: 60, 3000)
#include "plist/PropertyListWriter.h"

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
using namespace quillory;

namespace {

constexpr double startFloorMs = 300;
constexpr double memoryFloorMb = 80;
constexpr double idleFloorPercent = 0.1;

[[noreturn]] void fail(const QString& message) {
    std::fprintf(stderr, "bench_program_start: %s\n", qPrintable(message));
    std::exit(1);
}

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

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        fail(u"cannot write "_s + path);
}

// `bundles` applications in the user's folders, each with an Info.plist of a few KB and, for most, a
// preferences file; a fifth lie one folder deeper, one in forty is an agent the catalogue drops.
void generate(const QString& home, int bundles) {
    for (int i = 0; i < bundles; ++i) {
        const QString identifier = u"com.vendor%1.app%2"_s.arg(i % 97).arg(i);
        QString bundle = i % 10 == 9  ? home + u"/App %1.app"_s.arg(i)
                         : i % 5 == 0 ? home + u"/Applications/Utilities/App %1.app"_s.arg(i)
                                      : home + u"/Applications/App %1.app"_s.arg(i);
        if (i % 40 == 0)
            bundle.replace(u".app"_s, u" Agent.app"_s);
        PlistValue::Dictionary info;
        for (int key = 0; key < 40 + i % 60; ++key)
            info[u"LSKey%1"_s.arg(key)] = u"value "_s.repeated(1 + key % 8);
        info[u"CFBundleIdentifier"_s] = identifier;
        info[u"CFBundleName"_s] = u"App %1"_s.arg(i);
        info[u"CFBundleShortVersionString"_s] = u"1.%1"_s.arg(i % 10);
        info[u"CFBundleVersion"_s] = QString::number(100 + i);
        const auto format = i % 3 == 0 ? PropertyListFormat::binary : PropertyListFormat::xml;
        writeFile(bundle + u"/Contents/Info.plist"_s, PropertyListWriter::write(info, format));
        writeFile(bundle + u"/Contents/MacOS/app"_s, QByteArray(64, 'b'));
        if (i % 25 == 0)
            continue;
        PlistValue::Dictionary preferences;
        for (int key = 0; key < 20 + i % 200; ++key)
            preferences[u"Pref%1"_s.arg(key)] = PlistValue::fromInteger(key * 7);
        writeFile(home + u"/Library/Preferences/"_s + identifier + u".plist"_s,
                  PropertyListWriter::write(preferences,
                                            i % 2 ? PropertyListFormat::binary : PropertyListFormat::xml));
    }
}

std::optional<qint64> cpuTicks(qint64 pid) {
    QFile file(u"/proc/%1/stat"_s.arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray stat = file.readAll();
    const qsizetype end = stat.lastIndexOf(')');
    const QList<QByteArray> fields = stat.mid(end + 2).split(' ');
    if (end < 0 || fields.size() < 13)
        return std::nullopt;
    return fields[11].toLongLong() + fields[12].toLongLong();
}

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

// VmRSS of /proc/<pid>/status, in kB.
qint64 residentKb(qint64 pid) {
    QFile file(u"/proc/%1/status"_s.arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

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

// Reads the program's standard error until `marker` shows; the time it showed, from `clock`'s start.
double waitForMarker(QProcess& program, QByteArray& seen, const QByteArray& marker,
                     const QElapsedTimer& clock) {
    while (!seen.contains(marker)) {
        if (!program.waitForReadyRead(60000))
            fail(u"no \"%1\" from the program: "_s.arg(QString::fromUtf8(marker)) + QString::fromUtf8(seen));
        seen += program.readAllStandardError();
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    int seconds = 60;
    int bundles = 3000;
    QString binary = QStringLiteral(QUILLORY_BINARY);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        bool ok = true;
        if (arguments[index] == u"--binary"_s && index + 1 < arguments.size())
            binary = arguments[++index];
        else if (arguments[index] == u"--bundles"_s && index + 1 < arguments.size())
            bundles = arguments[++index].toInt(&ok);
        else
            seconds = arguments[index].toInt(&ok);
        if (!ok || seconds < 1 || bundles < 1)
            fail(u"usage: bench_program_start [idle seconds] [--bundles N] [--binary PATH]"_s);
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
    generate(home, bundles);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, home);
    environment.insert(u"XDG_CONFIG_HOME"_s, root.filePath(u"config"_s));
    environment.insert(u"XDG_CACHE_HOME"_s, root.filePath(u"cache"_s));
    environment.insert(u"XDG_DATA_HOME"_s, root.filePath(u"data"_s));
    environment.insert(u"XDG_RUNTIME_DIR"_s, runtime);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    environment.remove(u"XAUTHORITY"_s);
    environment.remove(u"QT_QPA_PLATFORM"_s);

    QProcess bus;
    endWithThisProgram(bus);
    bus.setProcessEnvironment(environment);
    bus.start(u"dbus-daemon"_s,
              {u"--session"_s, u"--print-address"_s, u"--nofork"_s, u"--address=unix:dir="_s + runtime});
    if (!bus.waitForStarted(10000))
        fail(u"dbus-daemon (Debian package dbus-daemon) could not be started"_s);
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, firstLine(bus, u"dbus-daemon"_s));

    QProcess display;
    endWithThisProgram(display);
    display.start(u"Xvfb"_s, {u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s, u"-screen"_s, u"0"_s,
                              u"1280x800x24"_s});
    if (!display.waitForStarted(10000))
        fail(u"Xvfb (Debian package xvfb) could not be started"_s);
    environment.insert(u"DISPLAY"_s, u":"_s + firstLine(display, u"Xvfb"_s));

    QProcess config;
    config.setProcessEnvironment(environment);
    config.start(binary, {u"config"_s, u"set"_s, u"quilloryUrl"_s, destination});
    if (!config.waitForFinished(30000) || config.exitCode() != 0)
        fail(u"config set failed: "_s + QString::fromUtf8(config.readAllStandardError()));

    environment.insert(u"QUILLORY_STARTUP_MARKERS"_s, u"1"_s);
    QProcess program;
    endWithThisProgram(program);
    program.setProcessEnvironment(environment);
    program.setReadChannel(QProcess::StandardError);
    QElapsedTimer clock;
    clock.start();
    program.start(binary, {});
    if (!program.waitForStarted(10000))
        fail(u"the program did not start"_s);
    const qint64 pid = program.processId();
    QByteArray seen;
    const double startMs = waitForMarker(program, seen, "window built, event loop idle", clock);
    const double loadedMs = waitForMarker(program, seen, "catalogue loaded", clock);
    // The catalogue is in; what it left behind settles before memory and idle time are read.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double residentMb = double(residentKb(pid)) / 1024.0;

    const std::optional<qint64> startTicks = cpuTicks(pid);
    const qint64 startNanoseconds = runNanoseconds(pid);
    QElapsedTimer idle;
    idle.start();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const std::optional<qint64> endTicks = cpuTicks(pid);
    const qint64 endNanoseconds = runNanoseconds(pid);
    const double wall = double(idle.nsecsElapsed()) / 1e9;
    if (!startTicks || !endTicks)
        fail(u"the program ended while idle: "_s + QString::fromUtf8(seen + program.readAllStandardError()));

    ::kill(pid_t(pid), SIGTERM);
    const bool stopped = program.waitForFinished(10000) && program.exitStatus() == QProcess::NormalExit &&
                         program.exitCode() == 0;
    stop(program);
    stop(display);
    stop(bus);

    const double ticksPerSecond = double(::sysconf(_SC_CLK_TCK));
    const double idlePercent = double(*endTicks - *startTicks) / ticksPerSecond / wall * 100.0;
    const double schedulerPercent = double(endNanoseconds - startNanoseconds) / 1e9 / wall * 100.0;
    std::printf("%d bundles; the catalogue arrived %.0f ms after process start\n", bundles, loadedMs);
    std::printf("start to idle with the window built: %8.1f ms  (floor %.0f ms, ratio %.2f)\n", startMs,
                startFloorMs, startMs / startFloorMs);
    std::printf("resident memory, window closed:      %8.1f MB  (floor %.0f MB, ratio %.2f)\n", residentMb,
                memoryFloorMb, residentMb / memoryFloorMb);
    std::printf(
        "idle CPU over %.0f s, window closed: %8.4f %%   (floor %.1f %%, ratio %.2f; scheduler reading "
        "%.4f %%)\n",
        wall, idlePercent, idleFloorPercent, idlePercent / idleFloorPercent, schedulerPercent);
    std::printf("stopped on SIGTERM: %s\n", stopped ? "yes" : "no");
    return stopped ? 0 : 1;
}
