/*
 * Drives MachineController against real files in a temporary tree, while the host name, workspace,
 * idle time and timer come from fakes the tests set by hand. A typical test builds a Registry,
 * sets the destination, plants records for other computers, creates the controller and calls
 * refreshState(), refreshOtherMachines(), publish() or turnOff(). Results are checked in four
 * places: return values, the recording delegate, captured standard output and the files on disk.
 * The destination lives in the settings file that Registry and controller share, so a test can
 * change it while the controller is alive. Tests that count bytes sample /proc/self/io before and
 * after a call, so nothing else may read between the samples.
 */
#include "core/controllers/IconController.h"
#include "core/controllers/MachineController.h"
#include "core/platform/Log.h"
#include "core/platform/PlistUserDefaults.h"
#include "plist/PropertyListReader.h"
#include "plist/PropertyListWriter.h"
#include "support/FakeHost.h"
#include "support/FakeIdleTimeSource.h"
#include "support/FakeSystemFolders.h"
#include "support/FakeWorkspace.h"
#include "support/ManualDispatch.h"
#include "support/StandardOutputCapture.h"
#include "support/TemporaryTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTest>
#include <QThread>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

// Keeps what it is told in order of arrival, so a test can check both the values and how often the
// controller reported. An empty list proves that nobody was told.
class RecordingDelegate final : public MachineControllerDelegate {
public:
    void didChangeState(Machine::State state) override { m_states.append(state); }
    void didUpdateOtherMachines(const QList<Machine>& machines) override { m_updates.append(machines); }
    QList<Machine::State> m_states;
    QList<QList<Machine>> m_updates;
};

// This computer ("studio") with its settings, icon store and idle time in a temporary tree.
class Registry {
public:
    // Members without an initializer here are default constructed. Initialization follows the
    // declaration order below, not this list, so m_tree already exists when the folders and the
    // defaults take their paths from it.
    explicit Registry(QString hostName = u"studio"_s, QString localizedName = u"Studio"_s)
        : m_host(std::move(hostName), std::move(localizedName)), m_folders(m_tree.path(u"home"_s)),
          m_defaults(m_tree.path(u"config/defaults.plist"_s)), m_icons(m_folders, m_workspace, m_dispatch) {}

    // Hands the shared fixtures to a new controller. What a test later sets in m_idle or in the
    // defaults reaches a controller already created, and a second call gives an independent
    // controller that looks at the same folder. The Registry has to outlive the controllers it
    // makes.
    std::expected<std::unique_ptr<MachineController>, MachineError> create() {
        return MachineController::create({m_host, m_icons, m_workspace, m_idle, m_defaults, m_dispatch});
    }
    QString destination() const { return m_tree.path(u"Cloud"_s); }
    // Creates the folder before storing its URL, so the setting names an existing folder. Tests
    // that need a failing listing store a URL of their own instead. A failed QVERIFY returns from
    // this helper only, so the calling test is marked as failed but runs on.
    void setDestination() {
        m_tree.makeDirectory(u"Cloud"_s);
        QVERIFY(Settings(m_defaults).setDestination(QUrl::fromLocalFile(destination())));
    }
    // The path where a computer's record lies: for "laptop" it is Cloud/laptop/Info/Computer.plist
    // inside the tree. The default name is this computer's own.
    QString record(const QString& name = u"studio"_s) const {
        return destination() + u'/' + name + u"/Info/Computer.plist"_s;
    }
    // Reads the state back from disk and not from the controller, so it proves what was written.
    // An unreadable record and one without a state both give nullopt, which equals no expected
    // string and so fails a comparison.
    std::optional<QString> recordedState(const QString& name = u"studio"_s) const {
        const auto contents = PropertyListReader::readDictionaryFile(record(name), {u"state"_s});
        if (!contents || !contents->contains(u"state"_s))
            return std::nullopt;
        return contents->at(u"state"_s).string();
    }

    // Has to stay the first member: the paths of m_folders and m_defaults are taken from it during
    // construction, and being destroyed last it outlives the objects that use files in it.
    TemporaryTree m_tree;
    FakeHost m_host;
    FakeSystemFolders m_folders;
    FakeWorkspace m_workspace;
    // Its m_idleTime is an optional number of seconds that tests assign directly. No value counts
    // as active, just like a short idle time.
    FakeIdleTimeSource m_idle;
    PlistUserDefaults m_defaults;
    ManualDispatch m_dispatch;
    // Declared after m_folders, m_workspace and m_dispatch because its constructor receives all
    // three.
    IconController m_icons;
};

// Every file below a folder with its bytes, links not followed: what must stay untouched.
QMap<QString, QByteArray> snapshot(const QString& folder) {
    // A sorted map makes two snapshots comparable whatever order the file system lists entries in.
    QMap<QString, QByteArray> files;
    // Without the FollowSymlinks flag the iterator does not descend into linked folders. Hidden
    // and System bring in dot files and special entries, so something added under an unusual name
    // also shows up as a difference.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // Keys are relative to the folder and keep the leading slash: outside/kept in a snapshot
        // of "outside" becomes "/kept". Folders get a marker as their value, so a folder that
        // appears or vanishes changes the map even when it is empty. A file that cannot be opened
        // gets the same marker.
        files.insert(path.mid(folder.size()), QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)
                                                  ? QByteArray("(folder)")
                                                  : file.readAll());
    }
    return files;
}

// Builds a record with the three keys a listing needs. The localized name is the name in capitals,
// so a test sees which of the two a value came from: "laptop" is listed with the title "LAPTOP".
PlistValue::Dictionary computerRecord(const QString& name, const QString& state = u"active"_s) {
    return {{u"name"_s, name}, {u"localizedName"_s, name.toUpper()}, {u"state"_s, state}};
}

// Bytes this process has read through read(2) and the like so far.
qint64 bytesRead() {
    // The kernel's rchar counter covers bytes handed out by read calls, cached or not, so the
    // result does not depend on the state of the page cache. Reading this file counts as well: the
    // difference between two calls includes the first call's own read, which is why compared
    // measurements are taken with the same pair of calls.
    QFile io(u"/proc/self/io"_s);
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        // The prefix "rchar: " is seven characters long, and the rest of the line is the number.
        if (line.startsWith("rchar: "))
            return line.mid(7).toLongLong();
    }
    return -1;
}

// Sets access and modification time to now minus the age: 90 minutes gives a stamp 5400 seconds in
// the past. AT_SYMLINK_NOFOLLOW stamps a link itself, without which an aged link would keep its
// fresh time and its target would be changed instead.
void setAge(const QString& path, std::chrono::seconds age) {
    const timespec when{time(nullptr) - age.count(), 0};
    const timespec times[2] = {when, when};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0);
}

// Rewrites a file in place with bytes of the same size and puts its modification time back: to its size and
// modification time it is the same file, as a rewrite within the same second is on a file system that keeps
// whole seconds.
void rewriteInPlace(const QString& path, const QByteArray& bytes) {
    // The times have to be read before the write, which moves the modification time.
    struct stat before {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &before) == 0);
    // With fewer bytes the tail of the old contents would remain, because the file is not
    // truncated; with more the size would change. Either would spoil the disguise.
    QCOMPARE(qint64(before.st_size), qint64(bytes.size()));
    // Opening the existing file without O_CREAT or O_TRUNC keeps the inode, which is what sets
    // this apart from replacing the file by a rename.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    QVERIFY(descriptor >= 0);
    QCOMPARE(::write(descriptor, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    // Restored only after the write, or the write would move the modification time again. The
    // status change time cannot be put back this way and moves on, so it remains as a trace of the
    // rewrite.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    QVERIFY(::futimens(descriptor, times) == 0);
    QVERIFY(::close(descriptor) == 0);
    // Checks the disguise itself: size, modification time down to the nanosecond, and inode are as
    // before. If a file system rounded the restored time, the test would stop here and not give a
    // misleading result later.
    struct stat after {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &after) == 0);
    QCOMPARE(after.st_size, before.st_size);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    QCOMPARE(after.st_ino, before.st_ino);
}

// What one look at the destination setting reads: every refresh looks once.
qint64 bytesReadForTheSetting(UserDefaults& defaults) {
    // Measures with the same two bytesRead() calls as the tests do around a refresh, so the cost
    // of measuring is on both sides and the figures can be compared for equality. The result is -1
    // when no destination is set, so such a comparison fails.
    const qint64 before = bytesRead();
    if (!Settings(defaults).destination())
        return -1;
    return bytesRead() - before;
}

// Waits until every file written so far is older than a record must be for its stamp to be trusted.
void letRecordsSettle() {
    // This is a real sleep, because file stamps come from the system clock and ManualDispatch does
    // not move that. The 50 ms on top cover the rounding down to whole milliseconds and coarse
    // time stamps: a settled age of 1000 ms means a wait of 1050 ms.
    QThread::msleep(static_cast<unsigned long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(MachineController::settledAge).count() + 50));
}

} // namespace

// Test data columns are stored through Qt's meta type system, and addColumn and QFETCH use these
// two types further down.
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(quillory::PlistValue)

class tst_MachineController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void construction_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("localizedName");
        QTest::addColumn<QString>("expected"); // the machine name, or the error
        QTest::addRow("both") << u"studio"_s << u"Studio Mac"_s << u"studio"_s;
        QTest::addRow("no name") << QString() << u"Studio Mac"_s << u"resolveNameFailed"_s;
        QTest::addRow("no localized name") << u"studio"_s << QString() << u"resolveLocalizedNameFailed"_s;
        // The machine name becomes the name of a single folder in the destination. "a/b" would be
        // two path components, so the slash turns into a hyphen, while the localized name is left
        // as it is.
        QTest::addRow("slash in the host name") << u"a/b"_s << u"A"_s << u"a-b"_s;
    }
    void construction() {
        QFETCH(QString, name);
        QFETCH(QString, localizedName);
        QFETCH(QString, expected);
        Registry registry(name, localizedName);
        const auto controller = registry.create();
        // The expected column holds either one of these two error names or a machine name; any
        // other text means that construction succeeds.
        if (expected == u"resolveNameFailed"_s || expected == u"resolveLocalizedNameFailed"_s) {
            QVERIFY(!controller.has_value());
            QCOMPARE(controller.error(), expected == u"resolveNameFailed"_s
                                             ? MachineError::resolveNameFailed
                                             : MachineError::resolveLocalizedNameFailed);
            return;
        }
        QVERIFY(controller.has_value());
        QCOMPARE((*controller)->machine(), Machine(expected, localizedName, Machine::State::active));
        QVERIFY(!QFileInfo::exists(registry.destination())); // construction writes nothing
    }

    // The raw value is what a record stores under "state", and the display name is separate text:
    // "Turned off" is stored, "Turned Off" is shown. Parsing is exact about letter case, so "Idle"
    // gives no state. The "capital" record in otherMachines() relies on that.
    void stateRawValues() {
        QCOMPARE(Machine::rawValue(Machine::State::turnedOff), u"Turned off"_s);
        QCOMPARE(Machine::stateFromRawValue(u"idle"_s), Machine::State::idle);
        QCOMPARE(Machine::stateFromRawValue(u"Idle"_s), std::nullopt);
        QCOMPARE(Machine::stateFromRawValue(u"turned off"_s), std::nullopt);
        QCOMPARE(Machine::displayName(Machine::State::turnedOff), u"Turned Off"_s);
        QCOMPARE(Machine::displayName(Machine::State::active), u"Active"_s);
    }

    // The rows sit on both sides of the limit: idle begins above ten seconds, so 10.0 is still
    // active and 10.001 is idle. A missing idle time must not be taken for a long one. States
    // travel as int, which needs no meta type of its own.
    void threshold_data() {
        QTest::addColumn<std::optional<double>>("idle");
        QTest::addColumn<int>("expected");
        QTest::addRow("no idle time") << std::optional<double>() << int(Machine::State::active);
        QTest::addRow("exactly ten seconds") << std::optional(10.0) << int(Machine::State::active);
        QTest::addRow("just above") << std::optional(10.001) << int(Machine::State::idle);
        QTest::addRow("long idle") << std::optional(3600.0) << int(Machine::State::idle);
    }
    void threshold() {
        QFETCH(std::optional<double>, idle);
        QFETCH(int, expected);
        Registry registry;
        registry.m_idle.m_idleTime = idle;
        // value() throws if the creation failed, so the tests that start this way never go on with
        // a null controller.
        auto controller = std::move(registry.create().value());
        QCOMPARE(int(controller->refreshState()), expected);
    }

    // Follows one controller from no destination, through publish, to turning off. The order
    // matters, as each block starts from the state the one before it left in memory and on disk.
    void stateChangesWriteTheRecordOnce() {
        Registry registry;
        auto controller = std::move(registry.create().value());
        RecordingDelegate delegate;
        controller->setDelegate(&delegate);

        // Without a destination, in memory only.
        registry.m_idle.m_idleTime = 60;
        QCOMPARE(controller->refreshState(), Machine::State::idle);
        QCOMPARE(controller->machine().state(), Machine::State::idle);
        QVERIFY(delegate.m_states.isEmpty());
        // Turning off without a destination has nowhere to write and must not create the folder.
        controller->turnOff();
        QVERIFY(!QFileInfo::exists(registry.destination()));
        // A missing destination is no error when listing others: the call succeeds, but the
        // delegate is not told.
        QCOMPARE(controller->refreshOtherMachines().has_value(), true);
        QVERIFY(delegate.m_updates.isEmpty());

        registry.setDestination();
        QVERIFY(controller->publish(QUrl::fromLocalFile(registry.destination())).has_value());
        // The record says idle because the earlier turnOff(), made without a destination, did not
        // change the state in memory, and publish writes that state.
        QCOMPARE(registry.recordedState(), u"idle"_s);
        registry.m_idle.m_idleTime = 1;
        QCOMPARE(controller->refreshState(), Machine::State::active);
        QCOMPARE(registry.recordedState(), u"active"_s);
        // The list holds one entry: neither the changes made before there was a destination nor
        // publish itself were reported.
        QCOMPARE(delegate.m_states, QList<Machine::State>{Machine::State::active});

        // Unchanged: nothing written, nobody told.
        QFile::remove(registry.record());
        QCOMPARE(controller->refreshState(), Machine::State::active);
        QVERIFY(!QFileInfo::exists(registry.record()));
        QCOMPARE(delegate.m_states.size(), 1);

        // Writes the record but does not tell the delegate: the count goes from 1 to 2 only with
        // the refresh that follows.
        controller->turnOff();
        QCOMPARE(registry.recordedState(), u"Turned off"_s);
        // The next tick moves on from turned off, which counts as a change.
        QCOMPARE(controller->refreshState(), Machine::State::active);
        QCOMPARE(registry.recordedState(), u"active"_s);
        QCOMPARE(delegate.m_states.size(), 2);
    }

    void publishKeepsTheIconAndReplacesTheRecord() {
        Registry registry;
        registry.setDestination();
        auto controller = std::move(registry.create().value());
        QVERIFY(controller->publish(QUrl::fromLocalFile(registry.destination())).has_value());
        const QString icon = registry.destination() + u"/studio/Info/Computer.tiff"_s;
        QFile iconFile(icon);
        QVERIFY(iconFile.open(QIODevice::ReadOnly));
        // The eight signature bytes contain no zero, so comparing with a C string covers all of
        // them.
        QVERIFY(iconFile.readAll().startsWith("\x89PNG\r\n\x1a\n")); // PNG data despite the name
        iconFile.close();
        const auto record = PropertyListReader::readFile(registry.record());
        QVERIFY(record.has_value());
        // Comparing the whole dictionary also catches a key too many, which looking up the three
        // values would miss.
        QCOMPARE(*record, PlistValue(PlistValue::Dictionary{{u"name"_s, u"studio"_s},
                                                            {u"localizedName"_s, u"Studio"_s},
                                                            {u"state"_s, u"active"_s}}));

        controller->turnOff();
        // Both files get contents the controller would not write itself. Afterwards the icon must
        // still read "kept", since an existing one is left alone, while the record must be a valid
        // property list again.
        registry.m_tree.writeFile(u"Cloud/studio/Info/Computer.tiff"_s, "kept");
        registry.m_tree.writeFile(u"Cloud/studio/Info/Computer.plist"_s, "replaced");
        QVERIFY(controller->publish(QUrl::fromLocalFile(registry.destination())).has_value());
        QVERIFY(iconFile.open(QIODevice::ReadOnly));
        QCOMPARE(iconFile.readAll(), QByteArray("kept"));
        QCOMPARE(registry.recordedState(), u"Turned off"_s); // publish writes the state in memory
    }

    void publishFailsWhenTheInfoFolderCannotBeMade() {
        Registry registry;
        registry.setDestination();
        // A plain file in the place of the machine folder makes it impossible to create Info below
        // it. The failure has to come back as the file system's own error inside the variant, not
        // as success with nothing written.
        registry.m_tree.writeFile(u"Cloud/studio"_s, "a plain file where the machine folder goes");
        auto controller = std::move(registry.create().value());
        const auto published = controller->publish(QUrl::fromLocalFile(registry.destination()));
        QVERIFY(!published.has_value());
        QVERIFY(std::holds_alternative<FileSystem::Error>(published.error()));
    }

    // Another computer, or a damaged copy, plants links for this computer's folders and files. Nothing
    // outside the destination is ever written: a link where a folder belongs fails the publish with the
    // reason, and the later record writes write nothing; a link where a file belongs is replaced itself.
    void linksForThisComputerAreNeverFollowed_data() {
        // The link column is relative to the destination and the target to the tree. The last
        // column tells folders from files: a link in the place of a folder stops publish, a link
        // in the place of a file is replaced.
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("published");
        QTest::addRow("machine folder") << u"studio"_s << u"outside"_s << false;
        QTest::addRow("Info folder") << u"studio/Info"_s << u"outside/Info"_s << false;
        QTest::addRow("record") << u"studio/Info/Computer.plist"_s << u"outside/Info/Computer.plist"_s
                                << true;
        QTest::addRow("icon") << u"studio/Info/Computer.tiff"_s << u"outside/Info/Computer.tiff"_s << true;
    }
    void linksForThisComputerAreNeverFollowed() {
        QFETCH(QString, link);
        QFETCH(QString, target);
        QFETCH(bool, published);
        Registry registry;
        registry.setDestination();
        // The user's own files, which a write through the link would replace.
        registry.m_tree.writeFile(u"outside/Info/Computer.plist"_s, "<plist>the user's own file</plist>");
        registry.m_tree.writeFile(u"outside/Info/Computer.tiff"_s, "the user's own picture");
        // Taken before the link is planted and the controller exists, so it holds the user's files
        // as they were.
        const QMap<QString, QByteArray> before = snapshot(registry.m_tree.path(u"outside"_s));
        // path() drops the last component, so this makes the folders above the link and leaves the
        // link's own place free. For "studio/Info/Computer.plist" it makes Cloud/studio/Info; for
        // "studio" it is Cloud, which exists already.
        registry.m_tree.makeDirectory(QFileInfo(u"Cloud/"_s + link).path());
        registry.m_tree.makeSymlink(u"Cloud/"_s + link, registry.m_tree.path(target));

        auto controller = std::move(registry.create().value());
        const auto result = controller->publish(QUrl::fromLocalFile(registry.destination()));
        QCOMPARE(result.has_value(), published);
        if (!published) {
            QVERIFY(std::holds_alternative<FileSystem::Error>(result.error()));
            // ELOOP is what the system reports when a path component is a link and links are not
            // to be followed. The text must contain the destination's path, so that the message
            // says where the link is.
            QCOMPARE(std::get<FileSystem::Error>(result.error()).code, ELOOP);
            QVERIFY(std::get<FileSystem::Error>(result.error()).description.contains(registry.destination()));
        } else {
            // The link itself gave way to this computer's own file.
            const QFileInfo replaced(registry.m_tree.path(u"Cloud/"_s + link));
            // Both checks are needed: isFile() looks through a link and would also be true for one
            // that still points to the user's file.
            QVERIFY(!replaced.isSymLink());
            QVERIFY(replaced.isFile());
            QCOMPARE(registry.recordedState(), u"active"_s);
        }
        // The writes after publish: a change of state, and turning off.
        registry.m_idle.m_idleTime = 60;
        QCOMPARE(controller->refreshState(), Machine::State::idle);
        controller->turnOff();
        // Compared only after publish, the state change and turning off, so one check covers all
        // three ways of writing.
        QCOMPARE(snapshot(registry.m_tree.path(u"outside"_s)), before);
        if (published)
            QCOMPARE(registry.recordedState(), u"Turned off"_s);
    }

    void publishRemovesItsOwnStaleTemporaries() {
        Registry registry;
        registry.setDestination();
        // Plants one file and backdates it. Three things decide its fate: the folder it lies in, a
        // hidden name with ".quillory-" in it, and its age. The rows put the age limit somewhere
        // between 10 minutes, which is kept, and 90 minutes, which is removed.
        const auto file = [&](const QString& relative, std::chrono::seconds age) {
            const QString path = registry.m_tree.writeFile(u"Cloud/studio/"_s + relative, "left over");
            setAge(path, age);
        };
        using namespace std::chrono_literals;
        file(u".Computer.plist.quillory-1x2y3z"_s, 2h);            // an interrupted record write
        file(u"Info/.Computer.tiff.quillory-abc"_s, 90min);        // an interrupted icon write
        file(u"Info/.Computer.plist.quillory-fresh1"_s, 10min);    // a write that may still be going on
        file(u"Info/.notes"_s, 48h);                               // not ours
        file(u"Info/Computer.plist.quillory-abc"_s, 48h);          // not hidden: not one of our names
        file(u"Library/Preferences/.a.plist.quillory-old"_s, 48h); // the backups clean up their own folders
        // A leftover link is removed as a link; what it points to stays.
        registry.m_tree.writeFile(u"outside/kept"_s, "kept");
        registry.m_tree.makeSymlink(u"Cloud/studio/Info/.link.quillory-old"_s,
                                    registry.m_tree.path(u"outside/kept"_s));
        // Works because setAge() stamps the link and not its target. Left with its fresh time, the
        // link would look like a write still going on.
        setAge(registry.m_tree.path(u"Cloud/studio/Info/.link.quillory-old"_s), 3h);

        auto controller = std::move(registry.create().value());
        QVERIFY(controller->publish(QUrl::fromLocalFile(registry.destination())).has_value());
        // Hidden and system entries are listed too, since the leftovers are dot files and would
        // otherwise be missed.
        QCOMPARE(QDir(registry.destination() + u"/studio"_s)
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 (QStringList{u"Info"_s, u"Library"_s}));
        // Sorted by name, the dot files come first. Two of the five are what publish has just
        // written, the record and the icon; the other three are the planted files that had to
        // survive.
        QCOMPARE(
            QDir(registry.destination() + u"/studio/Info"_s)
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
            (QStringList{u".Computer.plist.quillory-fresh1"_s, u".notes"_s, u"Computer.plist"_s,
                         u"Computer.plist.quillory-abc"_s, u"Computer.tiff"_s}));
        QVERIFY(QFileInfo::exists(registry.destination() +
                                  u"/studio/Library/Preferences/.a.plist.quillory-old"_s));
        // The cleanup removed the link, and the file behind it is still there with its contents.
        QCOMPARE(snapshot(registry.m_tree.path(u"outside"_s)),
                 (QMap<QString, QByteArray>{{u"/kept"_s, "kept"}}));
    }

    // What other computers left in the shared folder is read bounded, never through a link, never from a
    // FIFO.
    void hostileRecordsAreSkipped_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("listed");
        QTest::addRow("record of exactly 64 KB") << u"64 KB"_s << true;
        QTest::addRow("record one byte over 64 KB") << u"64 KB + 1"_s << false;
        QTest::addRow("sparse record of 1 GB") << u"1 GB"_s << false;
        QTest::addRow("FIFO as the record") << u"FIFO"_s << false;
        QTest::addRow("machine folder is a link") << u"folder link"_s << false;
        QTest::addRow("Info folder is a link") << u"Info link"_s << false;
        QTest::addRow("record is a link") << u"record link"_s << false;
    }
    void hostileRecordsAreSkipped() {
        QFETCH(QString, kind);
        QFETCH(bool, listed);
        Registry registry;
        registry.setDestination();
        registry.m_tree.writeXmlPlist(u"Cloud/laptop/Info/Computer.plist"_s, computerRecord(u"laptop"_s));
        // Valid records elsewhere on this computer, which a link would expose as another computer.
        registry.m_tree.writeXmlPlist(u"outside/Info/Computer.plist"_s, computerRecord(u"hostile"_s));
        const QString record = u"Cloud/hostile/Info/Computer.plist"_s;
        // Fills a valid record up to an exact size. Spaces after the closing tag leave the XML
        // valid, so size alone decides whether it is listed. The size asked for has to be at least
        // that of the plain record.
        const auto padded = [&](qsizetype size) {
            QByteArray bytes =
                PropertyListWriter::write(computerRecord(u"hostile"_s), PropertyListFormat::xml);
            bytes.append(QByteArray(size - bytes.size(), ' '));
            registry.m_tree.writeFile(record, bytes);
        };
        if (kind == u"64 KB"_s) {
            // 65536 bytes is the largest record still read; the next branch goes to 65537 and must
            // be skipped.
            padded(64 * 1024);
        } else if (kind == u"64 KB + 1"_s) {
            padded(64 * 1024 + 1);
        } else if (kind == u"1 GB"_s) {
            // Starts with a valid record and then stretches the file to 1073741824 bytes. The
            // added part is a hole, so the test needs no such space on file systems that support
            // sparse files.
            padded(1024);
            QFile file(registry.m_tree.path(record));
            QVERIFY(file.resize(qint64{1} << 30));
        } else if (kind == u"FIFO"_s) {
            registry.m_tree.makeDirectory(u"Cloud/hostile/Info"_s);
            // Opening a FIFO for reading normally blocks until a writer comes. There is none here,
            // so a controller that opened it in the plain way would hang the test.
            QCOMPARE(::mkfifo(QFile::encodeName(registry.m_tree.path(record)).constData(), 0666), 0);
        } else if (kind == u"folder link"_s) {
            // The record behind the link names "hostile", which matches the link's own name, so
            // the check of name against folder would let it through. Only refusing the link keeps
            // it off the list.
            registry.m_tree.makeSymlink(u"Cloud/hostile"_s, registry.m_tree.path(u"outside"_s));
        } else if (kind == u"Info link"_s) {
            registry.m_tree.makeSymlink(u"Cloud/hostile/Info"_s, registry.m_tree.path(u"outside/Info"_s));
        } else {
            registry.m_tree.makeSymlink(record, registry.m_tree.path(u"outside/Info/Computer.plist"_s));
        }

        auto controller = std::move(registry.create().value());
        // Sampled after the controller is created, so that only the refresh is measured.
        const qint64 before = bytesRead();
        QVERIFY(controller->refreshOtherMachines().has_value());
        // Skipped unread: what was read is the records and the settings, not the sparse gigabyte.
        QVERIFY2(bytesRead() - before < 1024 * 1024, qPrintable(QString::number(bytesRead() - before)));
        // The laptop record is always there, which proves that one bad entry does not stop the
        // listing. The list is in name order, so "hostile" goes in front of "laptop".
        QList<Machine> expected{Machine(u"laptop"_s, u"LAPTOP"_s, Machine::State::active)};
        if (listed)
            expected.prepend(Machine(u"hostile"_s, u"HOSTILE"_s, Machine::State::active));
        QCOMPARE(controller->otherMachines(), expected);
    }

    // A record is read as JSON: a date or data anywhere in it, under any key, makes it undecodable.
    void recordsJsonCannotHoldDoNotDecode_data() {
        QTest::addColumn<PlistValue>("extra"); // merged into a good record
        QTest::addColumn<bool>("listed");
        // Wraps a single key and value as a dictionary. The test merges it into a good record, so
        // each refused row differs from a listed one by just that key.
        const auto extra = [](const QString& key, PlistValue value) {
            return PlistValue(PlistValue::Dictionary{{key, std::move(value)}});
        };
        const PlistValue date(PlistValue::Date{700000000.0});
        const PlistValue data(QByteArray("avatar"));
        using Array = PlistValue::Array;
        using Dictionary = PlistValue::Dictionary;
        QTest::addRow("date under an extra key") << extra(u"lastSeen"_s, date) << false;
        QTest::addRow("data under an extra key") << extra(u"avatar"_s, data) << false;
        QTest::addRow("date deep in arrays and dictionaries")
            << extra(u"history"_s,
                     PlistValue(Array{PlistValue(u"x"_s),
                                      PlistValue(Dictionary{{u"at"_s, PlistValue(Array{date})}})}))
            << false;
        QTest::addRow("data nested in a dictionary")
            << extra(u"more"_s,
                     PlistValue(Dictionary{{u"inner"_s, PlistValue(Dictionary{{u"bytes"_s, data}})}}))
            << false;
        // A dictionary whose single key CF$UID holds an integer is how an XML property list spells
        // a UID, a type JSON lacks. The last row has the same key with a string, which is an
        // ordinary dictionary and passes.
        QTest::addRow("UID") << extra(u"reference"_s,
                                      PlistValue(Dictionary{{u"CF$UID"_s, PlistValue::fromInteger(3)}}))
                             << false;
        // JSON has no notation for NaN or infinity, although a property list can hold both.
        QTest::addRow("NaN") << extra(u"load"_s,
                                      PlistValue::fromReal(std::numeric_limits<double>::quiet_NaN()))
                             << false;
        QTest::addRow("infinity") << extra(u"load"_s,
                                           PlistValue::fromReal(std::numeric_limits<double>::infinity()))
                                  << false;
        QTest::addRow("date in place of the name") << extra(u"name"_s, date) << false;

        // The counterpart to the refused rows: a negative integer, the largest unsigned 64-bit
        // value, a fraction and a boolean all have a JSON form, so keys the listing does not use
        // do no harm.
        QTest::addRow("numbers and booleans")
            << PlistValue(Dictionary{{u"count"_s, PlistValue::fromInteger(-3)},
                                     {u"huge"_s, PlistValue::fromUnsignedInteger(~std::uint64_t{0})},
                                     {u"load"_s, PlistValue::fromReal(0.25)},
                                     {u"on"_s, PlistValue(true)}})
            << true;
        QTest::addRow("nested arrays and dictionaries of strings")
            << extra(u"more"_s, PlistValue(Dictionary{
                                    {u"list"_s, PlistValue(Array{PlistValue(u"a"_s), PlistValue(Array{})})},
                                    {u"empty"_s, PlistValue(Dictionary{})}}))
            << true;
        QTest::addRow("CF$UID key holding a string, not a UID")
            << extra(u"more"_s, PlistValue(Dictionary{{u"CF$UID"_s, PlistValue(u"3"_s)}})) << true;
    }
    void recordsJsonCannotHoldDoNotDecode() {
        QFETCH(PlistValue, extra);
        QFETCH(bool, listed);
        PlistValue::Dictionary record = computerRecord(u"laptop"_s);
        // insert_or_assign replaces existing keys, which the row with a date as the name needs. A
        // plain insert would keep the good name and the record would wrongly count as decodable.
        for (const auto& [key, value] : extra.dictionary())
            record.insert_or_assign(key, value);
        // Checks the decoding by itself first; the loop then takes the same record through a file
        // in both formats. A fresh Registry for each format means that no result can carry over
        // from the other.
        QCOMPARE(MachineController::machine(record).has_value(), listed);
        for (const PropertyListFormat format : {PropertyListFormat::xml, PropertyListFormat::binary}) {
            Registry registry;
            registry.setDestination();
            registry.m_tree.writeFile(u"Cloud/laptop/Info/Computer.plist"_s,
                                      PropertyListWriter::write(record, format));
            auto controller = std::move(registry.create().value());
            QVERIFY(controller->refreshOtherMachines().has_value());
            QCOMPARE(controller->otherMachines().size(), listed ? 1 : 0);
        }
    }

    void otherMachines() {
        Registry registry;
        registry.setDestination();
        // Puts a record into any folder, whatever name the record itself holds. The cases below
        // depend on folder and name differing.
        const auto writeRecord = [&](const QString& folder, const PlistValue::Dictionary& record,
                                     bool binary = false) {
            const QString path = u"Cloud/"_s + folder + u"/Info/Computer.plist"_s;
            binary ? registry.m_tree.writeBinaryPlist(path, record)
                   : registry.m_tree.writeXmlPlist(path, record);
        };
        const auto computer = [](const QString& name, const QString& state) {
            return PlistValue::Dictionary{
                {u"name"_s, name}, {u"localizedName"_s, name.toUpper()}, {u"state"_s, state}};
        };
        // Only "laptop" and "attic" may be listed. They are written in the opposite of name order
        // and in different formats, so the expected list also proves the sorting and the binary
        // reading.
        writeRecord(u"laptop"_s, computer(u"laptop"_s, u"idle"_s));
        writeRecord(u"attic"_s, computer(u"attic"_s, u"Turned off"_s), true);
        writeRecord(u"zz-renamed"_s, computer(u"old-name"_s, u"active"_s)); // the folder is the name
        writeRecord(u"capital"_s, computer(u"capital"_s, u"Idle"_s));
        // Claims to be this computer from another folder. It must neither be listed nor be
        // mistaken for this computer's own record.
        writeRecord(u"copy-of-me"_s, computer(u"studio"_s, u"active"_s));
        writeRecord(u"escape"_s, computer(u"../escape"_s, u"active"_s));
        writeRecord(u"slash"_s, computer(u"a/b"_s, u"active"_s));
        writeRecord(u"empty"_s, computer(QString(), u"active"_s));
        // The state is present but is an integer where a string belongs; the next record lacks a
        // key altogether. Both make the whole record unusable, with no default filled in.
        PlistValue::Dictionary numberState = computer(u"numbers"_s, u"active"_s);
        numberState[u"state"_s] = PlistValue::fromInteger(1);
        writeRecord(u"numbers"_s, numberState);
        PlistValue::Dictionary missing = computer(u"missing"_s, u"active"_s);
        missing.erase(u"localizedName"_s);
        writeRecord(u"missing"_s, missing);
        registry.m_tree.writeFile(u"Cloud/broken/Info/Computer.plist"_s, "<plist><dict><key>name</key>");
        // These folders hold no Info/Computer.plist, and the text file is no folder at all. The
        // destination may contain such things, and they do not make the refresh fail.
        registry.m_tree.makeDirectory(u"Cloud/Sync/laptop/Backup"_s);
        registry.m_tree.makeDirectory(u"Cloud/Photos"_s);
        registry.m_tree.writeFile(u"Cloud/notes.txt"_s, "text");
        registry.m_tree.writeXmlPlist(u"Cloud/.hidden/Info/Computer.plist"_s,
                                      computer(u"hidden"_s, u"active"_s));

        auto controller = std::move(registry.create().value());
        RecordingDelegate delegate;
        controller->setDelegate(&delegate);
        QVERIFY(controller->refreshOtherMachines().has_value());
        // The delegate is told once for the refresh as a whole, not once for each record.
        QCOMPARE(delegate.m_updates.size(), 1);
        QCOMPARE(controller->otherMachines(),
                 (QList<Machine>{Machine(u"attic"_s, u"ATTIC"_s, Machine::State::turnedOff),
                                 Machine(u"laptop"_s, u"LAPTOP"_s, Machine::State::idle)}));

        // A listing failure keeps the list and tells nobody.
        QVERIFY(Settings(registry.m_defaults)
                    .setDestination(QUrl::fromLocalFile(registry.m_tree.path(u"gone"_s))));
        QVERIFY(!controller->refreshOtherMachines().has_value());
        QCOMPARE(controller->otherMachines().size(), 2);
        QCOMPARE(delegate.m_updates.size(), 1);
    }

    // The folder a record was read from names the computer: a record naming any other folder, this
    // computer's included, is refused, once in the log for as long as it stays so.
    void aRecordNamingAnotherFolderIsRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addRow("another computer's folder") << u"laptop"_s;
        QTest::addRow("a folder that is a link elsewhere") << u"elsewhere"_s;
        QTest::addRow("this computer") << u"studio"_s;
        // Folder and record name are compared with letter case, even though a case-insensitive
        // file system would treat both as the same folder.
        QTest::addRow("the same name in other letter case") << u"Attic"_s;
        QTest::addRow("a path that climbs out") << u"../outside"_s;
        // The record holds this name twice, once in capitals: 2 x 30720 = 61440 bytes plus a
        // little markup. That is below the 65536 bytes a record may have, so it is refused for its
        // name and not for its size.
        QTest::addRow("a name of 30 KB") << QString(30 * 1024, u'n');
    }
    void aRecordNamingAnotherFolderIsRefused() {
        QFETCH(QString, name);
        Registry registry;
        registry.setDestination();
        registry.m_tree.writeXmlPlist(u"Cloud/laptop/Info/Computer.plist"_s, computerRecord(u"laptop"_s));
        registry.m_tree.writeXmlPlist(u"Cloud/attic/Info/Computer.plist"_s, computerRecord(name));
        registry.m_tree.writeFile(u"outside/Info/Computer.tiff"_s, "an image from elsewhere");
        registry.m_tree.makeSymlink(u"Cloud/elsewhere"_s, registry.m_tree.path(u"outside"_s));
        auto controller = std::move(registry.create().value());
        const QList<Machine> laptop{Machine(u"laptop"_s, u"LAPTOP"_s, Machine::State::active)};

        // Capturing starts after the controller is created, so only lines from the refreshes are
        // seen.
        const StandardOutputCapture output;
        for (int refresh = 0; refresh < 3; ++refresh) {
            QVERIFY(controller->refreshOtherMachines().has_value());
            QCOMPARE(controller->otherMachines(), laptop);
        }
        const QString line = Log::debugForm(u"Refused the record "_s + registry.record(u"attic"_s) +
                                            u": it names another computer than its folder"_s);
        // Three refreshes, one line: the refusal is remembered as long as it lasts. Filtering by
        // the folder keeps other log lines out of the comparison.
        QCOMPARE(output.lines().filter(u"/attic/"_s), QStringList{line});

        // Mended, it is listed; broken again, it is told again.
        registry.m_tree.writeXmlPlist(u"Cloud/attic/Info/Computer.plist"_s, computerRecord(u"attic"_s));
        QVERIFY(controller->refreshOtherMachines().has_value());
        QCOMPARE(controller->otherMachines().size(), 2);
        registry.m_tree.writeXmlPlist(u"Cloud/attic/Info/Computer.plist"_s, computerRecord(name));
        QVERIFY(controller->refreshOtherMachines().has_value());
        QCOMPARE(controller->otherMachines(), laptop);
        // The capture has been running since before the loop, so the second copy of the line is
        // the one from breaking the record again. It is logged because the good record in between
        // cleared the memory of the first refusal.
        QCOMPARE(output.lines().filter(u"/attic/"_s), QStringList(2, line));
    }

    // A record's strings are bounded: the name by its folder's, the computer name, a card's title, cut to
    // one short line's length (never inside a character), logged once.
    void aLongComputerNameIsCut_data() {
        QTest::addColumn<QString>("localizedName");
        QTest::addColumn<QString>("listed");
        const qsizetype limit = MachineController::maxLocalizedNameLength;
        QTest::addRow("at the limit") << QString(limit, u'x') << QString(limit, u'x');
        QTest::addRow("one over") << QString(limit + 1, u'x') << QString(limit, u'x');
        // 61440 characters of plain ASCII take one byte each in the file, which keeps the record
        // below its size bound. The name therefore reaches the cutting and the record is not
        // skipped as too large.
        QTest::addRow("60 KB") << QString(60 * 1024, u'x') << QString(limit, u'x');
        // U+1F5A5 (a desktop computer) takes two UTF-16 units; the pair across the limit goes whole.
        QTest::addRow("a character across the limit")
            << QString(limit - 1, u'x') + u"\U0001F5A5"_s << QString(limit - 1, u'x');
    }
    void aLongComputerNameIsCut() {
        QFETCH(QString, localizedName);
        QFETCH(QString, listed);
        Registry registry;
        registry.setDestination();
        PlistValue::Dictionary record = computerRecord(u"laptop"_s);
        record[u"localizedName"_s] = localizedName;
        registry.m_tree.writeBinaryPlist(u"Cloud/laptop/Info/Computer.plist"_s, record);
        auto controller = std::move(registry.create().value());

        const StandardOutputCapture output;
        // The second refresh must list the same cut name without logging it a second time.
        for (int refresh = 0; refresh < 2; ++refresh) {
            QVERIFY(controller->refreshOtherMachines().has_value());
            QCOMPARE(controller->otherMachines(),
                     QList<Machine>{Machine(u"laptop"_s, listed, Machine::State::active)});
        }
        const QStringList expected{Log::debugForm(u"Cut the computer name in "_s +
                                                  registry.record(u"laptop"_s) + u" to 255 characters"_s)};
        // Compares the complete output: a name that fits logs nothing at all, and a cut one leaves
        // this single line.
        QCOMPARE(output.lines(), listed == localizedName ? QStringList() : expected);
    }

    // However many folders with records the destination holds, the records of a bounded number of computers
    // are read, in listing order; reaching the bound is logged once.
    void theNumberOfRecordsReadIsBounded() {
        Registry registry;
        registry.setDestination();
        const int limit = MachineController::maxRecordsRead;
        // This computer's own folder and folders without a record do not count.
        registry.m_tree.writeXmlPlist(u"Cloud/studio/Info/Computer.plist"_s, computerRecord(u"studio"_s));
        registry.m_tree.makeDirectory(u"Cloud/Sync/studio/Backup"_s);
        for (int index = 0; index < limit; ++index) {
            // Four digits with leading zeros, as in "peer0007", make name order agree with number
            // order, so the test knows which record is read last.
            const QString name = u"peer%1"_s.arg(index, 4, 10, QChar(u'0'));
            registry.m_tree.writeXmlPlist(u"Cloud/"_s + name + u"/Info/Computer.plist"_s,
                                          computerRecord(name));
        }
        auto controller = std::move(registry.create().value());
        const StandardOutputCapture output;
        QVERIFY(controller->refreshOtherMachines().has_value());
        QCOMPARE(controller->otherMachines().size(), limit);
        // Holding exactly as many computers as the limit allows is not over it, so nothing is
        // logged yet.
        QVERIFY(output.lines().isEmpty());

        // One more: the last in listing order is not read.
        registry.m_tree.writeXmlPlist(u"Cloud/zeta/Info/Computer.plist"_s, computerRecord(u"zeta"_s));
        for (int refresh = 0; refresh < 2; ++refresh) {
            QVERIFY(controller->refreshOtherMachines().has_value());
            QCOMPARE(controller->otherMachines().size(), limit);
            QCOMPARE(controller->otherMachines().last().name(),
                     u"peer%1"_s.arg(limit - 1, 4, 10, QChar(u'0')));
        }
        const QStringList capped{Log::debugForm(u"Read the records of the first "_s + QString::number(limit) +
                                                u" other computers in "_s + registry.destination() +
                                                u" only: it holds more"_s)};
        QCOMPARE(output.lines(), capped);
        // Below the bound again, then above it: told again.
        QVERIFY(QDir(registry.m_tree.path(u"Cloud/zeta"_s)).removeRecursively());
        QVERIFY(controller->refreshOtherMachines().has_value());
        registry.m_tree.writeXmlPlist(u"Cloud/zeta/Info/Computer.plist"_s, computerRecord(u"zeta"_s));
        QVERIFY(controller->refreshOtherMachines().has_value());
        QCOMPARE(output.lines(), capped + capped);
    }

    // A refresh reads again only the records that changed since the last one read them, and lists exactly
    // what a fresh read of the same folder lists, refusals and log lines included. "laptop" changes;
    // "attic" stays as it is throughout.
    void aRefreshReadsOnlyTheRecordsThatChanged_data() {
        // The change column selects a branch below, "listed" holds the names expected afterwards
        // in order, and "logged" says whether the refusal for naming another folder is expected.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<bool>("logged");
        QTest::addRow("nothing") << u"nothing"_s << QStringList{u"attic"_s, u"laptop"_s} << false;
        QTest::addRow("rewritten in place, same size and time")
            << u"in place"_s << QStringList{u"attic"_s, u"laptop"_s} << false;
        QTest::addRow("replaced, same size and time")
            << u"replaced"_s << QStringList{u"attic"_s, u"laptop"_s} << false;
        QTest::addRow("in place, now naming another folder")
            << u"other folder"_s << QStringList{u"attic"_s} << true;
        QTest::addRow("the folder moved away behind a link") << u"link"_s << QStringList{u"attic"_s} << false;
        QTest::addRow("the Info folder moved away behind a link")
            << u"info link"_s << QStringList{u"attic"_s} << false;
        QTest::addRow("grown past the bound") << u"grown"_s << QStringList{u"attic"_s} << false;
        QTest::addRow("removed") << u"removed"_s << QStringList{u"attic"_s} << false;
    }
    void aRefreshReadsOnlyTheRecordsThatChanged() {
        QFETCH(QString, change);
        QFETCH(QStringList, listed);
        QFETCH(bool, logged);
        Registry registry;
        registry.setDestination();
        // "Before" and "Latter" both have six letters, so records made with either title are the
        // same size. A rewrite that swaps them cannot be told by size.
        const auto recordBytes = [](const QString& name, const QString& title) {
            return PropertyListWriter::write(
                {{u"name"_s, name}, {u"localizedName"_s, title}, {u"state"_s, u"active"_s}},
                PropertyListFormat::xml);
        };
        registry.m_tree.writeFile(u"Cloud/laptop/Info/Computer.plist"_s,
                                  recordBytes(u"laptop"_s, u"Before"_s));
        registry.m_tree.writeXmlPlist(u"Cloud/attic/Info/Computer.plist"_s, computerRecord(u"attic"_s));
        // Without the wait the first refresh would read records too new for their stamps to count,
        // the second would read them again whatever happened, and the "nothing" row would fail.
        letRecordsSettle();
        auto controller = std::move(registry.create().value());
        QVERIFY(controller->refreshOtherMachines().has_value());
        QCOMPARE(controller->otherMachines(),
                 (QList<Machine>{Machine(u"attic"_s, u"ATTIC"_s, Machine::State::active),
                                 Machine(u"laptop"_s, u"Before"_s, Machine::State::active)}));

        const QString record = registry.record(u"laptop"_s);
        if (change == u"in place"_s) {
            rewriteInPlace(record, recordBytes(u"laptop"_s, u"Latter"_s));
        } else if (change == u"replaced"_s) {
            struct stat before {};
            QVERIFY(::stat(QFile::encodeName(record).constData(), &before) == 0);
            // Written next to the record, so the rename below stays on one file system and puts
            // the copy in place in a single step. The result has the old size and modification
            // time but another inode.
            const QString copy =
                registry.m_tree.writeFile(u"Cloud/laptop/Info/.new"_s, recordBytes(u"laptop"_s, u"Latter"_s));
            const timespec times[2] = {before.st_atim, before.st_mtim};
            QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(copy).constData(), times, 0) == 0);
            QVERIFY(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(record).constData()) ==
                    0);
        } else if (change == u"other folder"_s) {
            // "laptoq" is as long as "laptop", so size and modification time again give nothing
            // away. The new contents must still be read, and refused because the folder has
            // another name.
            rewriteInPlace(record, recordBytes(u"laptoq"_s, u"Before"_s));
        } else if (change == u"link"_s) {
            // The record moves along untouched, with the same inode and modification time. Looking
            // at it through the link would show no change, so the refresh has to notice the link
            // itself and not go by what it remembers.
            QVERIFY(
                QDir().rename(registry.m_tree.path(u"Cloud/laptop"_s), registry.m_tree.path(u"laptop"_s)));
            registry.m_tree.makeSymlink(u"Cloud/laptop"_s, registry.m_tree.path(u"laptop"_s));
        } else if (change == u"info link"_s) {
            // The same for the inner folder: the record stays below Cloud/laptop and still names
            // the right computer, but the way to it now leads through a link.
            QVERIFY(QDir().rename(registry.m_tree.path(u"Cloud/laptop/Info"_s),
                                  registry.m_tree.path(u"Cloud/laptop/Moved"_s)));
            registry.m_tree.makeSymlink(u"Cloud/laptop/Info"_s,
                                        registry.m_tree.path(u"Cloud/laptop/Moved"_s));
        } else if (change == u"grown"_s) {
            // One byte past the bound. The record was good when last read, but the remembered
            // result must not outlive the growth.
            QVERIFY(QFile(record).resize(MachineController::maxRecordSize + 1));
        } else if (change == u"removed"_s) {
            QVERIFY(QFile::remove(record));
        }

        const StandardOutputCapture output;
        // Sampled after the capture is set up and right before the refresh, so the difference
        // holds the refresh and the cost of sampling and nothing else.
        const qint64 readBefore = bytesRead();
        QVERIFY(controller->refreshOtherMachines().has_value());
        const qint64 readByRefresh = bytesRead() - readBefore;
        QStringList names;
        for (const Machine& machine : controller->otherMachines())
            names.append(machine.name());
        QCOMPARE(names, listed);
        // Unchanged, the refresh reads nothing but the destination setting.
        if (change == u"nothing"_s)
            QCOMPARE(readByRefresh, bytesReadForTheSetting(registry.m_defaults));
        // "laptop" is the last of the two in name order. Its title shows whether the new contents
        // were really read: "Latter" after a rewrite, "Before" when nothing changed.
        if (listed.contains(u"laptop"_s))
            QCOMPARE(controller->otherMachines().last().localizedName(),
                     change == u"nothing"_s ? u"Before"_s : u"Latter"_s);
        const QString refused = u"names another computer than its folder"_s;
        QCOMPARE(output.lines().filter(refused).size(), logged ? 1 : 0);

        // The same as a fresh read of the folder; and again the same on the next refresh.
        auto reference = std::move(registry.create().value());
        QVERIFY(reference->refreshOtherMachines().has_value());
        QCOMPARE(controller->otherMachines(), reference->otherMachines());
        // A second refresh with no further change checks that what was remembered after the change
        // is right too, and that a refusal is not logged again.
        QVERIFY(controller->refreshOtherMachines().has_value());
        QCOMPARE(controller->otherMachines(), reference->otherMachines());
        QCOMPARE(output.lines().filter(refused).size(), logged ? 2 : 0); // the reference's own line
    }

    // A record that changed less than a second before it was read may change again with the same stamp on a
    // file system that keeps whole seconds: it is read again until it has settled.
    void aRecordReadBeforeItSettledIsReadAgain() {
        Registry registry;
        registry.setDestination();
        registry.m_tree.writeXmlPlist(u"Cloud/laptop/Info/Computer.plist"_s, computerRecord(u"laptop"_s));
        auto controller = std::move(registry.create().value());
        // Read right after it was written, without letRecordsSettle(), so this first result may
        // not be reused.
        QVERIFY(controller->refreshOtherMachines().has_value());
        const qint64 size = QFileInfo(registry.record(u"laptop"_s)).size();
        qint64 readBefore = bytesRead();
        QVERIFY(controller->refreshOtherMachines().has_value());
        // At least the record's size was read, so the file was read again even though nothing
        // about it had changed.
        QVERIFY(bytesRead() - readBefore >= size);
        letRecordsSettle();
        // The first refresh after the wait still reads the record, but now its stamp is old enough
        // to rely on. Only the refresh after this one can skip it, which is why two are needed
        // before measuring.
        QVERIFY(controller->refreshOtherMachines().has_value());
        readBefore = bytesRead();
        QVERIFY(controller->refreshOtherMachines().has_value());
        const qint64 readSettled = bytesRead() - readBefore;
        QCOMPARE(readSettled, bytesReadForTheSetting(registry.m_defaults));
        QCOMPARE(controller->otherMachines(),
                 QList<Machine>{Machine(u"laptop"_s, u"LAPTOP"_s, Machine::State::active)});
    }

    void timerRefreshesOthersOnlyWhileActive() {
        Registry registry;
        registry.setDestination();
        auto controller = std::move(registry.create().value());
        RecordingDelegate delegate;
        controller->setDelegate(&delegate);
        // ManualDispatch moves its own clock, so nothing is waited for. The first tick comes at
        // 5000 ms: 4999 must not fire it, and one more has to.
        registry.m_dispatch.advance(std::chrono::milliseconds(4999));
        QVERIFY(delegate.m_updates.isEmpty());
        registry.m_dispatch.advance(std::chrono::milliseconds(1));
        QCOMPARE(delegate.m_updates.size(), 1); // active: the others are re-read
        registry.m_idle.m_idleTime = 30;
        // Ten seconds are two ticks. The first changes the state to idle and is reported; the
        // second finds it unchanged, so only one entry is added.
        registry.m_dispatch.advance(std::chrono::seconds(10));
        QCOMPARE(delegate.m_states, QList<Machine::State>{Machine::State::idle});
        QCOMPARE(delegate.m_updates.size(), 1); // idle: not re-read
        // No idle time means active again. The same tick that reports the change also reads the
        // other computers, which takes the number of updates from 1 to 2.
        registry.m_idle.m_idleTime.reset();
        registry.m_dispatch.advance(std::chrono::seconds(5));
        QCOMPARE(delegate.m_states, (QList<Machine::State>{Machine::State::idle, Machine::State::active}));
        QCOMPARE(delegate.m_updates.size(), 2);

        controller.reset(); // the timer refers to the controller without owning it
        // Two more ticks would fall due in this time. Neither may reach the destroyed controller,
        // and the unchanged count shows that no refresh took place.
        registry.m_dispatch.advance(std::chrono::seconds(10));
        QCOMPARE(delegate.m_updates.size(), 2);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc output has to be
// included after it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_MachineController)
#include "tst_MachineController.moc"
