#pragma once

#include <QHash>
#include <QtGlobal>
#include <optional>

namespace quillory::bench {

// CLOCK_MONOTONIC in nanoseconds, the clock the samples and the benchmarks' own moments share.
qint64 monotonicClockNanoseconds();

// What /proc says of a running process at one moment; two samples give its cost in between.
struct ProcessSample {
    // utime + stime of the whole process, exited threads included, in clock ticks.
    qint64 ticks = 0;
    // Per live thread: time on a CPU from the scheduler, finer than the 10 ms steps of the ticks, and
    // voluntary and involuntary context switches, how often it woke up.
    struct Thread {
        qint64 runNanoseconds = 0;
        qint64 contextSwitches = 0;
    };
    QHash<int, Thread> threads;
    qint64 residentKb = 0;
    qint64 monotonicNanoseconds = 0;

    // Nothing when the process is gone.
    static std::optional<ProcessSample> of(qint64 pid);

    // Shares of one core, in per cent, and wake-ups per second from `earlier` to this sample. The scheduler's
    // figures count the threads alive at this sample; what a thread that ended in between took is lost with
    // it, so they read low then (see threadsEndedSince).
    double cpuPercentSince(const ProcessSample& earlier) const;
    double schedulerPercentSince(const ProcessSample& earlier) const;
    double wakeupsPerSecondSince(const ProcessSample& earlier) const;
    double secondsSince(const ProcessSample& earlier) const;
    int threadsEndedSince(const ProcessSample& earlier) const;
    // The smallest step cpuPercentSince can show over that time: one clock tick.
    double tickPercentSince(const ProcessSample& earlier) const;
};

} // namespace quillory::bench
