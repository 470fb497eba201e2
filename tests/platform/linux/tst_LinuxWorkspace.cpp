/*
 * Exercises LinuxWorkspace against real files, real processes and private X servers: icons of
 * bundles, the list of running applications, terminating, launching, and observing the frontmost
 * application. A test builds bundles in its own TemporaryTree, mostly runs copies of a fixture
 * window program from them, and compares what the workspace reports with canonical paths and
 * process identifiers. Two servers are shared by the whole run: a bare one, whose active window is
 * set by hand through xprop, and one with openbox, driven through xdotool. They start in
 * initTestCase and stop in cleanupTestCase, and tests that need an absent server skip themselves.
 */
#include "core/controllers/ApplicationController.h"
#include "core/controllers/IconController.h"
#include "core/controllers/InfoPropertyListController.h"
#include "core/controllers/MachineController.h"
#include "core/controllers/NotificationController.h"
#include "core/controllers/OperationController.h"
#include "core/controllers/OperationFactory.h"
#include "core/controllers/PreferencesController.h"
#include "core/controllers/SyncController.h"
#include "core/platform/BundleIconLocator.h"
#include "core/platform/NotificationCenter.h"
#include "core/platform/PlistUserDefaults.h"
#include "platform/linux/LinuxWorkspace.h"
#include "plist/PropertyListReader.h"
#include "support/BundleFixture.h"
#include "support/FakeHost.h"
#include "support/FakeIdleTimeSource.h"
#include "support/FakeShellController.h"
#include "support/FakeSystemFolders.h"
#include "support/FixtureWindowProcess.h"
#include "support/ImageFixture.h"
#include "support/ManualDispatch.h"
#include "support/RecordingDockTile.h"
#include "support/RecordingNotificationCenter.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryTree.h"
#include "support/XServer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QtEndian>
#include <algorithm>
#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The environment of this process, handed to posix_spawn in zombieIsNotListed, so the program
// spawned there finds the DISPLAY that initTestCase set.
extern char** environ;

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

// The four bytes of a number with the most significant first, as icns lengths are stored: 264 is
// 0x0108 and becomes 00 00 01 08. The buffer may start uninitialised because qToBigEndian writes
// all four bytes.
QByteArray bigEndian(quint32 value) {
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

// An icns file: "icns", the total length, then entries of a four-letter type, their length and their data.
// ic07 (128) and ic08 (256) entries may hold PNG data.
QByteArray icns(const QList<std::pair<QByteArray, QImage>>& entries) {
    // The entries are collected first because the file's header carries their total length.
    QByteArray body;
    for (const auto& [type, image] : entries) {
        const QByteArray data = ImageFixture::png(image);
        // An entry's length counts its own eight bytes of type and length: 100 bytes of PNG data
        // give 108.
        body += type + bigEndian(quint32(8 + data.size())) + data;
    }
    // The total counts the file's eight header bytes too, so a single entry of 108 bytes gives
    // 116.
    return "icns" + bigEndian(quint32(8 + body.size())) + body;
}

// The fixture pictures are filled with one colour, so a single pixel tells which picture was used,
// even after scaling. A 256 by 256 image is read at (128, 128).
QColor centre(const QImage& image) {
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// QImage's comparison takes images of different pixel formats for different, even when they show
// the same picture. Both sides therefore go through this before they are compared.
QImage normalised(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The path with all links resolved, the form in which the workspace is expected to report bundles.
// The temporary folder may itself lie behind a link, so expected paths go through here too. A path
// that does not exist gives an empty string.
QString canonical(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

// The running applications whose bundles lie in the folder.
QList<RunningApplication> applicationsIn(const QString& folder) {
    // The slash at the end keeps "/tmp/a" from matching bundles in "/tmp/ab". The folder must
    // still exist: for one that is gone canonical() returns nothing, and the prefix would shrink
    // to a bare slash.
    const QString prefix = canonical(folder) + u'/';
    QList<RunningApplication> result;
    for (const RunningApplication& application : LinuxWorkspace().runningApplications())
        if (application.bundlePath.startsWith(prefix))
            result.append(application);
    return result;
}

// Asks a new workspace on each call, so it can be polled with QTRY_VERIFY while a process starts.
// Nothing is returned when no listed application holds the identifier.
std::optional<RunningApplication> applicationWithProcess(qint64 pid) {
    for (const RunningApplication& application : LinuxWorkspace().runningApplications())
        if (application.processIdentifiers.contains(pid))
            return application;
    return std::nullopt;
}

bool isRunning(qint64 pid) {
    // A zombie has ended; only reaping is left.
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    // The folder under /proc disappears once the process is reaped, so a file that cannot be
    // opened means it is gone.
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The program's name stands in parentheses and may itself contain spaces or parentheses, so
    // the last one is searched for. The state letter follows after a space: in "42 (Editor) Z 1"
    // the parenthesis is at index 10 and the Z at 12.
    const qsizetype end = line.lastIndexOf(')');
    return end >= 0 && line.size() > end + 2 && line.at(end + 2) != 'Z';
}

// Reads the environment the process was started with, where entries are separated by null bytes.
// An empty result can mean an unset variable, an empty one or a process that cannot be read.
QByteArray environmentOf(qint64 pid, const QByteArray& name) {
    QFile file(u"/proc/%1/environ"_s.arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The equals sign belongs to the comparison, so asking for DISPLAY does not find an entry such
    // as DISPLAY_NUMBER=1.
    for (const QByteArray& entry : file.readAll().split('\0'))
        if (entry.startsWith(name + '='))
            return entry.mid(name.size() + 1);
    return {};
}

// Processes the workspace launched are not our children: whatever runs from the folder is killed on the way
// out of a test, passed or failed.
class KillsWhatRunsIn final {
public:
    // The folder has to outlive this object, so declare it after the TemporaryTree: locals are
    // destroyed in reverse order, and the processes are then gone before their files are.
    explicit KillsWhatRunsIn(QString folder) : m_folder(std::move(folder)) {}
    ~KillsWhatRunsIn() {
        // A killed process can stay listed for a moment, so the list is made anew each round until
        // it is empty. Fifty rounds with pauses of 20 ms limit the waiting to about a second, so a
        // process that will not go cannot hang the run.
        for (int round = 0; round < 50; ++round) {
            const QList<RunningApplication> running = applicationsIn(m_folder);
            if (running.isEmpty())
                return;
            for (const RunningApplication& application : running)
                for (const qint64 pid : application.processIdentifiers)
                    ::kill(static_cast<pid_t>(pid), SIGKILL);
            QThread::msleep(20);
        }
    }
    // A copy would kill the folder's processes a second time, at the end of its own life.
    Q_DISABLE_COPY_MOVE(KillsWhatRunsIn)

private:
    QString m_folder;
};

// Runs a tool of the X utilities on the server; a failure is recorded.
bool runTool(const XServer& server, const QString& program, const QStringList& arguments) {
    QProcess tool;
    // The tool must talk to the given server, which need not be the one that DISPLAY names in this
    // process. The environment has to be set before start() to have an effect.
    tool.setProcessEnvironment(server.environment());
    tool.start(program, arguments);
    // QVERIFY and QCOMPARE leave the function they stand in with a plain return, which a function
    // returning bool cannot use. The lambda takes that return, and the outcome is read back below.
    [&] {
        // This is also false when the program could not be started at all, which is why the
        // message carries errorString().
        QVERIFY2(tool.waitForFinished(15000), qPrintable(program + u": "_s + tool.errorString()));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QVERIFY2(tool.exitCode() == 0,
                 qPrintable(program + u": "_s + QString::fromLocal8Bit(tool.readAllStandardError())));
    }();
    // The flag belongs to the whole test function, so a failure recorded before this call gives
    // false as well. Callers wrap the result in QVERIFY or return at once.
    return !QTest::currentTestFailed();
}

// Sets the root window's _NET_ACTIVE_WINDOW as a window manager would, for a server without one.
bool setActiveWindow(const XServer& server, const QString& window) {
    // xprop has to be told the format of a property it sets: 32x stands for 32-bit items in
    // hexadecimal. The window "0x0" is X's None, which tests use for the moment when no window is
    // active.
    return runTool(
        server, u"xprop"_s,
        {u"-root"_s, u"-f"_s, u"_NET_ACTIVE_WINDOW"_s, u"32x"_s, u"-set"_s, u"_NET_ACTIVE_WINDOW"_s, window});
}

// One observation of the frontmost application, as an observer sees it.
struct Seen {
    QString bundlePath; // empty: nothing in front
    // Filled in by comparing the current thread with the thread of the test object, which runs the
    // event loop.
    bool onMainThread = false;
};

// The bundles seen, one per delivery, by name ("Editor" for …/Editor.app); "none" for nothing in front.
QStringList names(const QList<Seen>& seen) {
    // Tests compare the whole sequence, so a delivery too many shows up as well as a missing one.
    // completeBaseName drops only the last extension, so "Editor.app" becomes "Editor".
    QStringList result;
    for (const Seen& each : seen)
        result.append(each.bundlePath.isEmpty() ? u"none"_s : QFileInfo(each.bundlePath).completeBaseName());
    return result;
}

// The process identifier of a process that has ended and been reaped, so it names no process (until the
// system hands it out again, which takes a while).
qint64 endedProcess() {
    // The program "true" ends at once by itself, so nothing has to be killed.
    QProcess process;
    process.start(u"true"_s, QStringList());
    // The identifier is read before waiting for the end, because QProcess forgets it once the
    // process has finished. Zero means the program did not start, and the caller checks for that.
    const qint64 pid = process.waitForStarted() ? process.processId() : 0;
    // Waiting also reaps the process, without which its identifier would still name a zombie.
    process.waitForFinished();
    return pid;
}

} // namespace

// QSKIP leaves only the function it is written in, so these are macros.
#define REQUIRE_X_SERVER()                                                                                   \
    if (!m_xServer)                                                                                          \
    QSKIP("Xvfb (Debian package xvfb) is not installed")
// The managed server is also absent when Xvfb itself is not installed, since initTestCase returns
// before reaching it. As with the macro above, the caller writes the closing semicolon and must
// not let an else follow.
#define REQUIRE_WINDOW_MANAGER()                                                                             \
    if (!m_managedServer)                                                                                    \
    QSKIP("openbox or xdotool (Debian packages openbox, xdotool) is not installed")

// Qt Test runs a function ending in _data first and then the function of the same name once for
// each row, where QFETCH reads the columns by name. A new column therefore needs its addColumn, a
// value in every row and a QFETCH of the same type.
class tst_LinuxWorkspace : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before the tests, and a failure here keeps them from running. A tool that is merely not
    // installed is no failure: the function returns early, the server pointer stays null, and the
    // tests that need it skip.
    void initTestCase() {
        // Whatever display the user has is never touched; launched applications find ours through DISPLAY.
        qunsetenv("DISPLAY");
        // With this variable set, a workspace that relies on DISPLAY would not see the front, as
        // focusIsSeenOnlyWhereTheDisplayShowsEveryWindow shows.
        qunsetenv("WAYLAND_DISPLAY");
        QVERIFY2(!FixtureWindowProcess::program().isEmpty(),
                 "QUILLORY_FIXTURE_WINDOW names no program: run the test through ctest");
        // Without Xvfb the tests of icons and of a workspace without display still run.
        if (QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty())
            return;
        QString error;
        m_xServer = XServer::start({}, &error);
        QVERIFY2(m_xServer, qPrintable(u"Xvfb did not start: "_s + error));
        // Set only once the server runs. Programs started with this process's environment, and
        // workspaces given no display name, use the bare server from here on.
        qputenv("DISPLAY", m_xServer->name());
        // Once there is a server, xprop is required rather than optional, because setActiveWindow
        // depends on it in tests that only ask for the server.
        QVERIFY2(!QStandardPaths::findExecutable(u"xprop"_s).isEmpty(),
                 "xprop (Debian package x11-utils) is not installed");
        // Both are needed: openbox manages the windows and xdotool asks it to activate them.
        if (QStandardPaths::findExecutable(u"openbox"_s).isEmpty() ||
            QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
            return;
        // A second server is used because a window manager maintains _NET_ACTIVE_WINDOW itself and
        // would interfere with the values that tests write by hand on the first.
        m_managedServer = XServer::start({}, &error);
        QVERIFY2(m_managedServer, qPrintable(u"Xvfb did not start: "_s + error));
        QVERIFY2(m_managedServer->startWindowManager(&error), qPrintable(error));
    }

    // Stops the servers in the reverse order of their start. Resetting a null pointer does
    // nothing, so this also fits a run in which one or both were not started.
    void cleanupTestCase() {
        m_managedServer.reset();
        m_xServer.reset();
    }

    void bundleIcons_data() {
        QTest::addColumn<QVariant>("iconFile"); // a string, or nothing for no CFBundleIconFile
        QTest::addColumn<QString>("resource");  // the file written under Contents/Resources, if any
        QTest::addColumn<bool>("own");          // whether the bundle's own icon is expected
        QTest::addRow("named with extension") << QVariant(u"AppIcon.icns"_s) << u"AppIcon.icns"_s << true;
        // The icon's name may leave out the extension, and the .icns file is still to be found.
        QTest::addRow("named without extension") << QVariant(u"AppIcon"_s) << u"AppIcon.icns"_s << true;
        QTest::addRow("no icon named") << QVariant() << u"AppIcon.icns"_s << false;
        // An icon file does lie in Resources here, but under another name: the workspace must not
        // pick up whatever it finds.
        QTest::addRow("named file missing") << QVariant(u"Missing"_s) << u"AppIcon.icns"_s << false;
        // The integer 7 ends up in the Info.plist, so the value has a type that the icon's name
        // cannot have.
        QTest::addRow("name not a string") << QVariant(7) << u"AppIcon.icns"_s << false;
        // This variant holds a string, so the key is written with an empty value. The row "no icon
        // named" has an invalid variant instead, which leaves the key out.
        QTest::addRow("empty name") << QVariant(QString()) << u"AppIcon.icns"_s << false;
        QTest::addRow("climbs out of Resources")
            << QVariant(u"../../../Outside.icns"_s) << QString() << false;
        // The name starts with "Broken", which makes the test write bytes that no image reader
        // accepts.
        QTest::addRow("not an image") << QVariant(u"Broken.icns"_s) << u"Broken.icns"_s << false;
    }
    void bundleIcons() {
        QFETCH(QVariant, iconFile);
        QFETCH(QString, resource);
        QFETCH(bool, own);
        TemporaryTree tree;
        PlistValue::Dictionary info = BundleFixture::infoPlist(u"com.example.Tool"_s);
        // A string variant is written as a string and another valid one as an integer, while an
        // invalid one leaves the key out of the Info.plist.
        if (iconFile.typeId() == QMetaType::QString)
            info[u"CFBundleIconFile"_s] = iconFile.toString();
        else if (iconFile.isValid())
            info[u"CFBundleIconFile"_s] = PlistValue::fromInteger(iconFile.toInt());
        const QString bundle = BundleFixture::writeBundle(tree, u"Applications/Tool.app"_s, info);
        // The smaller picture comes first and has another colour, so taking the first entry would
        // show in both the size and the colour.
        const QByteArray file = icns({{"ic07", ImageFixture::filled(Qt::red, 128, 128)},
                                      {"ic08", ImageFixture::filled(Qt::blue, 256, 256)}});
        if (!resource.isEmpty())
            tree.writeFile(u"Applications/Tool.app/Contents/Resources/"_s + resource,
                           resource.startsWith(u"Broken"_s) ? QByteArray("icns garbage") : file);
        // Within reach of a path that climbs out, so following it would find an icon.
        tree.writeFile(u"Outside.icns"_s, file);

        const QImage icon = LinuxWorkspace().iconForFile(bundle);
        if (own) {
            // The largest image of the icns.
            QCOMPARE(icon.size(), QSize(256, 256));
            // Blue marks the 256 pixel entry. A 128 pixel picture scaled up would have the right
            // size but be red.
            QCOMPARE(centre(icon), QColor(Qt::blue));
        } else {
            // The generic icon has 256 by 256 pixels too, so only comparing the whole picture
            // tells the two apart.
            QCOMPARE(normalised(icon), normalised(QImage(u":/icons/GenericApplication.png"_s)));
        }
    }

    // What stands at the icon's name may be anything: only a regular file of bounded size is read, and
    // nothing waits for a writer or a device, so the window asking for it never stalls. A FIFO named like a
    // bundle is no folder and is refused the same way.
    void iconFilesThatAreNoIconGetTheGenericOne_data() {
        QTest::addColumn<QString>("planted");
        QTest::addRow("a FIFO") << u"fifo"_s;
        QTest::addRow("a link to a FIFO") << u"link to fifo"_s;
        QTest::addRow("a link to a device") << u"device"_s;
        QTest::addRow("a folder") << u"folder"_s;
        QTest::addRow("larger than any icon") << u"huge"_s;
        QTest::addRow("the bundle itself a FIFO") << u"bundle fifo"_s;
    }
    void iconFilesThatAreNoIconGetTheGenericOne() {
        QFETCH(QString, planted);
        TemporaryTree tree;
        PlistValue::Dictionary info = BundleFixture::infoPlist(u"com.example.Tool"_s);
        info[u"CFBundleIconFile"_s] = u"AppIcon.icns"_s;
        // Not constant, because the last row exchanges the bundle for a FIFO.
        QString bundle = BundleFixture::writeBundle(tree, u"Applications/Tool.app"_s, info);
        const QString icon = tree.path(u"Applications/Tool.app/Contents/Resources/AppIcon.icns"_s);
        // Neither mkfifo nor a link creates the folders above it, so Resources has to be there
        // first.
        QVERIFY(QDir().mkpath(QFileInfo(icon).path()));
        // This FIFO lies outside the bundle and serves two rows, as the target of a link and as
        // the bundle itself. Nobody writes to it, so an ordinary blocking open for reading would
        // wait for ever and hang the test.
        const QByteArray fifo = QFile::encodeName(tree.path(u"fifo"_s));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        if (planted == u"fifo"_s) {
            QCOMPARE(::mkfifo(QFile::encodeName(icon).constData(), 0600), 0);
        } else if (planted == u"link to fifo"_s) {
            QVERIFY(QFile::link(QString::fromLocal8Bit(fifo), icon));
        } else if (planted == u"device"_s) {
            // /dev/zero delivers bytes without end, so reading it to the end would never finish.
            QVERIFY(QFile::link(u"/dev/zero"_s, icon));
        } else if (planted == u"folder"_s) {
            // A folder takes the very name where the icon file is expected.
            QVERIFY(QDir().mkpath(icon));
        } else if (planted == u"huge"_s) {
            // Sparse: a valid icon at its start, then zeros past the bound.
            tree.writeFile(u"Applications/Tool.app/Contents/Resources/AppIcon.icns"_s,
                           icns({{"ic07", ImageFixture::filled(Qt::red, 128, 128)}}));
            // One byte past the bound is the smallest size that must be refused. The start of the
            // file is a proper red icon, so a workspace that ignored the bound could return that
            // instead of the generic picture.
            QVERIFY(QFile::resize(icon, BundleIconLocator::maxIconFileSize + 1));
        } else {
            // The FIFO is moved to a name ending in .app, so the name alone makes it look like a
            // bundle.
            bundle = QString::fromLocal8Bit(fifo);
            QVERIFY(QFile::rename(bundle, tree.path(u"Applications/Fifo.app"_s)));
            bundle = tree.path(u"Applications/Fifo.app"_s);
        }

        const QImage image = LinuxWorkspace().iconForFile(bundle);
        // A bundle whose icon is unusable still gets the generic picture, but something that is no
        // folder is no bundle and gets no picture at all.
        if (planted == u"bundle fifo"_s)
            QVERIFY(image.isNull());
        else
            QCOMPARE(normalised(image), normalised(QImage(u":/icons/GenericApplication.png"_s)));
    }

    // A GNUstep bundle's icon: NSIcon, else ApplicationIcon, else CFBundleIconFile, in Resources (a link, as
    // Debian ships them), TIFF or PNG.
    void gnustepBundleIcons_data() {
        QTest::addColumn<QByteArray>("info");       // Resources/Info-gnustep.plist
        QTest::addColumn<QStringList>("resources"); // "<file>=<colour>", written as their extension says
        QTest::addColumn<QString>("colour");        // the icon's, empty: the generic one
        QTest::addRow("NSIcon, a TIFF")
            << QByteArray("{ NSIcon = \"Calc.tiff\"; }") << QStringList{u"Calc.tiff=green"_s} << u"green"_s;
        QTest::addRow("ApplicationIcon, a PNG")
            << QByteArray("{ ApplicationIcon = Calc.png; }") << QStringList{u"Calc.png=red"_s} << u"red"_s;
        QTest::addRow("CFBundleIconFile last")
            << QByteArray("{ CFBundleIconFile = Calc.png; }") << QStringList{u"Calc.png=red"_s} << u"red"_s;
        // The plist names ApplicationIcon before NSIcon, and all three files exist in different
        // colours. Green therefore shows that the rank of the keys decides, not their order in the
        // file.
        QTest::addRow("NSIcon before ApplicationIcon")
            << QByteArray("{ ApplicationIcon = B.png; NSIcon = A.tiff; CFBundleIconFile = C.png; }")
            << QStringList{u"A.tiff=green"_s, u"B.png=red"_s, u"C.png=blue"_s} << u"green"_s;
        // Both files would fit the name, and the colour tells that the TIFF was tried first.
        QTest::addRow("a name without extension: TIFF first")
            << QByteArray("{ NSIcon = Calc; }") << QStringList{u"Calc.png=red"_s, u"Calc.tiff=green"_s}
            << u"green"_s;
        QTest::addRow("a name without extension: else PNG")
            << QByteArray("{ NSIcon = Calc; }") << QStringList{u"Calc.png=red"_s} << u"red"_s;
        // A picture with another name lies in Resources but must not stand in for the one that was
        // named.
        QTest::addRow("named file missing")
            << QByteArray("{ NSIcon = Gone.tiff; }") << QStringList{u"Calc.tiff=green"_s} << QString();
        // Resources is a link to share/Calc.app, and the file system follows ".." from the link's
        // target: the first step leads to share, the second to the root of the tree, where
        // Outside.png lies.
        QTest::addRow("climbs out of Resources")
            << QByteArray("{ NSIcon = \"../../Outside.png\"; }") << QStringList() << QString();
    }
    void gnustepBundleIcons() {
        QFETCH(QByteArray, info);
        QFETCH(QStringList, resources);
        QFETCH(QString, colour);
        TemporaryTree tree;
        tree.writeFile(u"share/Calc.app/Info-gnustep.plist"_s, info);
        // An entry such as "Calc.tiff=green" is cut at the equals sign: the left part is the
        // file's name, the right part the colour it is filled with.
        for (const QString& resource : std::as_const(resources)) {
            const QImage image = ImageFixture::filled(QColor::fromString(resource.section(u'=', 1)), 48, 48);
            const QString name = resource.section(u'=', 0, 0);
            tree.writeFile(u"share/Calc.app/"_s + name,
                           name.endsWith(u".tiff"_s) ? ImageFixture::tiff(image) : ImageFixture::png(image));
        }
        // The bundle holds nothing but the Resources link, so everything about its icon has to be
        // found through that link.
        tree.makeDirectory(u"Applications/Calc.app"_s);
        tree.makeSymlink(u"Applications/Calc.app/Resources"_s, tree.path(u"share/Calc.app"_s));
        // Within reach of a name that climbs out, so following it would find an icon.
        tree.writeFile(u"Outside.png"_s, ImageFixture::png(ImageFixture::filled(Qt::yellow, 48, 48)));

        const QImage icon = LinuxWorkspace().iconForFile(tree.path(u"Applications/Calc.app"_s));
        if (colour.isEmpty()) {
            QCOMPARE(normalised(icon), normalised(QImage(u":/icons/GenericApplication.png"_s)));
            return;
        }
        // The size of the picture in the file is kept: 48 by 48, not scaled to the size of the
        // generic icon.
        QCOMPARE(icon.size(), QSize(48, 48));
        QCOMPARE(centre(icon), QColor::fromString(colour));
    }

    // A folder named like a bundle gets the generic icon even with no Info.plist to read, while
    // plain files without a picture get none, as the next test shows.
    void bundleWithoutInfoPlistIsGeneric() {
        TemporaryTree tree;
        tree.makeDirectory(u"Applications/Bare.app/Contents/Resources"_s);
        const QImage icon = LinuxWorkspace().iconForFile(tree.path(u"Applications/Bare.app"_s));
        QVERIFY(!icon.isNull());
        QCOMPARE(normalised(icon), normalised(QImage(u":/icons/GenericApplication.png"_s)));
    }

    void plainFiles() {
        TemporaryTree tree;
        // The file is called .tiff but contains PNG data, so the picture must be recognised by its
        // content rather than by its extension.
        const QString picture =
            tree.writeFile(u"Computer.tiff"_s, ImageFixture::png(ImageFixture::filled(Qt::green, 40, 40)));
        const QImage icon = LinuxWorkspace().iconForFile(picture);
        QCOMPARE(icon.size(), QSize(40, 40));
        QCOMPARE(centre(icon), QColor(Qt::green));
        // Neither a missing file nor one that is no image falls back to the generic application
        // icon. The caller gets a null image and has to expect it.
        QVERIFY(LinuxWorkspace().iconForFile(tree.path(u"missing.png"_s)).isNull());
        QVERIFY(LinuxWorkspace().iconForFile(tree.writeFile(u"notes.txt"_s, "text")).isNull());
    }

    // Guards the pictures built into the program, which other tests compare against: a missing
    // resource would load as a null image, and two null images would compare as equal.
    void genericArtwork() {
        const QImage computer = LinuxWorkspace().genericComputerIcon();
        const QImage application(u":/icons/GenericApplication.png"_s);
        QCOMPARE(computer.size(), QSize(256, 256));
        QCOMPARE(application.size(), QSize(256, 256));
        QVERIFY(computer.hasAlphaChannel());
        // Transparent corners, something drawn in the middle, and the two are different pictures.
        QCOMPARE(computer.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(application.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(centre(computer).alpha(), 255);
        QCOMPARE(centre(application).alpha(), 255);
        QVERIFY(normalised(computer) != normalised(application));
    }

    // The icns holds a blue 256 pixel and a red 128 pixel picture. The controller's icon is
    // expected at 128 pixels but in blue, so it is the largest picture scaled down and not the
    // entry that happens to have the right size.
    void bundleIconThroughTheController() {
        TemporaryTree tree;
        PlistValue::Dictionary info = BundleFixture::infoPlist(u"com.example.Tool"_s);
        // Named without its extension, which the workspace has to complete to Tool.icns.
        info[u"CFBundleIconFile"_s] = u"Tool"_s;
        const QString bundle = BundleFixture::writeBundle(tree, u"Applications/Tool.app"_s, info);
        tree.writeFile(u"Applications/Tool.app/Contents/Resources/Tool.icns"_s,
                       icns({{"ic08", ImageFixture::filled(Qt::blue, 256, 256)},
                             {"ic07", ImageFixture::filled(Qt::red, 128, 128)}}));
        FakeSystemFolders folders(tree.path(u"home"_s));
        LinuxWorkspace workspace;
        ManualDispatch dispatch;
        IconController controller(folders, workspace, dispatch);
        const QImage icon = controller.icon(QUrl::fromLocalFile(bundle), u"com.example.Tool"_s);
        QCOMPARE(icon.size(), QSize(128, 128));
        QCOMPARE(centre(icon), QColor(Qt::blue));
        // The file in the cache must show the same picture, found again by the bundle identifier
        // alone.
        QCOMPARE(centre(QImage(controller.cachedIconURL(u"com.example.Tool"_s).value().toLocalFile())),
                 QColor(Qt::blue));
    }

    // The list's rows ask the icon controller, which asks the workspace for a bundle's icon and caches it.
    void gnustepBundleIconThroughTheController() {
        TemporaryTree tree;
        tree.writeFile(u"share/EdenMath.app/Info-gnustep.plist"_s, "{ NSIcon = EdenMath.tiff; }");
        tree.writeFile(u"share/EdenMath.app/EdenMath.tiff"_s,
                       ImageFixture::tiff(ImageFixture::filled(Qt::green, 96, 96)));
        tree.makeDirectory(u"GNUstep/Applications/EdenMath.app"_s);
        tree.makeSymlink(u"GNUstep/Applications/EdenMath.app/Resources"_s,
                         tree.path(u"share/EdenMath.app"_s));
        FakeSystemFolders folders(tree.path(u"home"_s));
        LinuxWorkspace workspace;
        ManualDispatch dispatch;
        IconController controller(folders, workspace, dispatch);
        // The identifier contains a colon, unlike ordinary bundle identifiers, and must still work
        // as the key under which the icon is cached.
        const QImage icon = controller.icon(
            QUrl::fromLocalFile(tree.path(u"GNUstep/Applications/EdenMath.app"_s)), u"gnustep:EdenMath"_s);
        QCOMPARE(centre(icon), QColor(Qt::green));
        // Reads the picture back from the cached file, so an icon that was returned but not stored
        // would fail here.
        QCOMPARE(centre(QImage(controller.cachedIconURL(u"gnustep:EdenMath"_s).value().toLocalFile())),
                 QColor(Qt::green));
    }

    // Where a process's executable lies decides its bundle.
    void runningApplications_data() {
        // The fixture's copy, relative to the tree; the Info.plists written, as "<bundle>=<identifier>" (an
        // empty identifier: none); "<link>><target>" to start it through that link; the bundle expected,
        // empty when the process is not listed.
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QStringList>("bundles");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("bundle");
        QTest::addColumn<QString>("identifier");
        QTest::addRow("application bundle")
            << u"Applications/Editor.app/Contents/MacOS/Editor"_s
            << QStringList{u"Applications/Editor.app=com.example.Editor"_s} << QString()
            << u"Applications/Editor.app"_s << u"com.example.Editor"_s;
        // The executable may lie in a folder below MacOS and still belongs to the bundle.
        QTest::addRow("below MacOS") << u"Tool.app/Contents/MacOS/bin/tool"_s
                                     << QStringList{u"Tool.app=com.example.Tool"_s} << QString()
                                     << u"Tool.app"_s << u"com.example.Tool"_s;
        // Both bundles enclose the executable, and the innermost one is the application.
        QTest::addRow("helper bundle inside a bundle")
            << u"Suite.app/Contents/Helpers/Helper.app/Contents/MacOS/Helper"_s
            << QStringList{u"Suite.app=com.example.Suite"_s,
                           u"Suite.app/Contents/Helpers/Helper.app=com.example.Helper"_s}
            << QString() << u"Suite.app/Contents/Helpers/Helper.app"_s << u"com.example.Helper"_s;
        // Here the executable also lies below the outer bundle's Contents/MacOS, so that rule
        // alone fits both bundles. Searching from the executable upwards finds the inner one
        // first.
        QTest::addRow("bundle in a bundle's MacOS folder")
            << u"Suite.app/Contents/MacOS/Inner.app/Contents/MacOS/Inner"_s
            << QStringList{u"Suite.app=com.example.Suite"_s,
                           u"Suite.app/Contents/MacOS/Inner.app=com.example.Inner"_s}
            << QString() << u"Suite.app/Contents/MacOS/Inner.app"_s << u"com.example.Inner"_s;
        // Nothing follows the equals sign, so the Info.plist is written without an identifier. The
        // application is listed all the same, with an empty one.
        QTest::addRow("Info.plist without identifier")
            << u"Bare.app/Contents/MacOS/Bare"_s << QStringList{u"Bare.app="_s} << QString() << u"Bare.app"_s
            << QString();
        QTest::addRow("no Info.plist")
            << u"Bare.app/Contents/MacOS/Bare"_s << QStringList() << QString() << u"Bare.app"_s << QString();
        // Started by the path through Shortcut.app, the process must be reported under Real.app,
        // the bundle that really holds the executable.
        QTest::addRow("started through a link to the bundle")
            << u"Real.app/Contents/MacOS/Real"_s << QStringList{u"Real.app=com.example.Real"_s}
            << u"Shortcut.app>Real.app"_s << u"Real.app"_s << u"com.example.Real"_s;
        QTest::addRow("outside any bundle")
            << u"bin/editor"_s << QStringList() << QString() << QString() << QString();
        // Being somewhere inside a bundle is not enough: an executable among the resources does
        // not make its process the application.
        QTest::addRow("in a bundle, not in MacOS")
            << u"Editor.app/Contents/Resources/editor"_s << QStringList{u"Editor.app=com.example.Editor"_s}
            << QString() << QString() << QString();
        // A folder called just ".app" has no name before the extension and does not count as a
        // bundle, even with the right folders and an Info.plist in it.
        QTest::addRow("folder named only .app")
            << u"tools/.app/Contents/MacOS/tool"_s << QStringList{u"tools/.app=com.example.Tool"_s}
            << QString() << QString() << QString();
        // GNUstep's bundles, "<bundle>#<Resources/Info-gnustep.plist>": the executable lies at the top.
        QTest::addRow("GNUstep bundle, named after its domain")
            << u"GNUstep/Applications/EdenMath.app/EdenMath"_s
            << QStringList{u"GNUstep/Applications/EdenMath.app#{ NSExecutable = EdenMath; }"_s} << QString()
            << u"GNUstep/Applications/EdenMath.app"_s << u"gnustep:EdenMath"_s;
        QTest::addRow("GNUstep bundle with an identifier of its own")
            << u"Calc.app/Calc"_s
            << QStringList{u"Calc.app#{ CFBundleIdentifier = org.example.Calc; NSExecutable = Calc; }"_s}
            << QString() << u"Calc.app"_s << u"org.example.Calc"_s;
        // In a GNUstep bundle only an executable at the top counts, unlike the folders below
        // Contents/MacOS, which do.
        QTest::addRow("GNUstep bundle, executable in a folder of it")
            << u"Calc.app/bin/Calc"_s << QStringList{u"Calc.app#{ NSExecutable = Calc; }"_s} << QString()
            << QString() << QString();
    }
    void runningApplications() {
        QFETCH(QString, executable);
        QFETCH(QStringList, bundles);
        QFETCH(QString, link);
        QFETCH(QString, bundle);
        QFETCH(QString, identifier);
        REQUIRE_X_SERVER();
        TemporaryTree tree;
        // A '#' marks a GNUstep bundle, and everything after it is the text of its property list,
        // which may contain equals signs. Other entries are cut at the equals sign into bundle and
        // identifier.
        for (const QString& entry : bundles) {
            if (entry.contains(u'#'))
                tree.writeFile(entry.section(u'#', 0, 0) + u"/Resources/Info-gnustep.plist"_s,
                               entry.section(u'#', 1).toUtf8());
            else
                writeInfoPlist(tree, entry.section(u'=', 0, 0), entry.section(u'=', 1));
        }
        QVERIFY(FixtureWindowProcess::install(tree.path(executable)));
        QString started = executable;
        // For "Shortcut.app>Real.app" a link Shortcut.app is made that points to Real.app. The
        // path to start changes from "Real.app/Contents/MacOS/Real" to
        // "Shortcut.app/Contents/MacOS/Real".
        if (!link.isEmpty()) {
            tree.makeSymlink(link.section(u'>', 0, 0), tree.path(link.section(u'>', 1)));
            started.replace(link.section(u'>', 1), link.section(u'>', 0, 0));
        }
        FixtureWindowProcess process;
        QString error;
        QVERIFY2(process.start(tree.path(started), {}, m_xServer->environment(), &error), qPrintable(error));

        const std::optional<RunningApplication> application =
            applicationWithProcess(process.processIdentifier());
        // The process runs, yet it must not be listed. The message names the bundle it was wrongly
        // assigned to.
        if (bundle.isEmpty()) {
            QVERIFY2(!application, qPrintable(application ? application->bundlePath : QString()));
            return;
        }
        QVERIFY(application);
        // Only the tree's root is made canonical and the rest is spelled out, so a bundle reported
        // through a link inside the tree would be noticed.
        QCOMPARE(application->bundlePath, canonical(tree.root()) + u'/' + bundle);
        QCOMPARE(application->bundleIdentifier, identifier);
        QCOMPARE(application->processIdentifiers, QList<qint64>{process.processIdentifier()});
    }

    // Three processes in two bundles must come out as two applications, where the one with two
    // processes lists both identifiers in ascending order.
    void processesOfOneBundleAreOneApplication() {
        REQUIRE_X_SERVER();
        TemporaryTree tree;
        writeInfoPlist(tree, u"Alpha.app"_s, u"com.example.Alpha"_s);
        writeInfoPlist(tree, u"Beta.app"_s, u"com.example.Beta"_s);
        // A helper program inside the bundle counts as the bundle's process too.
        for (const QString& path : {u"Alpha.app/Contents/MacOS/Alpha"_s, u"Alpha.app/Contents/MacOS/Helper"_s,
                                    u"Beta.app/Contents/MacOS/Beta"_s})
            QVERIFY(FixtureWindowProcess::install(tree.path(path)));
        FixtureWindowProcess alpha;
        FixtureWindowProcess beta;
        FixtureWindowProcess helper;
        QString error;
        QVERIFY2(
            alpha.start(tree.path(u"Alpha.app/Contents/MacOS/Alpha"_s), {}, m_xServer->environment(), &error),
            qPrintable(error));
        QVERIFY2(
            beta.start(tree.path(u"Beta.app/Contents/MacOS/Beta"_s), {}, m_xServer->environment(), &error),
            qPrintable(error));
        QVERIFY2(helper.start(tree.path(u"Alpha.app/Contents/MacOS/Helper"_s), {}, m_xServer->environment(),
                              &error),
                 qPrintable(error));

        QList<qint64> alphaProcesses{alpha.processIdentifier(), helper.processIdentifier()};
        // Later processes usually get higher identifiers, but the system starts again from low
        // ones at some point, so the order of starting cannot be relied on.
        std::ranges::sort(alphaProcesses);
        const QString root = canonical(tree.root());
        QList<RunningApplication> expected{
            {u"com.example.Alpha"_s, root + u"/Alpha.app"_s, alphaProcesses},
            {u"com.example.Beta"_s, root + u"/Beta.app"_s, {beta.processIdentifier()}}};
        // Ordered by each application's lowest process identifier, however the system handed them out.
        if (expected[1].processIdentifiers.constFirst() < expected[0].processIdentifiers.constFirst())
            std::swap(expected[0], expected[1]);
        QCOMPARE(applicationsIn(tree.root()), expected);

        // From another thread, as the engine's queues ask.
        QList<RunningApplication> fromWorker;
        // join() comes before the result is read, so the two threads never touch the list at the
        // same time.
        std::thread([&] { fromWorker = applicationsIn(tree.root()); }).join();
        QCOMPARE(fromWorker, expected);
    }

    // A process that has ended but is not yet reaped runs nothing any more.
    void zombieIsNotListed() {
        REQUIRE_X_SERVER();
        TemporaryTree tree;
        writeInfoPlist(tree, u"Editor.app"_s, u"com.example.Editor"_s);
        const QString program = tree.path(u"Editor.app/Contents/MacOS/Editor"_s);
        QVERIFY(FixtureWindowProcess::install(program));
        // Started without QProcess, which would reap it behind our back.
        const QByteArray path = QFile::encodeName(program);
        // posix_spawn wants pointers to modifiable characters and a null pointer at the end. The
        // array points into "path", which therefore has to live until the call returns.
        char* const arguments[] = {const_cast<char*>(path.constData()), nullptr};
        pid_t pid = 0;
        // posix_spawn returns the error number itself rather than setting errno, so zero is
        // success.
        QCOMPARE(::posix_spawn(&pid, path.constData(), nullptr, nullptr, arguments, environ), 0);
        // Runs on every way out, also after a failed check. Until waitpid has run, the identifier
        // stays reserved for this child, so the signal cannot reach another process.
        const auto reap = qScopeGuard([pid] {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        });
        // The process has to be seen in the list first. Otherwise the empty list at the end would
        // prove nothing.
        QTRY_VERIFY(applicationWithProcess(pid));
        QCOMPARE(::kill(pid, SIGKILL), 0);
        // Waits for the zombie state without calling waitpid, which would remove the very zombie
        // this test is about.
        QTRY_VERIFY(!isRunning(pid));
        // The entry under /proc still exists at this point, and the process must nevertheless be
        // left out.
        QCOMPARE(applicationsIn(tree.root()), QList<RunningApplication>());
    }

    void terminate_data() {
        QTest::addColumn<bool>("ignoresRequest");
        QTest::addRow("quits when asked") << false;
        QTest::addRow("ignores the request") << true;
    }
    void terminate() {
        QFETCH(bool, ignoresRequest);
        REQUIRE_X_SERVER();
        TemporaryTree tree;
        writeInfoPlist(tree, u"Editor.app"_s, u"com.example.Editor"_s);
        QVERIFY(FixtureWindowProcess::install(tree.path(u"Editor.app/Contents/MacOS/Editor"_s)));
        FixtureWindowProcess editor; // killed on the way out when it did not quit
        QString error;
        QVERIFY2(editor.start(tree.path(u"Editor.app/Contents/MacOS/Editor"_s),
                              ignoresRequest ? QStringList{u"--ignore-sigterm"_s} : QStringList(),
                              m_xServer->environment(), &error),
                 qPrintable(error));
        const std::optional<RunningApplication> application =
            applicationWithProcess(editor.processIdentifier());
        QVERIFY(application);

        LinuxWorkspace workspace;
        // True means that the request was sent, not that the application quits: the row whose
        // program ignores it expects true as well.
        QVERIFY(workspace.terminate(*application));
        if (ignoresRequest) {
            // The program ignores SIGTERM, so still running after half a second shows that the
            // workspace does not follow up with a kill.
            QVERIFY(!editor.process().waitForFinished(500));
            QVERIFY(applicationWithProcess(editor.processIdentifier()));
        } else {
            QVERIFY(editor.process().waitForFinished(10000));
            // A process that dies from an unhandled signal is reported as crashed. A normal exit
            // with code 0 shows that the program was asked and left by itself.
            QCOMPARE(editor.process().exitStatus(), QProcess::NormalExit);
            QCOMPARE(editor.process().exitCode(), 0);
        }
    }

    // Only processes that still run from the bundle are signalled, so a list made a while ago cannot hit
    // a process that took over one of its identifiers.
    void terminateReachesOnlyTheBundle_data() {
        QTest::addColumn<QString>("processes"); // "ended": a process that has gone; "other": one elsewhere
        QTest::addRow("process has ended") << u"ended"_s;
        QTest::addRow("process runs from elsewhere") << u"other"_s;
        QTest::addRow("no process") << QString();
    }
    void terminateReachesOnlyTheBundle() {
        QFETCH(QString, processes);
        REQUIRE_X_SERVER();
        TemporaryTree tree;
        writeInfoPlist(tree, u"Editor.app"_s, u"com.example.Editor"_s);
        QVERIFY(FixtureWindowProcess::install(tree.path(u"Editor.app/Contents/MacOS/Editor"_s)));
        QVERIFY(FixtureWindowProcess::install(tree.path(u"bin/other"_s)));
        FixtureWindowProcess editor;
        FixtureWindowProcess other;
        QString error;
        QVERIFY2(editor.start(tree.path(u"Editor.app/Contents/MacOS/Editor"_s), {}, m_xServer->environment(),
                              &error),
                 qPrintable(error));
        QVERIFY2(other.start(tree.path(u"bin/other"_s), {}, m_xServer->environment(), &error),
                 qPrintable(error));
        // Kept as a variable that can be changed, because the rows below turn this list entry into
        // an outdated one.
        std::optional<RunningApplication> application = applicationWithProcess(editor.processIdentifier());
        QVERIFY(application);
        if (processes == u"ended"_s) {
            // Killed after the list was made, so the entry names a process that has ended in the
            // meantime.
            editor.process().kill();
            QVERIFY(editor.process().waitForFinished(5000));
        } else if (processes == u"other"_s) {
            // The entry keeps Editor's bundle path but carries the identifier of a program outside
            // of it, as if the system had handed the number out again.
            application->processIdentifiers = {other.processIdentifier()};
        } else {
            application->processIdentifiers.clear();
        }

        // No process was left to signal, and the caller learns that from the result.
        QVERIFY(!LinuxWorkspace().terminate(*application));
        // The unrelated program must survive in every row. The wait gives a signal sent by mistake
        // time to take effect.
        QVERIFY(!other.process().waitForFinished(300));
    }

    // Bundles are written as "<bundle>;<identifier>;<CFBundleExecutable>;<where the program is installed,
    // relative to the bundle>"; empty parts are left out. The folders are, in order: Applications,
    // home, Library/Applications.
    void launch_data() {
        QTest::addColumn<QStringList>("bundles");
        QTest::addColumn<QStringList>("links"); // "<link>><target>"
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("launched"); // the bundle expected to run, empty: none
        const QString editor = u"com.example.Editor"_s;
        // The defaults describe a working Editor bundle, so a row spells out only what differs. A
        // path alone gives "<path>;com.example.Editor;Editor;Contents/MacOS/Editor".
        const auto bundle = [](const QString& path, const QString& identifier = u"com.example.Editor"_s,
                               const QString& executable = u"Editor"_s,
                               const QString& installed = u"Contents/MacOS/Editor"_s) {
            return QStringList{path, identifier, executable, installed}.join(u';');
        };
        QTest::addRow("second folder when the first has none")
            << QStringList{bundle(u"Applications/Other.app"_s, u"com.example.Other"_s),
                           bundle(u"home/Editor.app"_s)}
            << QStringList() << editor << u"home/Editor.app"_s;
        // The bundles are written in another order than the folders are searched, so the order of
        // the folders decides and not that of creation.
        QTest::addRow("first folder wins")
            << QStringList{bundle(u"home/Editor.app"_s), bundle(u"Applications/Editor.app"_s),
                           bundle(u"Library/Applications/Editor.app"_s)}
            << QStringList() << editor << u"Applications/Editor.app"_s;
        // "Editor B" is written before "Editor A", so neither age nor the order in which the file
        // system returns entries can give the expected answer by design.
        QTest::addRow("first by name within a folder")
            << QStringList{bundle(u"home/Editor B.app"_s), bundle(u"home/Editor A.app"_s)} << QStringList()
            << editor << u"home/Editor A.app"_s;
        QTest::addRow("sub-folder of an Applications folder")
            << QStringList{bundle(u"Applications/Utilities/Editor.app"_s)} << QStringList() << editor
            << u"Applications/Utilities/Editor.app"_s;
        QTest::addRow("three levels down")
            << QStringList{bundle(u"Library/Applications/a/b/c/Editor.app"_s)} << QStringList() << editor
            << u"Library/Applications/a/b/c/Editor.app"_s;
        QTest::addRow("any depth below an Applications folder")
            << QStringList{bundle(u"Applications/a/b/c/d/e/Editor.app"_s)} << QStringList() << editor
            << u"Applications/a/b/c/d/e/Editor.app"_s;
        QTest::addRow("first copy is an installer the list leaves out")
            << QStringList{bundle(u"Applications/Editor Setup.app"_s), bundle(u"home/Editor.app"_s)}
            << QStringList() << editor << u"home/Editor.app"_s;
        // Sub-folders are searched only below the Applications folders. In the home folder a
        // bundle has to lie at the top to be found.
        QTest::addRow("sub-folder of another folder")
            << QStringList{bundle(u"home/Utilities/Editor.app"_s)} << QStringList() << editor << QString();
        // The search does not descend into bundles, so an application packed into another one
        // cannot be launched by its identifier.
        QTest::addRow("bundle inside a bundle") << QStringList{bundle(u"Applications/Suite.app/Editor.app"_s)}
                                                << QStringList() << editor << QString();
        // The link leads back to the folder it lies in. The search has to end in spite of it and
        // still find the bundle.
        QTest::addRow("link looping back to its folder")
            << QStringList{bundle(u"Applications/Zed.app"_s)}
            << QStringList{u"Applications/Loop>Applications"_s} << editor << u"Applications/Zed.app"_s;
        // The program really lies where the climbing name leads, so the launch is refused because
        // of the name and not because a file is missing.
        QTest::addRow("executable climbing out of MacOS")
            << QStringList{bundle(u"Applications/Editor.app"_s, editor, u"../Editor"_s, u"Contents/Editor"_s)}
            << QStringList() << editor << QString();
        // Here too the program exists at the named place. CFBundleExecutable has to be a plain
        // name without folders.
        QTest::addRow("executable with a folder")
            << QStringList{bundle(u"Applications/Editor.app"_s, editor, u"bin/Editor"_s,
                                  u"Contents/MacOS/bin/Editor"_s)}
            << QStringList() << editor << QString();
        // The empty last part means that no program is installed.
        QTest::addRow("executable missing")
            << QStringList{bundle(u"Applications/Editor.app"_s, editor, u"Editor"_s, {})} << QStringList()
            << editor << QString();
        // A program lies in the usual place, but without the key it must not be guessed from the
        // bundle's name.
        QTest::addRow("no CFBundleExecutable")
            << QStringList{bundle(u"Applications/Editor.app"_s, editor, {})} << QStringList() << editor
            << QString();
        // The first bundle with the identifier decides. When it cannot be started, the launch
        // fails and the working copy in the next folder is not tried.
        QTest::addRow("first match cannot start")
            << QStringList{bundle(u"Applications/Editor.app"_s, editor, u"../Editor"_s, u"Contents/Editor"_s),
                           bundle(u"home/Editor.app"_s)}
            << QStringList() << editor << QString();
        QTest::addRow("unknown identifier") << QStringList{bundle(u"Applications/Editor.app"_s)}
                                            << QStringList() << u"com.example.Unknown"_s << QString();
        // The bundle has no identifier at all, and an empty request must not be taken for a match
        // with it.
        QTest::addRow("empty identifier") << QStringList{bundle(u"Applications/Editor.app"_s, QString())}
                                          << QStringList() << QString() << QString();
        // GNUstep's bundles, marked by a fifth part: Resources/Info-gnustep.plist, the executable at the top.
        const auto gnustep = [](const QString& path, const QString& identifier, const QString& executable,
                                const QString& installed) {
            return QStringList{path, identifier, executable, installed, u"gnustep"_s}.join(u';');
        };
        QTest::addRow("GNUstep bundle by the identifier made from its domain")
            << QStringList{gnustep(u"Applications/Calc.app"_s, u"gnustep:Calc"_s, u"Calc"_s, u"Calc"_s)}
            << QStringList() << u"gnustep:Calc"_s << u"Applications/Calc.app"_s;
        // The executable is called CalcTool while the bundle is Calc.app, so the program to start
        // comes from the property list and not from the folder's name.
        QTest::addRow("GNUstep bundle by its own identifier")
            << QStringList{gnustep(u"Applications/Calc.app"_s, u"org.example.Calc"_s, u"CalcTool"_s,
                                   u"CalcTool"_s)}
            << QStringList() << u"org.example.Calc"_s << u"Applications/Calc.app"_s;
        QTest::addRow("GNUstep bundle in its Resources link's target folder")
            << QStringList{gnustep(u"Library/Applications/Calc.app"_s, u"gnustep:Calc"_s, u"Calc"_s,
                                   u"Calc"_s)}
            << QStringList() << u"gnustep:Calc"_s << u"Library/Applications/Calc.app"_s;
        // The identifier is made from the executable's name and carries the same climbing path, so
        // the bundle is asked for by the identifier it would get.
        QTest::addRow("GNUstep executable climbing out")
            << QStringList{gnustep(u"Applications/Calc.app"_s, u"gnustep:../Calc"_s, u"../Calc"_s, {})}
            << QStringList() << u"gnustep:../Calc"_s << QString();
    }
    void launch() {
        QFETCH(QStringList, bundles);
        QFETCH(QStringList, links);
        QFETCH(QString, identifier);
        QFETCH(QString, launched);
        REQUIRE_X_SERVER();
        TemporaryTree tree;
        // Declared after the tree, so it is destroyed first and kills the launched program while
        // the folder still exists.
        const KillsWhatRunsIn cleanup(tree.root());
        for (const QString& entry : bundles) {
            const QStringList parts = entry.split(u';');
            // Only entries made by the gnustep helper have a fifth part. The others have exactly
            // four, even when some of them are empty.
            if (parts.size() > 4) {
                QByteArray text = "{ NSExecutable = \"" + parts[2].toUtf8() + "\";";
                // An identifier beginning with "gnustep:" is the one derived from the executable's
                // name, so it is not written. Any other has to stand in the property list to be
                // found.
                if (!parts[1].startsWith(u"gnustep:"_s))
                    text += " CFBundleIdentifier = \"" + parts[1].toUtf8() + "\";";
                // Debian's layout: Resources is a link into a shared folder.
                tree.writeFile(u"share/"_s + parts[0] + u"/Info-gnustep.plist"_s, text + " }");
                // The bundle's own folder holds the Resources link and, unless the row leaves it
                // out, the executable at its top.
                tree.makeDirectory(parts[0]);
                tree.makeSymlink(parts[0] + u"/Resources"_s, tree.path(u"share/"_s + parts[0]));
                if (!parts[3].isEmpty())
                    QVERIFY(FixtureWindowProcess::install(tree.path(parts[0] + u'/' + parts[3])));
                continue;
            }
            PlistValue::Dictionary info{{u"CFBundlePackageType"_s, u"APPL"_s}};
            // An empty part leaves its key out altogether, which is what the rows without
            // identifier or executable are about.
            if (!parts[1].isEmpty())
                info[u"CFBundleIdentifier"_s] = parts[1];
            if (!parts[2].isEmpty())
                info[u"CFBundleExecutable"_s] = parts[2];
            BundleFixture::writeBundle(tree, parts[0], info);
            if (!parts[3].isEmpty())
                QVERIFY(FixtureWindowProcess::install(tree.path(parts[0] + u'/' + parts[3])));
        }
        // Links are made after the bundles, and their targets are full paths into the tree.
        for (const QString& link : links)
            tree.makeSymlink(link.section(u'>', 0, 0), tree.path(link.section(u'>', 1)));
        // The order of this list is the order of the search.
        LinuxWorkspace workspace(
            {tree.path(u"Applications"_s), tree.path(u"home"_s), tree.path(u"Library/Applications"_s)});

        const Workspace::LaunchResult result = workspace.launchApplication(identifier);
        // Success has to agree with the row in both directions. The message shows the reason for
        // an unexpected failure, or "started" for an unexpected success.
        QVERIFY2(result.has_value() == !launched.isEmpty(),
                 result ? "started" : qPrintable(result.error().description));
        if (launched.isEmpty()) {
            // A failed launch has to carry a text that can be shown to the user.
            QVERIFY(!result.error().description.isEmpty());
            // Nothing may have been started anyway.
            QTest::qWait(300);
            QCOMPARE(applicationsIn(tree.root()), QList<RunningApplication>());
            return;
        }
        // The bundle started is the one the list shows for the identifier.
        tree.writeBinaryPlist(u"Library/Preferences/"_s + identifier + u".plist"_s,
                              BundleFixture::preferences());
        // GNUstep programs keep their preferences under the executable's name, which is the third
        // part of the entry: for org.example.Calc that is CalcTool.plist.
        for (const QString& entry : bundles) {
            if (entry.endsWith(u";gnustep"_s))
                tree.writeBinaryPlist(u"GNUstep/Defaults/"_s + entry.section(u';', 2, 2) + u".plist"_s,
                                      BundleFixture::preferences());
        }
        FakeShellController shell;
        PreferencesController preferences(tree.path(u"Library"_s), tree.path(u"GNUstep/Defaults"_s));
        InfoPropertyListController info;
        ManualDispatch dispatch;
        ApplicationController catalogue(preferences, shell, info, dispatch, nullptr);
        // Gathered in the same order as the workspace's folders, so that the list and the launch
        // have the same choice when an identifier occurs more than once.
        QList<QUrl> candidates;
        for (const QString& folder : {u"Applications"_s, u"home"_s, u"Library/Applications"_s})
            candidates += catalogue.applicationURLs(QUrl::fromLocalFile(tree.path(folder)));
        const QList<Application> listed = catalogue.applications(candidates);
        const auto shown = std::ranges::find_if(listed, [&](const Application& application) {
            return application.propertyList().bundleIdentifier() == identifier;
        });
        QVERIFY(shown != listed.end());
        // Compared without resolving links, since the list shows the path under which it found the
        // bundle.
        QCOMPARE(shown->url().toLocalFile(), tree.path(launched));

        // The launch returns before the program necessarily runs, so the list is polled until it
        // holds exactly one application.
        QTRY_COMPARE_WITH_TIMEOUT(applicationsIn(tree.root()).size(), 1, 15000);
        const RunningApplication application = applicationsIn(tree.root()).constFirst();
        QCOMPARE(application.bundlePath, canonical(tree.path(launched)));
        QCOMPARE(application.bundleIdentifier, identifier);
        const qint64 pid = application.processIdentifiers.constFirst();
        // Started in the background: not our child, with a startup id that asks not to be focused.
        QVERIFY(environmentOf(pid, "DESKTOP_STARTUP_ID").endsWith("_TIME0"));
        // The program's working folder is the root folder rather than the one this process happens
        // to run in.
        QCOMPARE(QFileInfo(u"/proc/%1/cwd"_s.arg(pid)).symLinkTarget(), u"/"_s);
        // For a process that is not our child waitpid fails with -1. For a child it would return 0
        // while it runs, or its identifier once it has ended.
        QVERIFY(::waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG) < 0);
    }

    // A workspace constructed without folders has nowhere to search, so launching fails even
    // though a bundle with that identifier exists in the tree.
    void launchWithoutFolders() {
        TemporaryTree tree;
        BundleFixture::writeBundle(tree, u"Applications/Editor.app"_s,
                                   BundleFixture::infoPlist(u"com.example.Editor"_s));
        QVERIFY(!LinuxWorkspace().launchApplication(u"com.example.Editor"_s).has_value());
    }

    // openbox gives new windows the focus, but not one whose startup id carries the time 0.
    void launchLeavesTheFocusAlone() {
        // The bare server would not do: what is tested is the window manager's decision about the
        // focus.
        REQUIRE_WINDOW_MANAGER();
        TemporaryTree tree;
        const KillsWhatRunsIn cleanup(tree.root());
        FixtureWindowProcess front;
        if (!startBundle(tree, u"Front.app"_s, u"com.example.Front"_s, *m_managedServer, front))
            return;
        // With --sync xdotool returns only once the window is active, so the check of the starting
        // point below does not race with openbox.
        QVERIFY(
            runTool(*m_managedServer, u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, front.windowId()}));
        PlistValue::Dictionary info = BundleFixture::infoPlist(u"com.example.Back"_s);
        info[u"CFBundleExecutable"_s] = u"Back"_s;
        BundleFixture::writeBundle(tree, u"Applications/Back.app"_s, info);
        QVERIFY(FixtureWindowProcess::install(tree.path(u"Applications/Back.app/Contents/MacOS/Back"_s)));
        // The display is named outright because DISPLAY points to the bare server.
        LinuxWorkspace workspace({tree.path(u"Applications"_s)}, m_managedServer->name());
        QCOMPARE(workspace.frontmostApplication().value().bundlePath, canonical(tree.path(u"Front.app"_s)));

        {
            // The launched program finds its server through DISPLAY, so the variable names the
            // managed server just for the launch. The block ends the change before anything else
            // relies on it.
            const ScopedEnvironment display("DISPLAY", m_managedServer->name());
            QVERIFY(workspace.launchApplication(u"com.example.Back"_s).has_value());
        }
        // Front runs from the same tree, so the applications have to be told apart by their
        // identifiers.
        const auto findBack = [&]() -> std::optional<RunningApplication> {
            for (const RunningApplication& each : applicationsIn(tree.root()))
                if (each.bundleIdentifier == u"com.example.Back"_s)
                    return each;
            return std::nullopt;
        };
        QTRY_VERIFY_WITH_TIMEOUT(findBack(), 15000);
        const RunningApplication back = findBack().value();
        // Mapped and managed: the window manager has made its decision about the focus.
        QVERIFY(runTool(*m_managedServer, u"xdotool"_s,
                        {u"search"_s, u"--sync"_s, u"--onlyvisible"_s, u"--pid"_s,
                         QString::number(back.processIdentifiers.constFirst())}));
        // Gives a late change of focus the chance to show itself before Front is expected to be
        // still active.
        QTest::qWait(300);
        QCOMPARE(workspace.frontmostApplication().value().bundlePath, canonical(tree.path(u"Front.app"_s)));

        // The same program started the ordinary way takes the focus, so the check above can fail.
        FixtureWindowProcess direct;
        QString error;
        // Started directly with the server's environment, so it does not pass through the
        // workspace's launch and its startup id.
        QVERIFY2(direct.start(tree.path(u"Applications/Back.app/Contents/MacOS/Back"_s), {},
                              m_managedServer->environment(), &error),
                 qPrintable(error));
        // While the focus moves there may be nothing in front. An empty application then stands
        // in, the comparison fails, and the polling goes on.
        QTRY_COMPARE(workspace.frontmostApplication().value_or(RunningApplication()).bundlePath,
                     canonical(tree.path(u"Applications/Back.app"_s)));
    }

    void frontmostFollowsTheFocus() {
        REQUIRE_WINDOW_MANAGER();
        TemporaryTree tree;
        FixtureWindowProcess alpha;
        FixtureWindowProcess beta;
        if (!startBundle(tree, u"Alpha.app"_s, u"com.example.Alpha"_s, *m_managedServer, alpha))
            return;
        if (!startBundle(tree, u"Beta.app"_s, u"com.example.Beta"_s, *m_managedServer, beta))
            return;
        const QString alphaBundle = canonical(tree.path(u"Alpha.app"_s));
        const QString betaBundle = canonical(tree.path(u"Beta.app"_s));
        LinuxWorkspace workspace({}, m_managedServer->name());
        // Alpha is made active before the observation starts, so the first delivery has a known
        // answer.
        QVERIFY(
            runTool(*m_managedServer, u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, alpha.windowId()}));

        // Declared before the token, so on every way out the token goes first and the observer
        // cannot write to a destroyed list.
        QList<Seen> seen;
        // The observation lasts as long as the token is kept. The callback gets no argument, so it
        // asks the workspace for the application in front.
        auto token = workspace.observeFrontmostApplication([&] {
            const auto front = workspace.frontmostApplication();
            seen.append({front ? front->bundlePath : QString(), QThread::currentThread() == thread()});
        });
        // Once before returning.
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.constFirst().bundlePath, alphaBundle);

        // Ends on another application than it starts with and returns to Alpha once, so coming
        // back is tested as well as leaving.
        for (FixtureWindowProcess* next : {&beta, &alpha, &beta}) {
            const QString expected = next == &alpha ? alphaBundle : betaBundle;
            QVERIFY(runTool(*m_managedServer, u"xdotool"_s,
                            {u"windowactivate"_s, u"--sync"_s, next->windowId()}));
            // Deliveries arrive through the event loop, which QTRY_COMPARE keeps running while it
            // waits.
            QTRY_COMPARE_WITH_TIMEOUT(seen.constLast().bundlePath, expected, 15000);
            // Asking directly has to agree with what the observer was told.
            const std::optional<RunningApplication> front = workspace.frontmostApplication();
            QVERIFY(front);
            QCOMPARE(front->bundlePath, expected);
            QCOMPARE(front->bundleIdentifier,
                     next == &alpha ? u"com.example.Alpha"_s : u"com.example.Beta"_s);
            QCOMPARE(front->processIdentifiers, QList<qint64>{next->processIdentifier()});
        }
        // Exactly one delivery per switch: the moments of None between two windows are no change.
        QCOMPARE(names(seen), (QStringList{u"Alpha"_s, u"Beta"_s, u"Alpha"_s, u"Beta"_s}));
        QVERIFY(std::ranges::all_of(seen, [](const Seen& each) { return each.onMainThread; }));

        token.reset();
        // The count is taken after the token has gone. The switch back to Alpha must not add to
        // it.
        const qsizetype before = seen.size();
        QVERIFY(
            runTool(*m_managedServer, u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, alpha.windowId()}));
        QTest::qWait(300);
        QCOMPARE(seen.size(), before);
        // Only the observation has ended: the workspace still follows the focus when asked.
        QCOMPARE(workspace.frontmostApplication().value().bundlePath, alphaBundle);
    }

    // Two windows of one application, and the moment of None a window manager puts between two windows, are
    // no change of the frontmost application.
    void windowsOfOneApplicationAreOneFrontmostApplication() {
        REQUIRE_WINDOW_MANAGER();
        TemporaryTree tree;
        FixtureWindowProcess alpha;
        FixtureWindowProcess beta;
        // The last argument makes the program open two windows, which belong to one process and
        // thus to one application.
        if (!startBundle(tree, u"Alpha.app"_s, u"com.example.Alpha"_s, *m_managedServer, alpha, 2))
            return;
        if (!startBundle(tree, u"Beta.app"_s, u"com.example.Beta"_s, *m_managedServer, beta))
            return;
        const QStringList alphaWindows = alpha.windowIds();
        QCOMPARE(alphaWindows.size(), 2);
        const auto activate = [&](const QString& window) {
            return runTool(*m_managedServer, u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, window});
        };
        QVERIFY(activate(alphaWindows[0]));
        LinuxWorkspace workspace({}, m_managedServer->name());
        QList<Seen> seen;
        auto token = workspace.observeFrontmostApplication([&] {
            const auto front = workspace.frontmostApplication();
            seen.append({front ? front->bundlePath : QString(), QThread::currentThread() == thread()});
        });
        QCOMPARE(names(seen), QStringList{u"Alpha"_s});

        // Each step leaves Alpha in front; the answer is asked for while its events may still be queued, then
        // the observer has time to hear of them.
        const QStringList steps{alphaWindows[1], u"None"_s, alphaWindows[0], alphaWindows[1],
                                u"None"_s,       u"None"_s, alphaWindows[0]};
        for (const QString& step : steps) {
            // xdotool can only activate a window, so the moment without one is produced by writing
            // None to the root window directly.
            if (step == u"None"_s)
                QVERIFY(setActiveWindow(*m_managedServer, u"0x0"_s));
            else
                QVERIFY(activate(step));
            QTest::qWait(150);
            const std::optional<RunningApplication> front = workspace.frontmostApplication();
            QVERIFY2(front, qPrintable(u"nothing in front after "_s + step));
            QCOMPARE(front->bundlePath, canonical(tree.path(u"Alpha.app"_s)));
            QCOMPARE(front->processIdentifiers, QList<qint64>{alpha.processIdentifier()});
            QTest::qWait(150);
            // The list still holds only the first delivery: neither the other window nor None was
            // reported.
            QCOMPARE(names(seen), QStringList{u"Alpha"_s});
        }

        // Another application is a change, and so is coming back, from either window.
        QVERIFY(activate(beta.windowId()));
        QTRY_COMPARE_WITH_TIMEOUT(names(seen), (QStringList{u"Alpha"_s, u"Beta"_s}), 15000);
        // None comes between Beta and Alpha, and the expected sequence has no "none" in it, so it
        // is passed over between applications too.
        QVERIFY(setActiveWindow(*m_managedServer, u"0x0"_s));
        QVERIFY(activate(alphaWindows[1]));
        QTRY_COMPARE_WITH_TIMEOUT(names(seen), (QStringList{u"Alpha"_s, u"Beta"_s, u"Alpha"_s}), 15000);
        // QTRY_COMPARE stops at the first match, so the list is compared once more after a pause
        // to catch a delivery too many.
        QTest::qWait(300);
        QCOMPARE(names(seen), (QStringList{u"Alpha"_s, u"Beta"_s, u"Alpha"_s}));
        QVERIFY(std::ranges::all_of(seen, [](const Seen& each) { return each.onMainThread; }));
    }

    // The sync engine on this workspace: a change made in one window of an application is pushed when the
    // user leaves for another application, after a visit to the application's other window on the way, with
    // the moment of None between the two.
    void aChangeSurvivesAVisitToTheApplicationsOtherWindow() {
        REQUIRE_WINDOW_MANAGER();
        TemporaryTree tree;
        FixtureWindowProcess alpha;
        FixtureWindowProcess beta;
        // The bundles lie in the home folder's Applications, where the catalogue is asked for them
        // further down.
        if (!startBundle(tree, u"home/Applications/Alpha.app"_s, u"com.example.Alpha"_s, *m_managedServer,
                         alpha, 2) ||
            !startBundle(tree, u"home/Applications/Beta.app"_s, u"com.example.Beta"_s, *m_managedServer,
                         beta))
            return;
        // Both applications start with the same setting, so the later value "Dark" can only come
        // from the change made during the test.
        for (const QString& identifier : {u"com.example.Alpha"_s, u"com.example.Beta"_s})
            tree.writeXmlPlist(u"home/Library/Preferences/"_s + identifier + u".plist"_s,
                               {{u"Theme"_s, u"Light"_s}});
        // Another computer that syncs Alpha.
        tree.writeFile(u"Cloud/Sync/laptop/Backup/com.example.Alpha.plist"_s, "mark");
        // The file that has to appear once the change is pushed to the other computer. Its
        // existence is the signal that the test waits for.
        const QString sent = tree.path(u"Cloud/Sync/laptop/Pending/com.example.Alpha.plist"_s);
        const auto activate = [&](const QString& window) {
            return runTool(*m_managedServer, u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, window});
        };
        // Beta is in front when the engine starts, so going to Alpha is a change that the engine
        // gets to hear of.
        QVERIFY(activate(beta.windowId()));

        const QString home = tree.path(u"home"_s);
        ManualDispatch dispatch;
        FakeSystemFolders folders(home);
        FakeHost host(u"studio"_s, u"Studio"_s);
        LinuxWorkspace workspace({}, m_managedServer->name());
        FakeIdleTimeSource idle;
        PlistUserDefaults defaults(home + u"/defaults.plist"_s);
        IconController icons(folders, workspace, dispatch);
        RecordingNotificationCenter userNotifications;
        NotificationController notifications(icons, userNotifications);
        const auto machines =
            MachineController::create({host, icons, workspace, idle, defaults, dispatch}).value();
        FakeShellController shell;
        PreferencesController preferences(home + u"/Library"_s);
        InfoPropertyListController info;
        ApplicationController catalogue(preferences, shell, info, dispatch, nullptr);
        OperationController operations(std::make_unique<OperationQueue>(dispatch), dispatch);
        OperationFactory factory(workspace, shell, dispatch);
        NotificationCenter center;
        RecordingDockTile dockTile;
        // Declared after everything it is given, so it is destroyed before any of it.
        SyncController engine({tree.path(u"Cloud/Sync"_s), catalogue, *machines, operations, factory, shell,
                               notifications, workspace, center, dockTile, dispatch});
        engine.setApplications(catalogue.applications(
            catalogue.applicationURLs(QUrl::fromLocalFile(home + u"/Applications"_s))));
        QCOMPARE(engine.applications().size(), 2);
        const Application application = engine.applications().constFirst();
        // The steps below change Alpha's preferences, so the first application in the engine's
        // list has to be Alpha.
        QCOMPARE(application.propertyList().bundleIdentifier(), u"com.example.Alpha"_s);
        QVERIFY(engine.sync(application));

        // Watches are told in the order they were made: once this one hears of Alpha, so has the engine.
        QString front;
        const auto watch = workspace.observeFrontmostApplication([&] {
            const std::optional<RunningApplication> frontmost = workspace.frontmostApplication();
            front = frontmost ? frontmost->bundleIdentifier : QString();
        });
        const QStringList windows = alpha.windowIds();
        // The order matters from here on: Alpha has to be in front, and known to be, before its
        // preferences change.
        QVERIFY(activate(windows[0]));
        QTRY_COMPARE_WITH_TIMEOUT(front, u"com.example.Alpha"_s, 15000);
        // The change is made while Alpha is in front, as if the user had switched the theme in its
        // first window.
        tree.writeXmlPlist(u"home/Library/Preferences/com.example.Alpha.plist"_s, {{u"Theme"_s, u"Dark"_s}});
        QVERIFY(setActiveWindow(*m_managedServer, u"0x0"_s));
        QTest::qWait(300);
        QVERIFY(activate(windows[1]));
        QTest::qWait(300);
        // Alpha has not been left yet, so nothing may have been sent. If the visit to the other
        // window counted as leaving, the file would already be here.
        QVERIFY(!QFileInfo::exists(sent));

        // Only now does another application come to the front, which is what makes the engine push
        // the change.
        QVERIFY(activate(beta.windowId()));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(sent), 15000);
        const auto pushed = PropertyListReader::readDictionaryFile(sent, {u"Theme"_s});
        QVERIFY(pushed);
        // The pushed file must hold the value written during the visit, not the "Light" from the
        // start.
        QCOMPARE(PlistValue::stringEntry(*pushed, u"Theme"_s), std::optional<QString>(u"Dark"_s));
    }

    // What the root window's _NET_ACTIVE_WINDOW may name, set by hand on a server without window manager.
    // Only a window of another application changes the frontmost application; whatever cannot be told keeps
    // the last one.
    void frontmostOfActiveWindow_data() {
        QTest::addColumn<QString>("subject"); // the program behind the window: "bundle" or "outside"
        QTest::addColumn<QString>("change");  // what happens to it while it is active
        QTest::addColumn<QString>("front");   // in front afterwards: a bundle name or "none"
        QTest::addRow("bundle window") << u"bundle"_s << QString() << u"Editor"_s;
        // Both None and a removed property keep Editor in front, because neither says that another
        // application took its place.
        QTest::addRow("no window (None)") << u"bundle"_s << u"none"_s << u"Editor"_s;
        QTest::addRow("no property") << u"bundle"_s << u"unset"_s << u"Editor"_s;
        QTest::addRow("window without _NET_WM_PID") << u"bundle"_s << u"no pid"_s << u"Editor"_s;
        // GNUstep's windows have none: the X-Resource extension tells the window's process.
        QTest::addRow("window that never had _NET_WM_PID") << u"bundle"_s << u"never a pid"_s << u"Editor"_s;
        QTest::addRow("_NET_WM_PID names no process") << u"bundle"_s << u"ended pid"_s << u"Editor"_s;
        // A process identifier only has a meaning on the client's own computer, so with another
        // host's name on the window it must not be looked up here.
        QTest::addRow("window of a client on another host") << u"bundle"_s << u"other host"_s << u"Editor"_s;
        QTest::addRow("window destroyed, its id lingers") << u"bundle"_s << u"destroyed"_s << u"Editor"_s;
        // Unlike the row before, no second process keeps the application alive. Nothing of the
        // bundle runs any more, so the last answer cannot be kept.
        QTest::addRow("window destroyed, the application has quit") << u"bundle"_s << u"quit"_s << u"none"_s;
        QTest::addRow("process outside any bundle") << u"outside"_s << QString() << u"none"_s;
    }
    void frontmostOfActiveWindow() {
        QFETCH(QString, subject);
        QFETCH(QString, change);
        QFETCH(QString, front);
        REQUIRE_X_SERVER();
        TemporaryTree tree;
        FixtureWindowProcess other;
        // Other is in front at first, so the arrival of the tested window is a change and the
        // sequences start with a known name.
        if (!startBundle(tree, u"Other.app"_s, u"com.example.Other"_s, *m_xServer, other))
            return;
        FixtureWindowProcess window;
        // A second process of the same bundle, which keeps the application running once the window's is gone.
        FixtureWindowProcess sibling;
        if (subject == u"bundle"_s) {
            if (!startBundle(tree, u"Editor.app"_s, u"com.example.Editor"_s, *m_xServer, window))
                return;
            if (change == u"destroyed"_s) {
                QString error;
                QVERIFY2(sibling.start(tree.path(u"Editor.app/Contents/MacOS/Editor"_s), {},
                                       m_xServer->environment(), &error),
                         qPrintable(error));
            }
        } else {
            // Installed outside any bundle, so the window belongs to no application the workspace
            // could list.
            QVERIFY(FixtureWindowProcess::install(tree.path(u"bin/editor"_s)));
            QString error;
            QVERIFY2(window.start(tree.path(u"bin/editor"_s), {}, m_xServer->environment(), &error),
                     qPrintable(error));
        }
        QVERIFY(setActiveWindow(*m_xServer, other.windowId()));
        LinuxWorkspace workspace({}, m_xServer->name());
        QList<Seen> seen;
        const auto token = workspace.observeFrontmostApplication([&] {
            const auto application = workspace.frontmostApplication();
            seen.append({application ? application->bundlePath : QString(), true});
        });
        QCOMPARE(names(seen), QStringList{u"Other"_s});

        const QString subjectFront = subject == u"bundle"_s ? u"Editor"_s : u"none"_s;
        // The property goes before the window is active for the first time, so the workspace
        // cannot remember a process from it. In the row "no pid" it is removed only afterwards.
        if (change == u"never a pid"_s)
            QVERIFY(runTool(*m_xServer, u"xprop"_s,
                            {u"-id"_s, window.windowId(), u"-remove"_s, u"_NET_WM_PID"_s}));
        QVERIFY(setActiveWindow(*m_xServer, window.windowId()));
        // The first half of each row: the subject is in front before anything happens to it.
        QTRY_COMPARE(names(seen), (QStringList{u"Other"_s, subjectFront}));
        // A change to the window itself is announced again on the root, as a window manager may.
        bool announceAgain = true;
        if (change == u"none"_s) {
            QVERIFY(setActiveWindow(*m_xServer, u"0x0"_s));
            announceAgain = false;
        } else if (change == u"unset"_s) {
            // Removes the property itself, which is different from a property whose value is None.
            QVERIFY(runTool(*m_xServer, u"xprop"_s, {u"-root"_s, u"-remove"_s, u"_NET_ACTIVE_WINDOW"_s}));
            announceAgain = false;
        } else if (change == u"no pid"_s) {
            QVERIFY(runTool(*m_xServer, u"xprop"_s,
                            {u"-id"_s, window.windowId(), u"-remove"_s, u"_NET_WM_PID"_s}));
        } else if (change == u"ended pid"_s) {
            const qint64 ended = endedProcess();
            QVERIFY(ended > 0);
            // The identifier is written as a 32-bit decimal number, the c in 32c. It has a valid
            // form but names a process that no longer exists.
            QVERIFY(runTool(*m_xServer, u"xprop"_s,
                            {u"-id"_s, window.windowId(), u"-f"_s, u"_NET_WM_PID"_s, u"32c"_s, u"-set"_s,
                             u"_NET_WM_PID"_s, QString::number(ended)}));
        } else if (change == u"other host"_s) {
            QVERIFY(runTool(*m_xServer, u"xprop"_s,
                            {u"-id"_s, window.windowId(), u"-f"_s, u"WM_CLIENT_MACHINE"_s, u"8s"_s, u"-set"_s,
                             u"WM_CLIENT_MACHINE"_s, u"elsewhere.example"_s}));
        } else if (change == u"destroyed"_s || change == u"quit"_s) {
            // When the program ends, its connection to the server closes and the server destroys
            // its windows. The root window still names the old one, as the property does not
            // follow.
            window.process().terminate();
            QVERIFY(window.process().waitForFinished(10000));
        } else {
            announceAgain = false;
        }
        // Writing the same value again still makes the X server report a change of the property,
        // so the workspace looks at the window once more.
        if (announceAgain)
            QVERIFY(setActiveWindow(*m_xServer, window.windowId()));

        // With Editor still in front the list stays Other, Editor. After "quit" it is Other,
        // Editor, none. For the program outside a bundle it is Other, none, where the last entry
        // is already the subject's and is not added twice.
        QStringList expected{u"Other"_s, subjectFront};
        if (front != subjectFront)
            expected.append(front);
        QTRY_COMPARE(names(seen), expected);
        const std::optional<RunningApplication> application = workspace.frontmostApplication();
        if (front == u"none"_s) {
            QVERIFY2(!application, qPrintable(application ? application->bundlePath : QString()));
        } else {
            QVERIFY(application);
            QCOMPARE(application->bundlePath, canonical(tree.path(u"Editor.app"_s)));
            QCOMPARE(application->bundleIdentifier, u"com.example.Editor"_s);
            // Only processes that still run are listed, so after the window's process has ended
            // just the sibling remains.
            QCOMPARE(application->processIdentifiers,
                     QList<qint64>{(change == u"destroyed"_s ? sibling : window).processIdentifier()});
        }
        // The same list after a pause shows that the events handled so far cause no further
        // delivery.
        QTest::qWait(200);
        QCOMPARE(names(seen), expected);

        // The connection still answers after whatever went wrong above, and another application is a change.
        QVERIFY(setActiveWindow(*m_xServer, other.windowId()));
        // This delivery also proves that the observation survived the errors X reports for windows
        // that no longer exist.
        QTRY_COMPARE(names(seen), expected + QStringList{u"Other"_s});
        QCOMPARE(workspace.frontmostApplication().value_or(RunningApplication()).bundlePath,
                 canonical(tree.path(u"Other.app"_s)));
    }

    // However an observation ends, nothing is delivered after it, and nothing is touched that has gone.
    void observationEnds_data() {
        QTest::addColumn<QString>("how");
        QTest::addRow("token destroyed") << u"token"_s;
        QTest::addRow("token destroyed by its observer") << u"token in observer"_s;
        QTest::addRow("workspace destroyed first") << u"workspace"_s;
        QTest::addRow("workspace destroyed by the observer") << u"workspace in observer"_s;
    }
    void observationEnds() {
        QFETCH(QString, how);
        REQUIRE_X_SERVER();
        TemporaryTree tree;
        FixtureWindowProcess editor;
        FixtureWindowProcess other;
        if (!startBundle(tree, u"Editor.app"_s, u"com.example.Editor"_s, *m_xServer, editor) ||
            !startBundle(tree, u"Other.app"_s, u"com.example.Other"_s, *m_xServer, other))
            return;
        QVERIFY(setActiveWindow(*m_xServer, editor.windowId()));
        // Held by a pointer, because some rows destroy the workspace while the observation is
        // still running.
        auto workspace = std::make_unique<LinuxWorkspace>(QStringList(), m_xServer->name());
        int calls = 0;
        // Declared before the observation starts, because the callback refers to it and one row
        // resets it from there.
        std::unique_ptr<ObservationToken> token;
        token = workspace->observeFrontmostApplication([&] {
            // The first call comes before observeFrontmostApplication returns, when the token has
            // not been assigned yet. Ending the observation therefore waits for the second call.
            if (++calls < 2)
                return;
            if (how == u"token in observer"_s)
                token.reset();
            else if (how == u"workspace in observer"_s)
                workspace.reset();
        });
        QCOMPARE(calls, 1);
        if (how == u"token"_s)
            token.reset();
        else if (how == u"workspace"_s)
            workspace.reset();

        // Rows that end the observation inside the callback need a second call to get there. The
        // others end it after the first.
        const int expected = how.endsWith(u"in observer"_s) ? 2 : 1;
        QVERIFY(setActiveWindow(*m_xServer, other.windowId()));
        // The call has to arrive before the next changes, since it is what ends the observation in
        // these rows.
        if (expected == 2)
            QTRY_COMPARE(calls, 2);
        // Two more changes that would each cause a delivery if the observation were still alive.
        QVERIFY(setActiveWindow(*m_xServer, editor.windowId()));
        QVERIFY(setActiveWindow(*m_xServer, other.windowId()));
        QTest::qWait(300);
        // The count stands still, although the active window has changed several times since the
        // end.
        QCOMPARE(calls, expected);
        // Whichever of the two is left goes last.
        token.reset();
        workspace.reset();
    }

    void withoutDisplay_data() {
        QTest::addColumn<QByteArray>("display"); // empty: DISPLAY unset
        QTest::addRow("display nobody serves") << XServer::unusedDisplayName();
        QTest::addRow("DISPLAY unset") << QByteArray();
    }
    void withoutDisplay() {
        QFETCH(QByteArray, display);
        // DISPLAY is unset in both rows, so in the first one the unusable name comes only from the
        // constructor's argument.
        const ScopedEnvironment unset("DISPLAY", QByteArray());
        LinuxWorkspace workspace({}, display);
        int calls = 0;
        const auto token = workspace.observeFrontmostApplication([&] { ++calls; });
        // An observer is called once at the start even without a display, so callers can rely on
        // the first call to set themselves up.
        QCOMPARE(calls, 1);
        QCOMPARE(workspace.frontmostApplication(), std::optional<RunningApplication>());
        QTest::qWait(200);
        // Without a connection there is nothing that could change, so no further call may come.
        QCOMPARE(calls, 1);
    }

    // XWayland shows only its own clients' windows: in a Wayland session the display of $DISPLAY says nothing
    // of the front, while a display named outright is asked.
    void focusIsSeenOnlyWhereTheDisplayShowsEveryWindow_data() {
        QTest::addColumn<bool>("displaySet");    // DISPLAY names our server
        QTest::addColumn<bool>("wayland");       // WAYLAND_DISPLAY is set
        QTest::addColumn<bool>("namedOutright"); // the workspace is given our server's name
        QTest::addColumn<bool>("sees");
        QTest::addRow("X session") << true << false << false << true;
        QTest::addRow("Wayland session with XWayland") << true << true << false << false;
        // DISPLAY is unset here, so the workspace can only have the server from the name it was
        // given.
        QTest::addRow("Wayland session, display named") << false << true << true << true;
        QTest::addRow("no display") << false << false << false << false;
    }
    void focusIsSeenOnlyWhereTheDisplayShowsEveryWindow() {
        REQUIRE_X_SERVER();
        QFETCH(bool, displaySet);
        QFETCH(bool, wayland);
        QFETCH(bool, namedOutright);
        QFETCH(bool, sees);
        // Both variables are put in place before the workspace is created and restored when the
        // row ends, so the other tests keep the environment from initTestCase.
        const ScopedEnvironment display("DISPLAY", displaySet ? m_xServer->name() : QByteArray());
        const ScopedEnvironment waylandDisplay("WAYLAND_DISPLAY", wayland ? "wayland-0"_ba : QByteArray());
        LinuxWorkspace workspace({}, namedOutright ? m_xServer->name() : QByteArray());
        QCOMPARE(workspace.seesFrontmostApplication(), sees);
    }

    // The X server going away must neither end the program (Xlib's default) nor leave a stale answer.
    void displayGoingAwayIsSurvived() {
        REQUIRE_X_SERVER();
        QString error;
        // The test needs a server of its own, because it shuts it down and the shared ones are
        // still needed by others.
        auto server = XServer::start({}, &error);
        QVERIFY2(server, qPrintable(u"Xvfb did not start: "_s + error));
        TemporaryTree tree;
        FixtureWindowProcess editor;
        if (!startBundle(tree, u"Editor.app"_s, u"com.example.Editor"_s, *server, editor))
            return;
        QVERIFY(setActiveWindow(*server, editor.windowId()));
        LinuxWorkspace workspace({}, server->name());
        QList<Seen> seen;
        const auto token = workspace.observeFrontmostApplication([&] {
            const auto front = workspace.frontmostApplication();
            seen.append({front ? front->bundlePath : QString(), QThread::currentThread() == thread()});
        });
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.constFirst().bundlePath, canonical(tree.path(u"Editor.app"_s)));

        // The connection breaks while the workspace is using it and an observation is running.
        server->shutDown();
        // Losing the display counts as a change: the observer is told once more, and by then
        // nothing is in front.
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen.constLast().bundlePath, QString());
        QVERIFY(seen.constLast().onMainThread);
        QCOMPARE(workspace.frontmostApplication(), std::optional<RunningApplication>());
        QTest::qWait(200);
        // One delivery is all the loss may cause, so the broken connection must not be reported
        // again and again.
        QCOMPARE(seen.size(), 2);
    }

private:
    static void writeInfoPlist(const TemporaryTree& tree, const QString& bundle, const QString& identifier) {
        PlistValue::Dictionary info{{u"CFBundlePackageType"_s, u"APPL"_s}};
        // An empty identifier leaves the key out, so tests can have bundles with an Info.plist but
        // no identifier.
        if (!identifier.isEmpty())
            info[u"CFBundleIdentifier"_s] = identifier;
        BundleFixture::writeBundle(tree, bundle, info);
    }

    // <bundle>/Contents/MacOS/<name> running on the server. Returns whether it worked; a failure is recorded.
    static bool startBundle(const TemporaryTree& tree, const QString& bundle, const QString& identifier,
                            const XServer& server, FixtureWindowProcess& process, int windows = 1) {
        writeInfoPlist(tree, bundle, identifier);
        // The program is named after the bundle without its folders and extension:
        // "home/Applications/Alpha.app" gives Alpha.
        const QString name = QFileInfo(bundle).completeBaseName();
        const QString program = tree.path(bundle + u"/Contents/MacOS/"_s + name);
        // The lambda serves the same purpose as in runTool: the checking macros return from it,
        // not from this function, which has a result.
        [&] {
            QVERIFY(FixtureWindowProcess::install(program));
            QString error;
            // The server's environment decides where the windows open, so the same helper works
            // for the bare, the managed and the test's own server.
            QVERIFY2(process.start(program, {u"--title"_s, name, u"--windows"_s, QString::number(windows)},
                                   server.environment(), &error),
                     qPrintable(error));
        }();
        // Callers return at once when this is false, because the window identifiers they use next
        // may not exist.
        return !QTest::currentTestFailed();
    }

    std::unique_ptr<XServer> m_xServer; // without window manager: tests set _NET_ACTIVE_WINDOW themselves
    std::unique_ptr<XServer> m_managedServer; // with openbox
};

// Makes a main function with a QCoreApplication only. Its event loop is enough for timers and
// observers, and the test program itself needs no display to start.
QTEST_GUILESS_MAIN(tst_LinuxWorkspace)
#include "tst_LinuxWorkspace.moc"
