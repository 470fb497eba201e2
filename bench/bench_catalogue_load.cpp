// Catalogue load against a floor measured in the same run, round for round, with the load's own parallelism:
// listing the folders the load walks, then reading every byte of the files it needs once (each Info.plist of
// a candidate it reads, each preferences file of those, and the global preferences file), spread over the
// same threads the load uses. The target (1.5x) is printed beside, as a target.
// With --desktop, the desktop's applications join the bundles, as on a Linux desktop: 300 desktop entries and
// 100 compiled schemas, 60 of them with keys in a private dconf database, and 40 entries with a KConfig file;
// the floor then also lists the entries' folder and reads each entry, the compiled schemas, the database and
// the KConfig files once. Nothing of the desktop the benchmark runs on is read: every XDG folder is its own.
// Two rows per size: the cold load, a fresh controller's first load that reads and parses every file, and
// the reload of a controller that loaded the same unchanged tree before (as the program's and the agent's
// later loads do), which takes the verdicts of the files whose stamps did not change; both against the same
// floor, measured beside each.
// Usage: bench_catalogue_load [--desktop] [bundles...]   (default: 1000 3000)
#include "core/controllers/ApplicationController.h"
#include "core/controllers/InfoPropertyListController.h"
#include "core/controllers/PreferencesController.h"
#include "core/controllers/ShellController.h"
#include "core/platform/ApplicationBundleFinder.h"
#include "core/platform/ParallelLoop.h"
#include "core/platform/QtDispatch.h"
#include "platform/linux/LinuxWorkspace.h"
#include "plist/PropertyListWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace quillory;

namespace {

// Creates missing parent folders first, since opening a file for writing does not. A failed open
// or a short write ends the run through qFatal, so no timing is ever taken on a partly written
// tree.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A dictionary of mixed values, roughly `bytes` long once written as XML.
PlistValue::Dictionary filler(QRandomGenerator& random, qsizetype bytes, const QString& prefix) {
    PlistValue::Dictionary dictionary;
    qsizetype size = 0;
    // Keys are the prefix plus a running number, so no two collide, and a size of zero or less
    // gives an empty dictionary.
    for (int i = 0; size < bytes; ++i) {
        const QString key = prefix + QString::number(i);
        switch (random.bounded(6)) {
        case 0:
            dictionary[key] = QString(u"value "_s.repeated(int(random.bounded(1, 12))));
            break;
        case 1:
            dictionary[key] = PlistValue::fromInteger(random.bounded(1 << 30));
            break;
        case 2:
            dictionary[key] = PlistValue::fromReal(random.generateDouble() * 1000);
            break;
        case 3:
            dictionary[key] = random.bounded(2) == 1;
            break;
        case 4:
            dictionary[key] = QByteArray(int(random.bounded(8, 200)), 'x');
            break;
        default:
            dictionary[key] =
                PlistValue::Array{PlistValue(u"a"_s), PlistValue::fromInteger(2),
                                  PlistValue(PlistValue::Dictionary{{u"k"_s, PlistValue(u"v"_s)}})};
        }
        // The size is an estimate, not a measurement: each entry counts its key length plus a flat
        // 60, whatever its value. For 500 bytes with the prefix "Pref", seven entries count 7 * 65
        // = 455, so an eighth is added and the loop stops at 520.
        size += key.size() + 60;
    }
    return dictionary;
}

// Most preferences files are a few KB; a few reach several hundred.
qsizetype preferencesSize(QRandomGenerator& random) {
    // One draw picks the size class: 70 % from 500 to 7,999 bytes, 25 % from 8,000 to 59,999 and
    // the last 5 % from 60,000 to 399,999. The upper bound of each range is exclusive.
    const double roll = random.generateDouble();
    if (roll < 0.70)
        return random.bounded(500, 8000);
    if (roll < 0.95)
        return random.bounded(8000, 60000);
    return random.bounded(60000, 400000);
}

struct Tree {
    QList<QUrl> folders;
    // Folders listed without a walk (the desktop entries'), and files read whole once (the desktop's).
    QStringList listedFolders;
    QStringList otherFiles;
    // The preferences files of the bundles the load reads, and the global domain's file.
    QStringList preferencesFiles;
};

Tree generate(const QString& root, int bundles) {
    QRandomGenerator random(7);
    const QString home = root + u"/home"_s;
    const QStringList folders{home + u"/Applications"_s, root + u"/Applications"_s, home,
                              root + u"/System/Library/CoreServices"_s, root + u"/System/Applications"_s};
    Tree tree;
    QDir().mkpath(home + u"/Library/Preferences"_s);
    for (const QString& folder : folders)
        QDir().mkpath(folder);
    // Every library-kind application sees the global domain too.
    const QString global = home + u"/Library/Preferences/.GlobalPreferences.plist"_s;
    writeFile(global, PropertyListWriter::write(filler(random, 40000, u"Global"_s), PropertyListFormat::xml));
    tree.preferencesFiles.append(global);
    for (int i = 0; i < bundles; ++i) {
        const QString identifier = u"com.vendor%1.app%2"_s.arg(i % 97).arg(i);
        // Spread: the big shared folder with subfolders, the user's folder, core services, a few in home.
        const int where = int(random.bounded(100));
        QString bundle;
        if (where < 55)
            bundle = folders[1] + (i % 5 == 0 ? u"/Utilities/"_s : u"/"_s) + u"App %1.app"_s.arg(i);
        else if (where < 70)
            bundle = folders[0] + u"/App %1.app"_s.arg(i);
        else if (where < 75)
            bundle = folders[2] + u"/App %1.app"_s.arg(i);
        else if (where < 90)
            bundle = folders[3] + u"/Service %1.app"_s.arg(i);
        else
            bundle = folders[4] + u"/System %1.app"_s.arg(i);
        if (i % 40 == 0) // agents and helpers that the filter drops
            bundle.replace(u".app"_s, u" Agent.app"_s);

        PlistValue::Dictionary info = filler(random, random.bounded(800, 5500), u"LSKey"_s);
        info[u"CFBundleIdentifier"_s] = identifier;
        info[u"CFBundleName"_s] = u"App %1"_s.arg(i);
        info[u"CFBundleShortVersionString"_s] = u"1.%1"_s.arg(i % 10);
        info[u"CFBundleVersion"_s] = QString::number(100 + i);
        const bool withDomain = i % 9 == 0;
        if (withDomain)
            info[u"SUDefaultsDomain"_s] = identifier + u".shared"_s;
        const auto format = i % 3 == 0 ? PropertyListFormat::binary : PropertyListFormat::xml;
        writeFile(bundle + u"/Contents/Info.plist"_s, PropertyListWriter::write(info, format));
        writeFile(bundle + u"/Contents/MacOS/app"_s, QByteArray(64, 'b'));

        if (i % 25 == 0)
            continue; // no preferences: not listed
        PlistValue::Dictionary preferences = filler(random, preferencesSize(random), u"Pref"_s);
        if (i % 4 == 0)
            preferences[u"NSUserKeyEquivalents"_s] = PlistValue::Dictionary{{u"Copy"_s, u"@c"_s}};
        const QString name = (withDomain ? identifier + u".shared"_s : identifier) + u".plist"_s;
        const QString path = i % 3 == 1 ? home + u"/Library/Containers/"_s + identifier +
                                              u"/Data/Library/Preferences/"_s + name
                                        : home + u"/Library/Preferences/"_s + name;
        writeFile(path, PropertyListWriter::write(preferences, i % 2 ? PropertyListFormat::binary
                                                                     : PropertyListFormat::xml));
        if (!ApplicationBundleFinder::isFiltered(ApplicationBundleFinder::infoPlistPath(bundle)))
            tree.preferencesFiles.append(path);
    }
    for (const QString& folder : folders)
        tree.folders.append(QUrl::fromLocalFile(folder));
    return tree;
}

void run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
}

struct Desktop {
    QStringList listedFolders;
    QStringList files;
    int withPreferences = 0;
};

// The desktop of this run, below `root`, with the XDG variables of this process pointing at it; call before
// anything asks GIO or dconf.
Desktop generateDesktop(const QString& root) {
    Desktop desktop;
    const QString data = root + u"/data"_s;
    const QString applications = data + u"/applications"_s;
    const QString config = root + u"/config"_s;
    const QString schemas = root + u"/schemas"_s;
    const QString keyfiles = root + u"/keyfiles"_s;
    for (const QString& folder :
         {applications, config + u"/dconf"_s, schemas, keyfiles, root + u"/data-home"_s})
        QDir().mkpath(folder);
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + u"/data-home"_s));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(data));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    qputenv("GSETTINGS_SCHEMA_DIR", QFile::encodeName(schemas));
    qputenv("GSETTINGS_BACKEND", "dconf");
    QDir().mkpath(root + u"/bin"_s);
    qputenv("PATH", QFile::encodeName(root + u"/bin:"_s) + qgetenv("PATH"));
    qunsetenv("DCONF_PROFILE");
    // Reads need no bus; nothing may reach the session this runs in.
    qputenv("DBUS_SESSION_BUS_ADDRESS", QFile::encodeName(u"unix:path="_s + root + u"/no-bus"_s));

    QByteArray database;
    for (int i = 0; i < 300; ++i) {
        const QString id = u"org.bench.App%1"_s.arg(i);
        // Entries 100 to 139 run a program with a KConfig file; the others name a schema's id, in other case.
        const QString program = i >= 100 && i < 140 ? u"benchtool%1"_s.arg(i) : u"true"_s;
        QByteArray entry = "[Desktop Entry]\nType=Application\nName=App " + QByteArray::number(i) +
                           "\nName[de]=Programm " + QByteArray::number(i) +
                           "\nComment=An application of the benchmark\nExec=" + program.toUtf8() +
                           " %U\nIcon=" + id.toUtf8() + "\nCategories=Utility;\nTerminal=false\n";
        writeFile(applications + u'/' + id + u".desktop"_s, entry);
        desktop.files.append(applications + u'/' + id + u".desktop"_s);
        if (i >= 100 && i < 140) {
            // GIO takes an entry only when its program is found.
            QFile::link(u"/bin/true"_s, root + u"/bin/"_s + program);
            const QString rc = config + u'/' + program + u"rc"_s;
            writeFile(rc, "[General]\nWidth=800\nHeight=600\n\n[MainWindow]\nState=AAAA\n");
            desktop.files.append(rc);
            ++desktop.withPreferences;
        }
    }
    for (int i = 0; i < 100; ++i) {
        const QByteArray id = "org.bench.app" + QByteArray::number(i);
        const QByteArray path = "/org/bench/app" + QByteArray::number(i) + "/";
        writeFile(schemas + u'/' + QString::fromLatin1(id) + u".gschema.xml"_s,
                  "<schemalist><schema id=\"" + id + "\" path=\"" + path +
                      "\"><key name=\"width\" type=\"i\"><default>800</default></key>"
                      "<key name=\"dark\" type=\"b\"><default>false</default></key>"
                      "<key name=\"title\" type=\"s\"><default>'x'</default></key></schema></schemalist>\n");
        // Keys in the database for 60 of them: those are listed.
        if (i < 60) {
            database += "[" + path.mid(1).chopped(1) + "]\nwidth=" + QByteArray::number(600 + i) +
                        "\ndark=true\ntitle='App " + QByteArray::number(i) + "'\n\n";
            ++desktop.withPreferences;
        }
    }
    writeFile(keyfiles + u"/bench"_s, database);
    run(u"glib-compile-schemas"_s, {u"--strict"_s, schemas});
    run(u"dconf"_s, {u"compile"_s, config + u"/dconf/user"_s, keyfiles});
    desktop.listedFolders = {applications};
    desktop.files.append({schemas + u"/gschemas.compiled"_s, config + u"/dconf/user"_s});
    return desktop;
}

// Reads to the end of the file with plain system calls and returns the byte count; the contents
// are overwritten in the buffer and not parsed. A file that cannot be opened counts as zero bytes.
// The buffer must not be empty, or the first read would return 0 and end the loop.
qint64 readWhole(const QString& path, std::vector<char>& buffer) {
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return 0;
    qint64 total = 0;
    for (ssize_t n; (n = ::read(descriptor, buffer.data(), buffer.size())) > 0;)
        total += n;
    ::close(descriptor);
    return total;
}

// Lists every folder the load walks, as it does, on this thread; then reads each Info.plist of a candidate
// the load reads and each preferences file once, on the threads ParallelLoop gives the load.
qint64 floorPass(const Tree& tree) {
    QStringList files;
    std::function<void(const QString&, bool)> walk = [&](const QString& folder, bool descend) {
        const auto entries = FileSystem::listDirectory(folder);
        if (!entries)
            return;
        for (const QString& name : *entries) {
            const QString path = folder + u'/' + name;
            if (name.endsWith(u".app"_s)) {
                const QString info = ApplicationBundleFinder::infoPlistPath(path);
                if (!ApplicationBundleFinder::isFiltered(info))
                    files.append(info);
            } else if (descend) {
                walk(path, true);
            }
        }
    };
    for (const QUrl& folder : tree.folders)
        walk(folder.toLocalFile(), folder.toLocalFile().contains(u"/Applications"_s));
    files.append(tree.preferencesFiles);
    for (const QString& folder : tree.listedFolders)
        (void)FileSystem::listDirectory(folder);
    files.append(tree.otherFiles);

    std::atomic<qint64> bytes = 0;
    ParallelLoop::run(static_cast<size_t>(files.size()), [&](size_t index) {
        thread_local std::vector<char> buffer(1 << 20);
        bytes += readWhole(files[static_cast<qsizetype>(index)], buffer);
    });
    return bytes;
}

// Receives the result of a load through the delegate call. Each load replaces the list of the one
// before, so after the rounds it holds the last result.
class Collector final : public ApplicationControllerDelegate {
public:
    void didLoadApplications(const QList<Application>& applications) override {
        m_applications = applications;
    }
    QList<Application> m_applications;
};

// Takes its argument by value so that sorting leaves the caller's list alone. The list must not be
// empty; with seven rounds the result is the fourth smallest time.
double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    const QCoreApplication application(argc, argv);
    QtDispatch dispatch; // loads run without a queue, straight on this thread
    std::vector<int> sizes;
    bool withDesktop = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--desktop") == 0)
            withDesktop = true;
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty())
        sizes = {1000, 3000};
    QTemporaryDir desktopDirectory;
    const Desktop desktop = withDesktop ? generateDesktop(desktopDirectory.path()) : Desktop();
    LinuxWorkspace workspace;
    if (withDesktop)
        std::printf("with the desktop: 300 entries, 100 schemas; %d of them with preferences\n",
                    desktop.withPreferences);

    std::printf("%8s %7s %10s %12s %10s %8s %14s\n", "bundles", "load", "listed", "floor (ms)", "load (ms)",
                "ratio", "load/bundle (us)");
    for (const int bundles : sizes) {
        QTemporaryDir directory;
        Tree tree = generate(directory.path(), bundles);
        QElapsedTimer sinceWritten;
        sinceWritten.start();
        tree.listedFolders = desktop.listedFolders;
        tree.otherFiles = desktop.files;
        PreferencesController preferences(directory.path() + u"/home/Library"_s);
        InfoPropertyListController info;
        ShellController shell;
        Collector collector;

        std::vector<double> floorTimes;
        std::vector<double> loadTimes;
        qint64 bytes = 0;
        for (int round = 0; round < 7; ++round) {
            QElapsedTimer timer;
            timer.start();
            bytes = floorPass(tree);
            floorTimes.push_back(double(timer.nsecsElapsed()) / 1e6);

            // A fresh controller each round, as every load starts from nothing (the protection status and
            // the files' verdicts too): a cold load.
            ApplicationController controller(preferences, shell, info, dispatch, nullptr);
            controller.setDelegate(&collector);
            if (withDesktop)
                controller.setDesktop(&workspace);
            timer.restart();
            controller.load(tree.folders);
            loadTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        const double floorMs = median(floorTimes);
        const double loadMs = median(loadTimes);
        std::printf("%8d %7s %10lld %12.1f %10.1f %7.2fx %14.1f   (%.1f MB read by the floor)\n", bundles,
                    "cold", static_cast<long long>(collector.m_applications.size()), floorMs, loadMs,
                    loadMs / floorMs, loadMs * 1000 / bundles, double(bytes) / 1e6);

        // The reload: one controller, warmed by a load of the tree once every file of it has settled (a file
        // changed in the last two seconds keeps no verdict, and a user's files are seldom that new).
        const qint64 settledMs = PropertyListVerdictCache::defaultSettled / 1'000'000 + 50;
        if (sinceWritten.elapsed() < settledMs)
            QThread::msleep(static_cast<unsigned long>(settledMs - sinceWritten.elapsed()));
        ApplicationController reloading(preferences, shell, info, dispatch, nullptr);
        reloading.setDelegate(&collector);
        if (withDesktop)
            reloading.setDesktop(&workspace);
        reloading.load(tree.folders);
        const std::size_t kept = reloading.verdicts().size();
        std::vector<double> reloadFloorTimes;
        std::vector<double> reloadTimes;
        for (int round = 0; round < 7; ++round) {
            QElapsedTimer timer;
            timer.start();
            bytes = floorPass(tree);
            reloadFloorTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
            timer.restart();
            reloading.load(tree.folders);
            reloadTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        const double reloadFloorMs = median(reloadFloorTimes);
        const double reloadMs = median(reloadTimes);
        std::printf("%8d %7s %10lld %12.1f %10.1f %7.2fx %14.1f   (unchanged tree: %zu of %zu verdicts "
                    "reused)\n",
                    bundles, "reload", static_cast<long long>(collector.m_applications.size()), reloadFloorMs,
                    reloadMs, reloadMs / reloadFloorMs, reloadMs * 1000 / bundles,
                    reloading.verdicts().reused(), kept);
    }
    std::printf("target: the cold load's ratio at most 1.50x against this floor on every core count; "
                "load/bundle roughly "
                "constant across sizes\n");
    return 0;
}
