// One tick of the machine registry's 5-second timer on the main thread (the idle check and, while active, the
// re-read of the other computers' records), against the 1 ms it may take: N ordinary records and one sparse
// Computer.plist of 1 GB, which must be skipped unread.
// Usage: bench_registry_tick [records] [ticks]   (default: 20 500)
#include "core/controllers/IconController.h"
#include "core/controllers/MachineController.h"
#include "core/platform/PlistUserDefaults.h"
#include "core/platform/QtDispatch.h"
#include "platform/linux/LinuxSystemFolders.h"
#include "platform/linux/LinuxWorkspace.h"
#include "plist/PropertyListWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace quillory;

namespace {

class BenchHost final : public Host {
public:
    // A fixed name, so that publishing does not depend on the machine the benchmark runs on.
    QString name() const override { return u"bench-host"_s; }
    QString localizedName() const override { return u"Bench Host"_s; }
};

class NoIdleTime final : public IdleTimeSource {
public:
    // An empty value means that no idle time is known, which is not the same as an idle time of
    // zero seconds.
    std::optional<double> systemIdleTime() const override { return std::nullopt; }
};

// Qt dispatch, except that the registry's repeating timer is handed to the benchmark, which fires it itself.
class TickDispatch final : public Dispatch {
public:
    DispatchQueue& mainQueue() override { return m_dispatch.mainQueue(); }
    DispatchQueue& globalQueue(QualityOfService quality) override { return m_dispatch.globalQueue(quality); }
    std::unique_ptr<DispatchQueue> makeSerialQueue(const QString& label, QualityOfService quality) override {
        return m_dispatch.makeSerialQueue(label, quality);
    }
    void asyncAfter(std::chrono::milliseconds delay, DispatchQueue& queue,
                    std::function<void()> task) override {
        m_dispatch.asyncAfter(delay, queue, std::move(task));
    }
    // Keeps the callback, ignores the interval and returns a plain timer object that fires
    // nothing. A second call would replace the first callback, so the benchmark counts on a single
    // repeating timer being asked for.
    std::unique_ptr<RepeatingTimer> scheduleRepeatingTimer(std::chrono::milliseconds,
                                                           std::function<void()> task) override {
        m_tick = std::move(task);
        return std::make_unique<RepeatingTimer>();
    }
    bool isMainThread() const override { return m_dispatch.isMainThread(); }

    QtDispatch m_dispatch;
    // Empty until a timer is scheduled. Calling an empty std::function throws, so main checks it
    // before the first tick.
    std::function<void()> m_tick;
};

void writeFile(const QString& path, const QByteArray& bytes) {
    // QFile creates a missing file but not missing folders, so the parent path is made first.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Bytes this process has read through read(2) and the like so far.
qint64 bytesRead() {
    // The rchar counter includes reads answered from the page cache, so a file that is read again
    // on each tick is counted each time.
    QFile io(u"/proc/self/io"_s);
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        // The label with its space is seven characters long, hence mid(7): "rchar: 4096" gives
        // 4096.
        if (line.startsWith("rchar: "))
            return line.mid(7).toLongLong();
    }
    return -1;
}

long peakResidentKilobytes() {
    rusage usage{};
    // On Linux ru_maxrss is in kilobytes and is a high-water mark, so one reading at the end
    // covers the setup as well as the ticks.
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char* argv[]) {
    const QCoreApplication application(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 20;
    const int ticks = argc > 2 ? std::atoi(argv[2]) : 500;
    constexpr double floorMs = 1.0;

    QTemporaryDir directory;
    const QString destination = directory.path() + u"/Cloud"_s;
    // Set before the folders and the icon controller are built, so that a cache path taken from
    // the environment lies in the temporary directory.
    qputenv("XDG_CACHE_HOME", (directory.path() + u"/cache"_s).toUtf8());
    PlistUserDefaults defaults(directory.path() + u"/defaults.plist"_s);
    if (!Settings(defaults).setDestination(QUrl::fromLocalFile(destination))) {
        std::fprintf(stderr, "the destination could not be stored\n");
        return 1;
    }

    TickDispatch dispatch;
    LinuxSystemFolders folders;
    LinuxWorkspace workspace;
    BenchHost host;
    NoIdleTime idle;
    IconController icons(folders, workspace, dispatch);
    auto machines =
        std::move(MachineController::create({host, icons, workspace, idle, defaults, dispatch}).value());
    if (!machines->publish(QUrl::fromLocalFile(destination)))
        qFatal("publish failed");

    // Ordinary records as the program writes them, in both forms, each beside its icon; the Sync folder.
    for (int i = 0; i < records; ++i) {
        const QString name = u"computer-%1"_s.arg(i);
        // State and format vary independently: record 0 is turned off in XML, 1 active in binary,
        // 2 active in XML and 3 turned off in binary, so the first four cover each pairing.
        writeFile(destination + u'/' + name + u"/Info/Computer.plist"_s,
                  PropertyListWriter::write({{u"name"_s, name},
                                             {u"localizedName"_s, u"Computer %1"_s.arg(i)},
                                             {u"state"_s, i % 3 ? u"active"_s : u"Turned off"_s}},
                                            i % 2 ? PropertyListFormat::binary : PropertyListFormat::xml));
        // Filler, not a picture. If a tick read the icons through read calls, each record would
        // add 20000 bytes to the figure for bytes read.
        writeFile(destination + u'/' + name + u"/Info/Computer.tiff"_s, QByteArray(20000, 'i'));
    }
    QDir().mkpath(destination + u"/Sync/computer-1/Backup"_s);
    // A gigabyte that takes no disk space: a record that starts well and never ends.
    const QString huge = destination + u"/huge/Info/Computer.plist"_s;
    writeFile(huge, PropertyListWriter::write({{u"name"_s, u"huge"_s}}, PropertyListFormat::xml));
    // Growing the file leaves a hole that reads as zeros. Reading it whole would show in the bytes
    // per tick, and holding it in memory would show in the peak.
    if (!QFile(huge).resize(qint64{1} << 30))
        qFatal("cannot make the sparse record");

    if (!dispatch.m_tick)
        qFatal("the registry scheduled no timer");
    std::vector<double> times;
    times.reserve(std::size_t(ticks));
    // Taken after the setup, so that the setup's own reads are left out.
    const qint64 readBefore = bytesRead();
    for (int tick = 0; tick < ticks; ++tick) {
        QElapsedTimer timer;
        timer.start();
        // Runs the callback directly on this thread. Only what it does before it returns is timed,
        // since no event loop runs between ticks.
        dispatch.m_tick();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const qint64 readPerTick = (bytesRead() - readBefore) / ticks;
    // The sparse record, the Sync folder and this host must not be listed: with 20 records the
    // answer has to be exactly 20.
    if (machines->otherMachines().size() != records)
        qFatal("a tick listed %lld computers", static_cast<long long>(machines->otherMachines().size()));

    std::ranges::sort(times);
    // With the default 500 ticks the median is entry 250 of the sorted times and the 99th
    // percentile is entry 495.
    const double median = times[times.size() / 2];
    const double slowest = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    std::printf(
        "registry tick, %d records and one sparse 1 GB record, %d ticks: median %.3f ms, 99th percentile "
        "%.3f ms; against the %.0f ms floor: ratio %.3fx (p99 %.3fx, target below 1x)\n",
        records, ticks, median, slowest, floorMs, median / floorMs, slowest / floorMs);
    std::printf("read per tick: %lld bytes; peak resident: %ld KB\n", static_cast<long long>(readPerTick),
                peakResidentKilobytes());
    // The time limit does not affect the exit status. A median of 0.25 ms prints as ratio 0.250x
    // and one of 2 ms as 2.000x, and both return 0.
    return 0;
}
