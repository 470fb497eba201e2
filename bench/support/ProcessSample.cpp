/*
 * Reads the CPU time, memory and context switches of a process from /proc, and turns two such
 * snapshots into rates. A snapshot combines the process-wide files with a pair of files for each
 * thread. The comparisons are called on the later snapshot with the earlier one as argument, and
 * the rates divide by the monotonic time between them, so the two must be taken at different
 * moments.
 */
#include "ProcessSample.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <algorithm>
#include <time.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quillory::bench {

namespace {

// A file that cannot be opened gives empty bytes, which the callers turn into an empty sample or
// zero values.
QByteArray readProc(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The number after `name:` in a /proc status file.
qint64 statusField(const QByteArray& status, const QByteArray& name) {
    // Matching the start of the line and the colon keeps "voluntary_ctxt_switches" from matching
    // the "nonvoluntary" line. "VmRSS: 1234 kB" yields 1234.
    for (const QByteArray& line : status.split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

double ticksPerSecond() {
    return double(::sysconf(_SC_CLK_TCK));
}

} // namespace

qint64 monotonicClockNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::optional<ProcessSample> ProcessSample::of(qint64 pid) {
    const QByteArray stat = readProc(u"/proc/%1/stat"_s.arg(pid));
    // Fields are counted after the parenthesised command name, which may hold spaces; fields[0] is field 3
    // (state), utime is field 14 and stime field 15.
    const qsizetype end = stat.lastIndexOf(')');
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(end + 2).split(' ');
    // Field n sits at index n - 3, so utime and stime are entries 11 and 12 and at least 13
    // entries are needed.
    if (fields.size() < 13)
        return std::nullopt;
    ProcessSample sample;
    // Taken right after the stat file is read, so that the time belongs to the tick count.
    sample.monotonicNanoseconds = monotonicClockNanoseconds();
    sample.ticks = fields[11].toLongLong() + fields[12].toLongLong();
    sample.residentKb = statusField(readProc(u"/proc/%1/status"_s.arg(pid)), "VmRSS");
    const QDir tasks(u"/proc/%1/task"_s.arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        Thread thread;
        thread.runNanoseconds =
            readProc(tasks.filePath(task) + u"/schedstat"_s).split(' ').value(0).toLongLong();
        const QByteArray status = readProc(tasks.filePath(task) + u"/status"_s);
        thread.contextSwitches = statusField(status, "voluntary_ctxt_switches") +
                                 statusField(status, "nonvoluntary_ctxt_switches");
        sample.threads.insert(task.toInt(), thread);
    }
    return sample;
}

double ProcessSample::secondsSince(const ProcessSample& earlier) const {
    return double(monotonicNanoseconds - earlier.monotonicNanoseconds) / 1e9;
}

double ProcessSample::cpuPercentSince(const ProcessSample& earlier) const {
    // At 100 ticks per second, 50 ticks over 2 seconds are 25 per cent. Several busy threads can
    // exceed 100.
    return double(ticks - earlier.ticks) / ticksPerSecond() / secondsSince(earlier) * 100.0;
}

double ProcessSample::schedulerPercentSince(const ProcessSample& earlier) const {
    qint64 nanoseconds = 0;
    // A thread missing from the earlier sample yields a zero default there, so its whole running
    // time counts.
    for (const auto& [id, thread] : threads.asKeyValueRange())
        nanoseconds += thread.runNanoseconds - earlier.threads.value(id).runNanoseconds;
    return double(nanoseconds) / 1e9 / secondsSince(earlier) * 100.0;
}

double ProcessSample::wakeupsPerSecondSince(const ProcessSample& earlier) const {
    qint64 switches = 0;
    for (const auto& [id, thread] : threads.asKeyValueRange())
        switches += thread.contextSwitches - earlier.threads.value(id).contextSwitches;
    return double(switches) / secondsSince(earlier);
}

int ProcessSample::threadsEndedSince(const ProcessSample& earlier) const {
    return int(
        std::ranges::count_if(earlier.threads.keys(), [this](int id) { return !threads.contains(id); }));
}

double ProcessSample::tickPercentSince(const ProcessSample& earlier) const {
    return 100.0 / ticksPerSecond() / secondsSince(earlier);
}

} // namespace quillory::bench
