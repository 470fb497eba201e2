// What each of the two executables costs to start: `quillory`, the command line and the agent without widget
// code, and `quillory-gui`, the status-bar program. Each runs to its first answer and out, many times: the
// command line's `--version`, and the program without a display (it loads every library it needs, then says
// it has no display); then a real `quillory agent` until it says it runs. Start time is the median wall time
// from spawn to exit, resident memory the peak as GNU time reports it (a small process that forks, so the
// figure is the binary's own, not this benchmark's before the exec). The floor is /bin/true, measured the
// same way in the same run. Usage: bench_binary_start [runs]   (default: 20)
#include "ProcessSample.h"
#include "ProgramSandbox.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

using namespace Qt::StringLiterals;
using namespace quillory::bench;

extern char** environ;

namespace {

struct Reading {
    double medianMs = 0;
    double residentMb = 0; // the largest peak of the runs
};

// Runs the command `runs` times under GNU time, in an environment without a display, its output thrown away.
Reading measure(const std::vector<std::string>& command, int runs, const QString& peakFile) {
    std::vector<std::string> environment{"HOME=/nonexistent", "PATH=/usr/bin:/bin", "QT_QPA_PLATFORM="};
    for (char** variable = environ; *variable; ++variable) {
        const std::string entry(*variable);
        if (entry.starts_with("ASAN_OPTIONS=") || entry.starts_with("UBSAN_OPTIONS="))
            environment.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> words{"/usr/bin/time", "-f", "%M", "-o", peakFile.toStdString()};
    words.insert(words.end(), command.begin(), command.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<double> times;
    Reading reading;
    for (int run = 0; run < runs; ++run) {
        const qint64 start = monotonicClockNanoseconds();
        pid_t child = -1;
        if (::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            ProgramSandbox::fail(u"cannot start /usr/bin/time (Debian package time)"_s);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        times.push_back(double(monotonicClockNanoseconds() - start) / 1e6);
        QFile peak(peakFile);
        bool ok = peak.open(QIODevice::ReadOnly);
        const QList<QByteArray> lines = peak.readAll().trimmed().split('\n');
        const double kb = lines.last().toDouble(&ok);
        if (!ok)
            ProgramSandbox::fail(u"GNU time gave no peak for "_s + QString::fromStdString(command[0]));
        reading.residentMb = std::max(reading.residentMb, kb / 1024.0);
    }
    posix_spawn_file_actions_destroy(&actions);
    std::ranges::sort(times);
    reading.medianMs = times[times.size() / 2];
    return reading;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    bool ok = true;
    const int runs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt(&ok) : 20;
    if (!ok || runs < 1)
        ProgramSandbox::fail(u"usage: bench_binary_start [runs]"_s);
    const std::string engine = QUILLORY_BINARY;
    const std::string program = QUILLORY_PROGRAM_BINARY;

    QTemporaryDir scratch;
    const QString peakFile = scratch.filePath(u"peak"_s);
    const Reading floor = measure({"/bin/true"}, runs, peakFile);
    const Reading commandLine = measure({engine, "--version"}, runs, peakFile);
    const Reading window = measure({program}, runs, peakFile);
    std::printf("median of %d starts to exit, and peak resident memory:\n", runs);
    std::printf("  /bin/true (floor)                     %8.1f ms  %7.1f MB\n", floor.medianMs,
                floor.residentMb);
    std::printf("  quillory --version                    %8.1f ms  %7.1f MB  (ratio %.2f)\n",
                commandLine.medianMs, commandLine.residentMb, commandLine.medianMs / floor.medianMs);
    std::printf("  quillory-gui, no display              %8.1f ms  %7.1f MB  (ratio %.2f)\n", window.medianMs,
                window.residentMb, window.medianMs / floor.medianMs);
    std::printf("  quillory-gui against quillory         %8.2f x   %7.2f x\n",
                window.medianMs / commandLine.medianMs, window.residentMb / commandLine.residentMb);

    // The engine as the unit runs it: from spawn to its "running as" line, and what it holds then.
    ProgramSandbox sandbox(ProgramSandbox::Display::none);
    sandbox.chooseDestination(QString::fromStdString(engine));
    QProcess agent;
    agent.setReadChannel(QProcess::StandardError);
    const qint64 started = monotonicClockNanoseconds();
    sandbox.start(agent, QString::fromStdString(engine), {u"agent"_s});
    QByteArray err;
    while (!err.contains("running as") && agent.waitForReadyRead(30000))
        err += agent.readAllStandardError();
    const double runningMs = double(monotonicClockNanoseconds() - started) / 1e6;
    if (!err.contains("running as"))
        ProgramSandbox::fail(u"the agent did not start: "_s + QString::fromUtf8(err));
    const std::optional<ProcessSample> sample = ProcessSample::of(agent.processId());
    ProgramSandbox::stop(agent);
    if (!sample)
        ProgramSandbox::fail(u"the agent ended at start"_s);
    std::printf("  quillory agent, start to running      %8.1f ms  %7.1f MB resident then  (ratio %.2f)\n",
                runningMs, double(sample->residentKb) / 1024.0, runningMs / floor.medianMs);
    return 0;
}
