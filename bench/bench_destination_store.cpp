// The destination store against its floors, side by side in one run:
//  - refreshOtherMachines with N other computers vs listing the destination and reading the N record files
//    once (the records were written less than a second before, so every refresh reads each again, as the
//    first refresh after a start does);
//  - a backup of M applications vs copying the same bytes in this process (each file read once and written
//    to a file of its own in another folder), on the backup's one thread; beside it, for scale, the same copy
//    with each file flushed to the disk before it is closed, as the backup's atomic writes flush theirs. Each
//    round backs up twice: once after every preferences file changed (each backup a new file, written
//    beside the old one, flushed and renamed over it), then again with nothing changed (a second Backup
//    command, or the re-backup when the computer goes idle).
// The targets (3x, 2x) are printed beside, as targets.
// Usage: bench_destination_store [computers] [applications]   (default: 200 500)
#include "core/controllers/BackupController.h"
#include "core/controllers/IconController.h"
#include "core/controllers/MachineController.h"
#include "core/controllers/NotificationController.h"
#include "core/platform/FileSystem.h"
#include "core/platform/PlistUserDefaults.h"
#include "core/platform/QtDispatch.h"
#include "core/platform/UserNotificationCenter.h"
#include "platform/linux/LinuxSystemFolders.h"
#include "platform/linux/LinuxWorkspace.h"
#include "plist/PropertyListWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace quillory;

namespace {

// A fixed name that matches none of the generated "computer-N" folders, so this machine cannot be
// mistaken for one of the others.
class BenchHost final : public Host {
public:
    QString name() const override { return u"bench-host"_s; }
    QString localizedName() const override { return u"Bench Host"_s; }
};

class NoIdleTime final : public IdleTimeSource {
public:
    std::optional<double> systemIdleTime() const override { return std::nullopt; }
};

// Drops each notification, so a backup run shows nothing on the desktop.
class SilentCenter final : public UserNotificationCenter {
public:
    void add(const UserNotification&) override {}
};

// Never calls the completion back. The backup below is given its destination directly, so the run
// does not wait for an answer.
class NoChooser final : public DirectoryChooser {
public:
    void chooseDirectory(std::function<void(std::optional<QUrl>)>) override {}
};

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The list must not be empty. Both round counts here are odd, 15 and 7, so the middle element is
// the true median.
double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

// Runs the work once on this thread and returns milliseconds with the fraction kept, from a
// nanosecond reading. Work that went on after returning would not be counted.
template <typename Work> double timeMs(Work&& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char* argv[]) {
    const QCoreApplication application(argc, argv);
    const int computers = argc > 1 ? std::atoi(argv[1]) : 200;
    const int applications = argc > 2 ? std::atoi(argv[2]) : 500;

    QTemporaryDir directory;
    const QString destination = directory.path() + u"/Cloud"_s;
    qputenv("XDG_CACHE_HOME", (directory.path() + u"/cache"_s).toUtf8());
    PlistUserDefaults defaults(directory.path() + u"/defaults.plist"_s);
    if (!Settings(defaults).setDestination(QUrl::fromLocalFile(destination)))
        qFatal("cannot store the destination");

    QtDispatch dispatch;
    LinuxSystemFolders folders;
    LinuxWorkspace workspace;
    BenchHost host;
    NoIdleTime idle;
    IconController icons(folders, workspace, dispatch);
    auto machines =
        std::move(MachineController::create({host, icons, workspace, idle, defaults, dispatch}).value());

    // Other computers, each with its record, icon and some backups; plus the Sync folder.
    QStringList records;
    for (int i = 0; i < computers; ++i) {
        const QString name = u"computer-%1"_s.arg(i);
        const QString record = destination + u'/' + name + u"/Info/Computer.plist"_s;
        writeFile(record,
                  PropertyListWriter::write({{u"name"_s, name},
                                             {u"localizedName"_s, u"Computer %1"_s.arg(i)},
                                             {u"state"_s, i % 3 ? u"active"_s : u"Turned off"_s}},
                                            i % 2 ? PropertyListFormat::binary : PropertyListFormat::xml));
        writeFile(destination + u'/' + name + u"/Info/Computer.tiff"_s, QByteArray(20000, 'i'));
        records.append(record);
    }
    QDir().mkpath(destination + u"/Sync/computer-1/Backup"_s);

    std::vector<double> floorTimes;
    std::vector<double> refreshTimes;
    std::vector<char> buffer(1 << 16);
    for (int round = 0; round < 15; ++round) {
        floorTimes.push_back(timeMs([&] {
            (void)FileSystem::listDirectory(destination);
            for (const QString& record : records) {
                const int descriptor = ::open(QFile::encodeName(record).constData(), O_RDONLY | O_CLOEXEC);
                while (::read(descriptor, buffer.data(), buffer.size()) > 0) {
                }
                ::close(descriptor);
            }
        }));
        refreshTimes.push_back(timeMs([&] { (void)machines->refreshOtherMachines(); }));
    }
    if (machines->otherMachines().size() != computers)
        qFatal("refresh listed %lld computers", static_cast<long long>(machines->otherMachines().size()));
    const double floorMs = median(floorTimes);
    const double refreshMs = median(refreshTimes);
    std::printf("refreshOtherMachines, %d computers: floor %.2f ms, refresh %.2f ms, ratio %.2fx (target at "
                "most 3x)\n",
                computers, floorMs, refreshMs, refreshMs / floorMs);

    // Preferences files of realistic sizes: mostly a few KB, some much larger.
    QRandomGenerator random(11);
    QList<Application> catalogue;
    const QString preferences = directory.path() + u"/home/Library/Preferences/"_s;
    for (int i = 0; i < applications; ++i) {
        const QString identifier = u"com.vendor.app%1"_s.arg(i);
        const qsizetype size =
            random.bounded(100) < 90 ? random.bounded(500, 16000) : random.bounded(16000, 400000);
        const QString path = preferences + identifier + u".plist"_s;
        writeFile(path, QByteArray(size, char('a' + i % 26)));
        catalogue.append(Application(
            QUrl::fromLocalFile(u"/Applications/App%1.app"_s.arg(i)),
            ApplicationPropertyList(u"1"_s, identifier, identifier, std::nullopt, u"/Info.plist"_s, u"1"_s),
            Preferences(identifier + u".plist"_s, std::nullopt, PreferenceKind::library,
                        QUrl::fromLocalFile(path)),
            false));
    }
    SilentCenter center;
    const NotificationController notifications(icons, center);
    NoChooser chooser;
    BackupController backup(*machines, notifications, chooser);
    backup.setApplications(catalogue);

    QStringList sources;
    for (const Application& entry : catalogue)
        sources.append(entry.preferences().url().toLocalFile());
    std::vector<double> copyTimes;
    std::vector<double> backupTimes;
    const QString copyTarget = directory.path() + u"/copy-target/"_s;
    QDir().mkpath(copyTarget);
    std::vector<char> copyBuffer(1 << 20);
    const auto copyAll = [&](bool durable) {
        for (const QString& source : sources) {
            const int input = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
            const int output =
                ::open(QFile::encodeName(copyTarget + QFileInfo(source).fileName()).constData(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (input < 0 || output < 0)
                qFatal("cannot copy %s", qPrintable(source));
            for (ssize_t n; (n = ::read(input, copyBuffer.data(), copyBuffer.size())) > 0;) {
                if (::write(output, copyBuffer.data(), size_t(n)) != n)
                    qFatal("cannot copy %s", qPrintable(source));
            }
            if (durable && ::fsync(output) != 0)
                qFatal("cannot flush the copy of %s", qPrintable(source));
            ::close(input);
            ::close(output);
        }
    };
    std::vector<double> durableTimes;
    std::vector<double> changedTimes;
    for (int round = 0; round < 7; ++round) {
        // Every preferences file changes, keeping its size; flushed, so that no write-back of them runs
        // into the timed work.
        for (qsizetype i = 0; i < sources.size(); ++i) {
            QFile file(sources[i]);
            const QByteArray bytes(file.size(), char('a' + (i + round + 1) % 26));
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
                ::fdatasync(file.handle()) != 0)
                qFatal("cannot change %s", qPrintable(sources[i]));
        }
        // Like the backups, each round replaces the copies of the round before.
        copyTimes.push_back(timeMs([&] { copyAll(false); }));
        durableTimes.push_back(timeMs([&] { copyAll(true); }));
        changedTimes.push_back(timeMs([&] { (void)backup.backupAll(QUrl::fromLocalFile(destination)); }));
        // A second Backup command, with nothing changed since the first.
        backupTimes.push_back(timeMs([&] { (void)backup.backupAll(QUrl::fromLocalFile(destination)); }));
    }
    const double copyMs = median(copyTimes);
    const double durableMs = median(durableTimes);
    const double backupMs = median(backupTimes);
    const double changedMs = median(changedTimes);
    std::printf(
        "backup, %d applications: floor (the same bytes copied in this process) %.1f ms, backupAll %.1f ms, "
        "ratio %.2fx (target at most 2x); durable floor (each copy flushed) %.1f ms: ratio %.2fx\n",
        applications, copyMs, backupMs, backupMs / copyMs, durableMs, backupMs / durableMs);
    std::printf("backup, %d applications, every file changed since the last: backupAll %.1f ms, ratio %.2fx "
                "to the floor, %.2fx to the durable floor\n",
                applications, changedMs, changedMs / copyMs, changedMs / durableMs);
    return 0;
}
