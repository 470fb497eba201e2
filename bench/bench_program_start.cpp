// The real `quillory` program with 3,000 applications, on its own Xvfb, session bus, HOME and destination,
// with a status bar on that bus as a desktop's panel serves it:
// - the time from process start to the status item registered with the status bar, and to the program idle
//   in its event loop (the catalogue loads in the background);
// - resident memory and idle CPU with the window never opened, once the catalogue has loaded;
// - the same after the window was opened (by a second start, as a user starts the program again) and closed
//   with Ctrl+W.
// With --no-status-bar there is none, and the program opens its window after ten seconds instead.
// Usage: bench_program_start [idle seconds] [--bundles N] [--binary PATH] [--no-status-bar]
//        (default: 60, 3000)
#include "ProcessSample.h"
#include "ProgramSandbox.h"
#include "StatusNotifierWatcher.h"
#include "plist/PropertyListWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <cstdio>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::bench;

namespace {

constexpr double startBudgetMs = 300;
constexpr double memoryBudgetMb = 80;
constexpr double idleBudgetPercent = 0.1;
// What the catalogue load and a window's closing leave behind settles before memory and idle time are read.
constexpr auto settle = std::chrono::seconds(3);

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        ProgramSandbox::fail(u"cannot write "_s + path);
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

// Reads the program's standard error until `marker` shows; milliseconds since `startedAt` when it showed.
double waitForMarker(QProcess& program, QByteArray& seen, const QByteArray& marker, qint64 startedAt) {
    while (!seen.contains(marker)) {
        if (!program.waitForReadyRead(60000))
            ProgramSandbox::fail(u"no \"%1\" from the program: "_s.arg(QString::fromUtf8(marker)) +
                                 QString::fromUtf8(seen));
        seen += program.readAllStandardError();
    }
    return double(monotonicClockNanoseconds() - startedAt) / 1e6;
}

// Milliseconds since `startedAt` at which the program's status item registered with the status bar.
double waitForStatusItem(const StatusNotifierWatcher& statusBar, qint64 startedAt) {
    for (int waited = 0; statusBar.firstRegistration() == 0; ++waited) {
        if (waited > 20000)
            ProgramSandbox::fail(u"the status item never registered with the status bar"_s);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return double(statusBar.firstRegistration() - startedAt) / 1e6;
}

// The program's visible windows, from the X server.
QStringList visibleWindows(ProgramSandbox& sandbox, qint64 pid) {
    QProcess search;
    sandbox.start(search, u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--pid"_s, QString::number(pid)});
    if (!search.waitForFinished(10000))
        ProgramSandbox::fail(u"xdotool (Debian package xdotool) did not answer"_s);
    return QString::fromUtf8(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// The first of the program's windows to become visible within `milliseconds`.
QString waitForWindow(ProgramSandbox& sandbox, qint64 pid, int milliseconds) {
    for (int waited = 0;; waited += 50) {
        if (const QStringList windows = visibleWindows(sandbox, pid); !windows.isEmpty())
            return windows.first();
        if (waited > milliseconds)
            ProgramSandbox::fail(u"no window of the program became visible"_s);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// A second start of the program brings the first one's window up; Ctrl+W in it closes it again.
void openAndCloseTheWindow(ProgramSandbox& sandbox, const QString& binary, qint64 pid) {
    QProcess second;
    sandbox.start(second, binary, {});
    if (!second.waitForFinished(20000) || second.exitCode() != 0)
        ProgramSandbox::fail(u"a second start did not hand over to the first: "_s +
                             QString::fromUtf8(second.readAllStandardError()));
    const QString window = waitForWindow(sandbox, pid, 10000);
    // Shown for a moment, as a user would look at it, before it closes.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    QProcess close;
    sandbox.start(close, u"xdotool"_s,
                  {u"windowfocus"_s, u"--sync"_s, window, u"key"_s, u"--clearmodifiers"_s, u"ctrl+w"_s});
    close.waitForFinished(10000);
    for (int tries = 0; !visibleWindows(sandbox, pid).isEmpty(); ++tries) {
        if (tries > 200)
            ProgramSandbox::fail(u"Ctrl+W did not close the window"_s);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

struct IdleReading {
    double residentMb = 0;
    double cpuPercent = 0;
    double schedulerPercent = 0;
    double wakeupsPerSecond = 0;
    double seconds = 0;
    int threadsEnded = 0;
};

IdleReading readIdle(qint64 pid, int seconds, const QByteArray& log) {
    std::this_thread::sleep_for(settle);
    const std::optional<ProcessSample> start = ProcessSample::of(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const std::optional<ProcessSample> end = ProcessSample::of(pid);
    if (!start || !end)
        ProgramSandbox::fail(u"the program ended while idle: "_s + QString::fromUtf8(log));
    return {double(start->residentKb) / 1024.0, end->cpuPercentSince(*start),
            end->schedulerPercentSince(*start), end->wakeupsPerSecondSince(*start),
            end->secondsSince(*start),          end->threadsEndedSince(*start)};
}

void printIdle(const char* when, const IdleReading& reading) {
    std::printf("resident memory, %-27s %8.1f MB  (budget %.0f MB, %.2f of it)\n", when, reading.residentMb,
                memoryBudgetMb, reading.residentMb / memoryBudgetMb);
    std::printf("idle CPU over %2.0f s, %-24s %8.4f %%   (budget %.1f %%, %.2f of it)\n", reading.seconds,
                when, reading.cpuPercent, idleBudgetPercent, reading.cpuPercent / idleBudgetPercent);
    std::printf("    scheduler reading %.4f %%, %.2f wakeups/s", reading.schedulerPercent,
                reading.wakeupsPerSecond);
    if (reading.threadsEnded > 0)
        std::printf(" (without %d threads that ended in between)", reading.threadsEnded);
    std::printf("\n");
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    int seconds = 60;
    int bundles = 3000;
    bool statusBarShown = true;
    QString binary = QStringLiteral(QUILLORY_BINARY);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        bool ok = true;
        if (arguments[index] == u"--binary"_s && index + 1 < arguments.size())
            binary = arguments[++index];
        else if (arguments[index] == u"--bundles"_s && index + 1 < arguments.size())
            bundles = arguments[++index].toInt(&ok);
        else if (arguments[index] == u"--no-status-bar"_s)
            statusBarShown = false;
        else
            seconds = arguments[index].toInt(&ok);
        if (!ok || seconds < 1 || bundles < 1)
            ProgramSandbox::fail(u"usage: bench_program_start [idle seconds] [--bundles N] [--binary PATH] "
                                 u"[--no-status-bar]"_s);
    }

    ProgramSandbox sandbox(ProgramSandbox::Display::xvfb, u"1280x800x24"_s);
    std::optional<StatusNotifierWatcher> statusBar;
    if (statusBarShown)
        statusBar.emplace(sandbox.busAddress());
    generate(sandbox.home(), bundles);
    sandbox.chooseDestination(binary);

    sandbox.environment().insert(u"QUILLORY_STARTUP_MARKERS"_s, u"1"_s);
    QProcess program;
    program.setReadChannel(QProcess::StandardError);
    const qint64 startedAt = monotonicClockNanoseconds();
    sandbox.start(program, binary, {});
    if (!program.waitForStarted(10000))
        ProgramSandbox::fail(u"the program did not start"_s);
    const qint64 pid = program.processId();
    QByteArray log;
    const double idleMs = waitForMarker(program, log, "window built, event loop idle", startedAt);
    const double statusItemMs = statusBar ? waitForStatusItem(*statusBar, startedAt) : 0;
    const double loadedMs = waitForMarker(program, log, "catalogue loaded", startedAt);

    if (!statusBar)
        waitForWindow(sandbox, pid, 20000);
    const IdleReading neverOpened = readIdle(pid, seconds, log);
    std::optional<IdleReading> afterClose;
    if (statusBar) {
        openAndCloseTheWindow(sandbox, binary, pid);
        afterClose = readIdle(pid, seconds, log);
    }

    ::kill(pid_t(pid), SIGTERM);
    const bool stopped = program.waitForFinished(10000) && program.exitStatus() == QProcess::NormalExit &&
                         program.exitCode() == 0;
    ProgramSandbox::stop(program);

    std::printf("%d bundles; the catalogue arrived %.0f ms after process start\n", bundles, loadedMs);
    if (statusBar)
        std::printf("start to the status item shown:             %8.1f ms  (budget %.0f ms, %.2f of it)\n",
                    statusItemMs, startBudgetMs, statusItemMs / startBudgetMs);
    else
        std::printf("no status bar: the window opened after ten seconds and stays open\n");
    std::printf("start to the event loop idle:               %8.1f ms  (budget %.0f ms, %.2f of it)\n",
                idleMs, startBudgetMs, idleMs / startBudgetMs);
    printIdle(statusBar ? "window never opened:" : "window open, idle:", neverOpened);
    if (afterClose)
        printIdle("window opened and closed:", *afterClose);
    std::printf("stopped on SIGTERM: %s\n", stopped ? "yes" : "no");
    return stopped ? 0 : 1;
}
