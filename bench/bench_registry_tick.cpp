// One tick of the machine registry's 5-second timer on the main thread (the idle check and, while active, the
// re-read of the other computers' records that changed), over N ordinary records and one sparse
// Computer.plist of 1 GB, which must be skipped unread. Against a floor measured in the same run, tick for
// tick: the listing of the destination and one fstatat per record the tick may read, the least a tick that
// must notice any change can do. Every tenth tick follows a rewrite of one record, which it must read again.
// The budget (1 ms at 200 computers, 16 ms at 2,000) is printed beside, as a budget.
// Usage: bench_registry_tick [records] [ticks] [budget ms]   (default: 20 500 1)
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
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The floor: list the destination and look once at each record a tick may read, nothing decoded.
int floorTick(const QByteArray& destination, int maxRecords) {
    const int folder = ::open(destination.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = ::fdopendir(::dup(folder));
    int found = 0;
    int looked = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_name[0] == '.' || entry->d_type != DT_DIR || looked == maxRecords)
            continue;
        ++looked;
        char path[512];
        std::snprintf(path, sizeof path, "%s/Info/Computer.plist", entry->d_name);
        struct stat status {};
        if (::fstatat(folder, path, &status, AT_SYMLINK_NOFOLLOW) == 0)
            ++found;
    }
    ::closedir(listing);
    ::close(folder);
    return found;
}

double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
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
    const double budgetMs = argc > 3 ? std::atof(argv[3]) : 1.0;

    QTemporaryDir directory;
    const QString destination = directory.path() + u"/Cloud"_s;
    // The user's destination is there already: publish never makes it.
    QDir().mkpath(destination);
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
        writeFile(destination + u'/' + name + u"/Info/Computer.plist"_s,
                  PropertyListWriter::write({{u"name"_s, name},
                                             {u"localizedName"_s, u"Computer %1"_s.arg(i)},
                                             {u"state"_s, i % 3 ? u"active"_s : u"Turned off"_s}},
                                            i % 2 ? PropertyListFormat::binary : PropertyListFormat::xml));
        writeFile(destination + u'/' + name + u"/Info/Computer.tiff"_s, QByteArray(20000, 'i'));
    }
    QDir().mkpath(destination + u"/Sync/computer-1/Backup"_s);
    // A gigabyte that takes no disk space: a record that starts well and never ends.
    const QString huge = destination + u"/huge/Info/Computer.plist"_s;
    writeFile(huge, PropertyListWriter::write({{u"name"_s, u"huge"_s}}, PropertyListFormat::xml));
    if (!QFile(huge).resize(qint64{1} << 30))
        qFatal("cannot make the sparse record");

    if (!dispatch.m_tick)
        qFatal("the registry scheduled no timer");
    // Settled records, and a first tick that reads them all, as the program's first tick after start does.
    QThread::msleep(static_cast<unsigned long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(MachineController::settledAge).count() + 50));
    dispatch.m_tick();
    const QByteArray destinationPath = QFile::encodeName(destination);
    std::vector<double> times;
    std::vector<double> floors;
    times.reserve(std::size_t(ticks));
    floors.reserve(std::size_t(ticks));
    qint64 readByTicks = 0;
    for (int tick = 0; tick < ticks; ++tick) {
        if (tick % 10 == 5 && records > 0) {
            const int changed = (tick / 10) % std::min(records, MachineController::maxRecordsRead);
            const QString name = u"computer-%1"_s.arg(changed);
            writeFile(
                destination + u'/' + name + u"/Info/Computer.plist"_s,
                PropertyListWriter::write({{u"name"_s, name},
                                           {u"localizedName"_s, u"Computer %1 (%2)"_s.arg(changed).arg(tick)},
                                           {u"state"_s, u"active"_s}},
                                          PropertyListFormat::xml));
        }
        QElapsedTimer timer;
        timer.start();
        if (floorTick(destinationPath, MachineController::maxRecordsRead + 1) < 0)
            qFatal("the floor found nothing");
        floors.push_back(double(timer.nsecsElapsed()) / 1e6);
        const qint64 readBefore = bytesRead();
        timer.start();
        dispatch.m_tick();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        readByTicks += bytesRead() - readBefore;
    }
    const qint64 readPerTick = readByTicks / ticks;
    const qsizetype expected = std::min(records, MachineController::maxRecordsRead);
    if (machines->otherMachines().size() != expected)
        qFatal("a tick listed %lld computers", static_cast<long long>(machines->otherMachines().size()));

    std::vector<double> sorted = times;
    std::ranges::sort(sorted);
    const double tickMedian = sorted[sorted.size() / 2];
    const double slowest = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    const double floorMedian = median(floors);
    std::printf(
        "registry tick, %d records and one sparse 1 GB record, %d ticks: median %.3f ms, 99th percentile "
        "%.3f ms; floor (listing and one fstatat per record) median %.3f ms: ratio %.2fx; budget %.1f ms: "
        "%.3f of it\n",
        records, ticks, tickMedian, slowest, floorMedian, tickMedian / floorMedian, budgetMs,
        tickMedian / budgetMs);
    std::printf("read per tick: %lld bytes; peak resident: %ld KB\n", static_cast<long long>(readPerTick),
                peakResidentKilobytes());
    return 0;
}
