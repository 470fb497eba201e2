/*
 * Exercises the quillory command line in two ways. Harness calls CommandLine::run inside the test
 * process, on a fake system whose clock, shell, workspace and files live in a temporary tree; the
 * other tests start the program named by QUILLORY_BINARY with a home of its own and judge it by
 * exit status, output and the files left behind. Commands meet only through those files, so a test
 * sets a destination first, plants what another computer would have left there, runs a command and
 * compares. Slots ending in _data fill the table of rows for the slot of the same name. Tests that
 * need a mount, root or an installed package skip themselves where it is not to be had.
 */
#include "ManualCommandEventLoop.h"
#include "app/cli/CommandLine.h"
#include "core/controllers/MachineController.h"
#include "core/controllers/MergeBase.h"
#include "core/models/Settings.h"
#include "core/platform/ConfinedFolder.h"
#include "core/platform/Log.h"
#include "platform/linux/LinuxWorkspace.h"
#include "platform/linux/SessionInstance.h"
#include "plist/PropertyListReader.h"
#include "plist/PropertyListWriter.h"
#include "support/BundleFixture.h"
#include "support/FakeSystem.h"
#include "support/MountFixture.h"
#include "support/SessionBusDaemon.h"
#include "support/StandardOutputCapture.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <sys/utsname.h>
#include <sys/vfs.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

// Makes the enum usable as a test data column: agentRefusesASecondEngine stores a SessionRole per
// row and fetches it back through Qt's meta-type system. The macro specialises a template, so it
// has to stand outside the anonymous namespace and before the first use of the type in addColumn
// or QFETCH.
Q_DECLARE_METATYPE(SessionRole)

namespace {

// What one command left behind. The two streams are kept apart because many tests demand that one
// of them is empty while the other holds the message; jsonIsNotMixedWithLogLines fills the same
// struct from the real program.
struct Result {
    // Across these tests 0 is success, 1 a command that was understood but refused or failed, and
    // 2 a command line that could not be accepted, such as a missing argument or an unknown
    // option.
    int status;
    QString out;
    QString err;
};

// The command line in-process, against a home folder in a temporary tree.
class Harness {
public:
    // Both paths are relative to the temporary tree. The computer name given here comes back as
    // localizedName in the output of `computers`, while the folder of this computer inside a
    // destination is called studio, which is why paths such as Cloud/Sync/studio/Pending appear
    // throughout.
    Harness()
        : m_system({.settingsFile = u"config/Quillory/com.quillory.Quillory.plist"_s,
                    .computerName = u"Studio Mac"_s}) {
        // The home folder of this fake computer is the tree's home subfolder. The tests of the
        // real program differ: there HOME is the root of the tree itself, so the same preferences
        // file is Library/Preferences/... without home in front.
        m_system.tree.makeDirectory(u"home/Library/Preferences"_s);
    }

    // Runs one command to its end and returns its status and text. The environment and the streams
    // are new for each call, but the system, the event loop and the session belong to the harness,
    // so consecutive calls act like commands typed one after another on one computer: the second
    // sees the settings, files, history and running applications the first left.
    Result run(const QStringList& arguments) {
        QString out;
        QString err;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        CommandEnvironment environment{m_system.system(), m_eventLoop, outStream, errStream, m_session};
        // The flag is handed over at every run and not once in the constructor, so a test can
        // build the harness, change m_seesFocus and then run the agent.
        m_system.workspace.setSeesFrontmostApplication(m_seesFocus);
        const int status = CommandLine::run(arguments, environment);
        // Both streams are flushed before their strings are copied into the result, so that text
        // still held in a stream's buffer cannot be missing from it.
        outStream.flush();
        errStream.flush();
        return {status, out, err};
    }

    // A file that cannot be opened reads as the marker "<missing>", which makes a failed
    // comparison readable. Two missing files therefore compare equal: a test that compares before
    // with after has to know from elsewhere that the file existed at the start.
    static QByteArray fileContents(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Here a missing file and an empty one both give an empty array, unlike fileContents. The
    // config test relies on that: empty after a refused `config set` means that no settings were
    // written.
    QByteArray settingsFile() const {
        QFile file(m_system.defaults.filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Has to stay the first member. Members are built in the order they are declared, and both the
    // event loop and the session below take something from m_system in their initialisers.
    FakeSystem m_system;
    // Runs on the fake system's own clock, so twenty seconds of an agent's life pass without
    // waiting. A test steers it through m_script, which is called with the time reached and ends
    // the loop by returning true, and can stretch its steps with m_minimumWait.
    ManualCommandEventLoop m_eventLoop{m_system.dispatch};
    // No bus; the lock file in the tree.
    SessionInstance m_session{QString(), m_system.tree.makeDirectory(u"run"_s)};
    // Whether the fake session reports a focused window. Set it before run(), which passes it on.
    bool m_seesFocus = true;
};

// Every entry of a folder tree, hidden ones included, with its kind, permissions and content, in one hash:
// equal before and after means nothing was written, created, removed or touched there.
QByteArray treeHash(const QString& root) {
    // One line of text per entry, for example `home/a.plist 26180 2024-... <hash>`. Paths are
    // taken relative to the root, and the modification time is included so that a file rewritten
    // with the same bytes still changes the result.
    QStringList lines;
    // The System flag brings in entries such as broken links, which the other filters leave out.
    // Links to folders are listed but not entered, as following them has to be asked for with a
    // flag of its own, so a link that points back up the tree does not make the walk endless.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QString line = QDir(root).relativeFilePath(path) + u' ' + QString::number(int(info.permissions())) +
                       u' ' + info.lastModified().toString(Qt::ISODateWithMs);
        // The link test comes first because isFile looks through a link at its target. In the
        // other order a link to a file would be recorded as that file's content, and a link
        // replaced by a plain copy would go unnoticed here.
        if (info.isSymLink())
            line += u" -> "_s + info.symLinkTarget();
        else if (info.isFile())
            line += u' ' + QString::fromLatin1(QCryptographicHash::hash(Harness::fileContents(path),
                                                                        QCryptographicHash::Sha256)
                                                   .toHex());
        lines.append(line);
    }
    // The iterator promises no order, so the lines are sorted before hashing; otherwise two walks
    // over an unchanged tree could give different hashes.
    lines.sort();
    return QCryptographicHash::hash(lines.join(u'\n').toUtf8(), QCryptographicHash::Sha256);
}

// Editor installed with {"Theme": "light", "Size": 1}, synced into "Cloud", and a file with
// {"Theme": "dark", "Size": 1.0} that another computer left waiting for it.
struct WaitingEditor {
    // Builds the scene in the order it would arise: install, write preferences, choose a
    // destination, sync, and only then the waiting file. The commands go through the same harness,
    // so their settings remain in force for the test. A failure here is only recorded in ok, since
    // a check that fails in a helper would not end the test; verify ok before anything else.
    explicit WaitingEditor(Harness& harness) : harness(harness) {
        BundleFixture::writeBundle(harness.m_system.tree, u"home/Applications/Editor.app"_s,
                                   BundleFixture::infoPlist(u"com.example.editor"_s, u"Editor"_s));
        preferences = harness.m_system.tree.writeXmlPlist(
            u"home/Library/Preferences/com.example.editor.plist"_s,
            {{u"Theme"_s, u"light"_s}, {u"Size"_s, PlistValue::fromInteger(1)}});
        destination = harness.m_system.tree.makeDirectory(u"Cloud"_s);
        // The sync runs only if the destination could be set. It creates the Sync/studio folders
        // in the destination, into whose Pending folder the next statement puts the file.
        ok = harness.run({u"config"_s, u"set"_s, u"quilloryUrl"_s, destination}).status == 0 &&
             harness.run({u"sync"_s, u"com.example.editor"_s}).status == 0;
        harness.m_system.tree.writeXmlPlist(
            u"Cloud/Sync/studio/Pending/com.example.editor.plist"_s,
            {{u"Theme"_s, u"dark"_s}, {u"Size"_s, PlistValue::fromReal(1.0)}});
    }
    // Held by reference, so the harness has to be declared before the WaitingEditor and outlive
    // it.
    Harness& harness;
    // Absolute path of the editor's local preferences file, which the tests read before and after
    // a command to see whether it changed.
    QString preferences;
    QString destination;
    bool ok = false;
};

// Text that is no JSON, or JSON whose top level is not an array, gives an empty array and a
// warning with the first 500 characters. The caller's own check of size or content then fails, and
// the warning shows what the command really printed.
QJsonArray parseArray(const QString& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        qWarning("not a JSON array: %s", qPrintable(text.left(500)));
    return document.array();
}

// The real program's environment: its own home, settings and runtime folder, no display, and the session bus
// at that address (none when empty).
QProcessEnvironment agentEnvironment(const TemporaryTree& tree, const QString& bus) {
    // Starts from the environment of the test process, so that PATH and the like still work, and
    // then replaces what would tie the program to the person running the tests. Settings go to
    // config, history and merge bases to data, both inside the tree, where the tests look for
    // them.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, tree.root());
    environment.insert(u"XDG_CONFIG_HOME"_s, tree.path(u"config"_s));
    environment.insert(u"XDG_DATA_HOME"_s, tree.path(u"data"_s));
    // Private, as a session's runtime folder is: Qt would choose another one instead.
    const QString runtime = tree.makeDirectory(u"run"_s);
    // The folder is created with whatever the umask allows, so its mode is set explicitly to owner
    // only. The tests that build a SessionInstance themselves use this same folder, which is how
    // they and the real program come to meet.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(u"XDG_RUNTIME_DIR"_s, runtime);
    // Without either display variable the program sees no desktop. The log test depends on this:
    // it expects the notice that no focused window can be seen.
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    // Rules set in the shell of whoever runs the tests would change which lines are logged. A test
    // that wants rules puts its own in afterwards.
    environment.remove(u"QT_LOGGING_RULES"_s);
    // With no bus wanted, the variable names a socket that does not exist instead of being
    // removed. If it were unset, the D-Bus library would look for a bus by other means and might
    // reach the desktop's.
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s,
                       bus.isEmpty() ? u"unix:path="_s + tree.path(u"no-bus"_s) : bus);
    return environment;
}

// Sets the destination by running the program itself, so the settings file has exactly the form
// the program writes. It is also used while an agent is running, to change the destination under
// it.
bool configure(const QString& binary, const QProcessEnvironment& environment, const QString& destination) {
    QProcess config;
    config.setProcessEnvironment(environment);
    config.start(binary, {u"config"_s, u"set"_s, u"quilloryUrl"_s, destination});
    // The wait is tested first because an exit code means nothing before the process has ended. A
    // program that could not be started also fails the wait, so a wrong binary path shows up as
    // false here.
    return config.waitForFinished(30000) && config.exitCode() == 0;
}

// Standard error of a starting agent until it says it runs, or ends.
QByteArray readUntilRunning(QProcess& agent) {
    // Returns what was read so far in three cases: the phrase has come, the agent has ended, or
    // nothing arrived for 30 seconds. The caller therefore checks for "running as" itself and
    // prints the text if it is not there. Later output stays in the process for the caller to
    // read.
    QByteArray err;
    // waitForReadyRead watches the current read channel, which is standard output unless changed.
    // Without this the loop would wait on the log while the agent announces itself on standard
    // error.
    agent.setReadChannel(QProcess::StandardError);
    while (!err.contains("running as") && agent.waitForReadyRead(30000))
        err += agent.readAllStandardError();
    return err;
}

// The end of one run of the real program. Look at exitStatus first: a program killed by a signal
// reports CrashExit and its exitCode says nothing. The tests that stop a command halfway expect
// exactly CrashExit, which proves that the step they named was reached.
struct ProgramRun {
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the program, waits up to a minute for it and collects both streams. Unlike Harness::run
// it involves the real clock, real processes and real flushes to disk. The process object is
// local, so a program still running when the function returns is killed by its destructor.
ProgramRun runProgram(const QString& binary, const QProcessEnvironment& environment,
                      const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(binary, arguments);
    if (!process.waitForFinished(60000))
        qWarning("quillory %s did not end", qPrintable(arguments.join(u' ')));
    return {process.exitStatus(), process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Whether the program flushes many files on the file system at `path` in one flush of it whole: a local disk
// one, on a kernel whose syncfs reports writeback errors.
bool flushesWholeFileSystem(const QString& path) {
    // Answers for the test what to expect of the program on this machine, so that
    // aKilledPassOfSeveralFilesLosesNothing can demand the single flush only where it can happen
    // and otherwise just report that it was not checked.
    struct statfs status {};
    struct utsname system {};
    int major = 0;
    int minor = 0;
    // Anything that cannot be found out counts as no. The release string is read up to its second
    // number: "5.15.0-generic" gives 5 and 15 and passes, "5.4.0" gives 5 and 4 and fails, "6.1"
    // passes on its major number alone.
    if (::statfs(QFile::encodeName(path).constData(), &status) != 0 || ::uname(&system) != 0 ||
        std::sscanf(system.release, "%d.%d", &major, &minor) != 2 || (major < 5 || (major == 5 && minor < 8)))
        return false;
    // The type of f_type differs between platforms and may be signed. Made unsigned, it compares
    // correctly with constants whose top bit of 32 is set, as in the last two below.
    const auto type = static_cast<unsigned long>(status.f_type);
    // An allow-list: a file system that is not one of these four is taken as one where the files
    // are flushed one at a time.
    return type == 0xEF53 || type == 0x58465342 || type == 0x9123683E || type == 0xF2F52010;
}

// Whether the process waits, stopped by a signal.
bool isStopped(qint64 pid) {
    // A process that has gone has no such file, so the answer is false, and a test polling this
    // for a process that died too early runs into its timeout.
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The line reads like `4711 (quillory) T 1 ...`. The name in brackets may itself hold blanks
    // and brackets, so the state is looked for after the last closing bracket and not by counting
    // fields: two characters on from it stands the T.
    const qsizetype end = line.lastIndexOf(')');
    return end > 0 && line.mid(end + 2, 1) == "T";
}

// Hidden entries count, as that is where a killed run leaves its unfinished work. The list is in
// QDir's default order, by name without regard to case, so it can be compared with a sorted list.
// A folder that does not exist gives an empty list, just like an empty one.
QStringList everythingIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Reduces a preferences file to the one value the tests tell versions apart by. The two markers in
// angle brackets keep a damaged file and a missing key distinct from any real theme when a
// comparison fails.
QString themeOf(const QString& path) {
    const auto read = PropertyListReader::readDictionaryFile(path, {u"Theme"_s});
    if (!read)
        return u"<unreadable>"_s;
    const auto found = read->find(u"Theme"_s);
    return found == read->end() ? u"<no theme>"_s : found->second.string();
}

// The real program's computer: Editor installed with {"Theme": "light"}, synced into a destination, and a
// file with {"Theme": "dark"} that another computer left waiting for it.
struct WaitingFileComputer {
    // Prepares the tree only; nothing is run yet. That leaves a test room to check that the binary
    // is known, add applications or rewrite the preferences before setUp syncs the editor.
    WaitingFileComputer() {
        // Empty when the variable is not set, so the tests using this struct verify it first and
        // stop with a message that says what is missing.
        binary = qEnvironmentVariable("QUILLORY_BINARY");
        environment = agentEnvironment(tree, QString());
        BundleFixture::writeBundle(tree, u"Applications/Editor.app"_s,
                                   BundleFixture::infoPlist(u"com.example.editor"_s, u"Editor"_s));
        preferences =
            tree.writeXmlPlist(u"Library/Preferences/com.example.editor.plist"_s, {{u"Theme"_s, u"light"_s}});
    }
    // False when the program could not be set up.
    bool setUp(const QString& destination) {
        // The destination has to be set before the sync, and the sync has to succeed, because it
        // is what creates this computer's folder below Sync. The waiting file is planted at the
        // very end, as something that arrived after the sync.
        if (!configure(binary, environment, destination) ||
            runProgram(binary, environment, {u"sync"_s, u"com.example.editor"_s}).exitCode != 0)
            return false;
        // The folder is named after this computer's host name, whatever it is.
        const QStringList computers =
            QDir(destination + u"/Sync"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // The destination was empty before, so exactly one computer can have a folder there. Any
        // other number means that the name read below would be a guess.
        if (computers.size() != 1)
            return false;
        pending = destination + u"/Sync/"_s + computers.first() + u"/Pending"_s;
        // The tree's writer takes paths relative to its root, while pending is absolute because
        // the tests hand it to QDir. relativeFilePath turns one into the other.
        tree.writeXmlPlist(QDir(tree.root()).relativeFilePath(pending) + u"/com.example.editor.plist"_s,
                           {{u"Theme"_s, u"dark"_s}});
        return true;
    }
    // Returns a copy of the environment that makes the program end abruptly at a named step;
    // computer.environment stays untouched, so the next run goes through. `written` means the
    // first time that step is reached and `written@2` the second. With `:stop` appended the
    // program is halted by a signal instead, and can be continued.
    QProcessEnvironment stoppingAt(const QString& step) const {
        QProcessEnvironment stopping = environment;
        stopping.insert(u"QUILLORY_STOP_AT"_s, step);
        return stopping;
    }
    // An ordinary `apply` without any stop, which the tests use as the next start after a killed
    // one.
    ProgramRun apply() const { return runProgram(binary, environment, {u"apply"_s}); }

    // Declared first and so destroyed last: the folder stays in place while the other members,
    // which hold paths into it, still exist.
    TemporaryTree tree;
    QString binary;
    QProcessEnvironment environment;
    QString preferences;
    // Absolute path of this computer's Pending folder. Empty until setUp has found out the
    // computer's folder name.
    QString pending;
};

} // namespace

// QTest finds the private slots by name and runs them in order, one call per row where a _data
// slot exists. Tests share no state: each builds a new harness or tree, so one can be run alone or
// moved. A check that fails returns from the function it stands in, which is why helpers inside
// tests mostly return values and leave the checking to the test body.
class tst_CommandLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void config_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("errorMentions"); // empty: no error expected
        QTest::addRow("set existing directory")
            << QStringList{u"set"_s, u"quilloryUrl"_s, u"<dest>"_s} << 0 << QString();
        QTest::addRow("set missing directory")
            << QStringList{u"set"_s, u"quilloryUrl"_s, u"<dest>/nope"_s} << 2 << u"existing directory"_s;
        QTest::addRow("set a file as directory")
            << QStringList{u"set"_s, u"quilloryUrl"_s, u"<file>"_s} << 2 << u"existing directory"_s;
        QTest::addRow("backupWhenIdle true")
            << QStringList{u"set"_s, u"backupWhenIdle"_s, u"true"_s} << 0 << QString();
        QTest::addRow("backupWhenIdle yes")
            << QStringList{u"set"_s, u"backupWhenIdle"_s, u"yes"_s} << 2 << u"true or false"_s;
        QTest::addRow("listSort Synced")
            << QStringList{u"set"_s, u"listSort"_s, u"Synced"_s} << 0 << QString();
        QTest::addRow("listSort lower case")
            << QStringList{u"set"_s, u"listSort"_s, u"synced"_s} << 2 << u"Name or Synced"_s;
        // A value is never read as an option, as a folder's name may start with "-".
        QTest::addRow("value with a dash")
            << QStringList{u"set"_s, u"listSort"_s, u"-Name"_s} << 2 << u"Name or Synced"_s;
        // An unknown key is answered with the keys that exist, and finding quilloryUrl in the
        // message stands for that. The two rows below work alike, one naming another known key and
        // the other the accepted actions.
        QTest::addRow("unknown key") << QStringList{u"set"_s, u"color"_s, u"red"_s} << 2 << u"quilloryUrl"_s;
        QTest::addRow("missing value") << QStringList{u"set"_s, u"listSort"_s} << 2 << u"listSort"_s;
        QTest::addRow("get unknown key") << QStringList{u"get"_s, u"color"_s} << 2 << u"backupWhenIdle"_s;
        QTest::addRow("unknown action") << QStringList{u"unset"_s, u"listSort"_s} << 2 << u"get, set"_s;
    }
    void config() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, errorMentions);
        Harness harness;
        // The blank in the folder's name is there for a reason. The setting is stored as a file
        // URL, where a blank is written as %20, and `config get` has to hand back the plain path.
        const QString destination = harness.m_system.tree.makeDirectory(u"Cloud Drive/Quillory"_s);
        const QString file = harness.m_system.tree.writeFile(u"plain.txt"_s, "x");
        // QFETCH made a copy of the row's list, so filling in the paths changes nothing in the
        // table.
        for (QString& argument : arguments)
            argument.replace(u"<dest>"_s, destination).replace(u"<file>"_s, file);

        const Result result = harness.run(QStringList{u"config"_s} + arguments);
        QCOMPARE(result.status, status);
        // A row that succeeds has to be silent on err, leave a settings file and give the value
        // back through `config get`. That second command reads the file again, so it proves more
        // than the exit status of the first.
        if (errorMentions.isEmpty()) {
            QCOMPARE(result.err, QString());
            QVERIFY(!harness.settingsFile().isEmpty());
            const Result get = harness.run({u"config"_s, u"get"_s, arguments[1]});
            QCOMPARE(get.status, 0);
            // A path, as set takes one.
            const QString expected = arguments[1] == u"quilloryUrl"_s ? destination : arguments[2];
            // The value stands alone on its line, without the key, so that a script can use it as
            // it is.
            QCOMPARE(get.out, expected + u'\n');
        } else {
            QCOMPARE(result.err.count(u'\n'), 1); // one line
            QVERIFY2(result.err.contains(errorMentions), qPrintable(result.err));
            // The harness begins without a settings file, so an empty result shows that the
            // refused value was not stored even in part.
            QVERIFY(harness.settingsFile().isEmpty()); // nothing written
        }
    }

    // Without an action, `config` prints the three keys with the values in force, defaults
    // included. The order and wording are compared as a whole, so a new key has to be added here
    // as well.
    void configShowsEffectiveValues() {
        Harness harness;
        Result shown = harness.run({u"config"_s});
        QCOMPARE(shown.status, 0);
        QCOMPARE(shown.out, u"quilloryUrl = (not set)\nbackupWhenIdle = false\nlistSort = Name\n"_s);
        // Nothing set is said on err, and the command fails.
        const Result unset = harness.run({u"config"_s, u"get"_s, u"quilloryUrl"_s});
        QCOMPARE(unset.status, 1);
        QCOMPARE(unset.out, QString());
        QCOMPARE(unset.err, u"quillory config: quilloryUrl is not set\n"_s);
        // A relative directory is stored as an absolute file URL.
        harness.m_system.tree.makeDirectory(u"relative"_s);
        const QString previous = QDir::currentPath();
        // The current folder belongs to the whole process. It is changed for the one command that
        // gets a relative path and put back before the next, which then also shows that the stored
        // value no longer depends on it.
        QDir::setCurrent(harness.m_system.tree.root());
        // The leading ./ and the trailing slash are both expected to be gone from the stored
        // value: the next comparison wants the plain absolute path of the folder.
        QCOMPARE(harness.run({u"config"_s, u"set"_s, u"quilloryUrl"_s, u"./relative/"_s}).status, 0);
        QDir::setCurrent(previous);
        QCOMPARE(harness.run({u"config"_s, u"get"_s, u"quilloryUrl"_s}).out,
                 harness.m_system.tree.path(u"relative"_s) + u'\n');
        QCOMPARE(harness.run({u"config"_s}).out.section(u'\n', 0, 0),
                 u"quilloryUrl = "_s + harness.m_system.tree.path(u"relative"_s));
    }

    // A usage error is one line on err with exit status 2; an unknown subcommand names the close ones.
    void usageErrors_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::addRow("nothing") << QStringList{QString()}
                                 << u"quillory: a subcommand is needed (quillory --help lists them)"_s;
        QTest::addRow("unknown subcommand")
            << QStringList{u"frobnicate"_s}
            << u"quillory: unknown subcommand frobnicate (quillory --help lists the subcommands)"_s;
        // Both this row and the next test the suggestion: one has a letter missing, the other
        // differs only in case. The message names the close subcommand but does not run it; the
        // exit status is still 2.
        QTest::addRow("a slip")
            << QStringList{u"lst"_s}
            << u"quillory: unknown subcommand lst; did you mean list? (quillory --help lists the subcommands)"_s;
        QTest::addRow("another letter case")
            << QStringList{u"Computers"_s, u"--json"_s}
            << u"quillory: unknown subcommand Computers; did you mean computers? (quillory --help lists the "
               u"subcommands)"_s;
        QTest::addRow("unknown option")
            << QStringList{u"--frobnicate"_s}
            << u"quillory: unknown option --frobnicate (accepted: --help, --version)"_s;
        QTest::addRow("unknown list option")
            << QStringList{u"list"_s, u"--yaml"_s}
            << u"quillory list: unknown option --yaml (accepted: --json, --help)"_s;
    }
    // Standard output has to stay empty, so that a script reading it never takes an error message
    // for data. The expected text is the whole line, closed by one line break.
    void usageErrors() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        Harness harness;
        const Result result = harness.run(arguments);
        QCOMPARE(result.status, 2);
        QCOMPARE(result.out, QString());
        QCOMPARE(result.err, error + u'\n');
    }

    // General help has to mention the subcommands in the form in which they are typed.
    // documentationNamesEverySubcommandAndOption reads its list of names out of this same text.
    void helpAndVersion() {
        Harness harness;
        const Result help = harness.run({u"--help"_s});
        QCOMPARE(help.status, 0);
        QVERIFY(help.out.contains(u"quillory list"_s));
        QVERIFY(help.out.contains(u"quillory config set KEY VALUE"_s));
        const Result version = harness.run({u"--version"_s});
        QCOMPARE(version.status, 0);
        // Neighbouring literals are joined before the u prefix and the _s suffix apply, so
        // QUILLORY_VERSION has to be a string literal supplied by the build, not a variable.
        QCOMPARE(version.out, u"quillory " QUILLORY_VERSION "\n"_s);
    }

    // Every subcommand answers --help (and -h, and `quillory help NAME`) with its own usage and options on
    // out, exit status 0, before it touches anything: no settings, no catalogue, no claim on the session.
    void subcommandHelp_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("usage");
        QTest::addColumn<QStringList>("mentions");
        // The two blanks in front tie the text to the list of options. The usage line also
        // contains words such as --json, but in brackets, so it cannot satisfy a search for "
        // --json" by itself.
        const QString help = u"  -h, --help"_s;
        QTest::addRow("list") << QStringList{u"list"_s, u"--help"_s} << u"Usage: quillory list [--json]"_s
                              << QStringList{u"  --json"_s, help};
        QTest::addRow("list -h, after an option") << QStringList{u"list"_s, u"--json"_s, u"-h"_s}
                                                  << u"Usage: quillory list [--json]"_s << QStringList{help};
        QTest::addRow("backup") << QStringList{u"backup"_s, u"--help"_s}
                                << u"Usage: quillory backup [BUNDLE_ID...]"_s
                                << QStringList{u"  BUNDLE_ID"_s, help};
        // Two identifiers would be a usage error for `sync`. With --help among the arguments the
        // help is shown all the same, with status 0, so the request for help has to be seen before
        // the arguments are counted.
        QTest::addRow("sync, with arguments too")
            << QStringList{u"sync"_s, u"a"_s, u"b"_s, u"--help"_s} << u"Usage: quillory sync BUNDLE_ID"_s
            << QStringList{u"  BUNDLE_ID"_s, help};
        QTest::addRow("unsync") << QStringList{u"unsync"_s, u"-h"_s} << u"Usage: quillory unsync BUNDLE_ID"_s
                                << QStringList{help};
        QTest::addRow("pending") << QStringList{u"pending"_s, u"--help"_s}
                                 << u"Usage: quillory pending [--json] [--diff]"_s
                                 << QStringList{u"  --json"_s, u"  --diff"_s, help};
        QTest::addRow("apply") << QStringList{u"apply"_s, u"--help"_s}
                               << u"Usage: quillory apply [--dry-run [--json]]"_s
                               << QStringList{u"  --dry-run"_s, help};
        QTest::addRow("agent") << QStringList{u"agent"_s, u"--help"_s} << u"Usage: quillory agent"_s
                               << QStringList{u"X display"_s, u"One engine runs per session"_s, help};
        QTest::addRow("computers") << QStringList{u"computers"_s, u"--help"_s}
                                   << u"Usage: quillory computers [--json]"_s
                                   << QStringList{u"  --json"_s, help};
        QTest::addRow("config") << QStringList{u"config"_s, u"--help"_s}
                                << u"Usage: quillory config [get KEY | set KEY VALUE]"_s
                                << QStringList{u"  quilloryUrl"_s, u"  backupWhenIdle"_s, u"  listSort"_s,
                                               help};
        QTest::addRow("exclude") << QStringList{u"exclude"_s, u"--help"_s}
                                 << u"Usage: quillory exclude BUNDLE_ID [KEY...] [--json]"_s
                                 << QStringList{u"  --json"_s, u"  KEY..."_s, u"Group/Key"_s, help};
        QTest::addRow("include") << QStringList{u"include"_s, u"-h"_s}
                                 << u"Usage: quillory include BUNDLE_ID KEY..."_s
                                 << QStringList{u"  KEY..."_s, help};
        QTest::addRow("help NAME") << QStringList{u"help"_s, u"computers"_s}
                                   << u"Usage: quillory computers [--json]"_s << QStringList{u"  --json"_s};
    }
    // The test plants a settings file, a destination and an unused lock path and looks at them
    // afterwards: if answering --help had loaded, rewritten or claimed something, one of the last
    // four checks would fail.
    void subcommandHelp() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, usage);
        QFETCH(QStringList, mentions);
        Harness harness;
        const QString destination = harness.m_system.tree.makeDirectory(u"Cloud"_s);
        // Well-formed but not what the program would write, so a command that loaded the settings
        // and saved them again would leave different bytes.
        const QByteArray settings = "<plist/>";
        // filePath is absolute and writeFile wants a path below the root, so the root and the
        // slash after it are cut off. With a root of /tmp/t, six characters, the rest begins at
        // index 7.
        harness.m_system.tree.writeFile(
            harness.m_system.defaults.filePath().mid(harness.m_system.tree.root().size() + 1), settings);
        const Result result = harness.run(arguments);
        QCOMPARE(result.status, 0);
        QCOMPARE(result.err, QString());
        // The usage line has to be the very first, with an empty line after it, so a log line or a
        // warning printed before it would fail here.
        QVERIFY2(result.out.startsWith(usage + u"\n\n"_s), qPrintable(result.out));
        for (const QString& mention : mentions)
            QVERIFY2(result.out.contains(mention), qPrintable(mention));
        // Every line has to fit a terminal of 80 columns. The loop goes over the whole help text,
        // so a long description added to one option is caught.
        for (const QString& line : result.out.split(u'\n'))
            QVERIFY2(line.size() < 80, qPrintable(line));
        QCOMPARE(harness.settingsFile(), settings);
        QVERIFY(QDir(destination).isEmpty());
        QVERIFY(!QFileInfo::exists(harness.m_system.tree.path(u"run/com.quillory.Quillory.lock"_s)));
        // The fake clock still stands at its start, which shows that the command did not wait for
        // anything in the event loop.
        QCOMPARE(harness.m_system.dispatch.now(), std::chrono::milliseconds(0));
    }

    // A usage error is one line on err, named after the subcommand, with exit status 2 and nothing done; an
    // option or argument is echoed terminal-safe.
    void subcommandUsageErrors_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::addRow("unknown option")
            << QStringList{u"list"_s, u"--yaml"_s}
            << u"quillory list: unknown option --yaml (accepted: --json, --help)"_s;
        QTest::addRow("a short one") << QStringList{u"backup"_s, u"-x"_s}
                                     << u"quillory backup: unknown option -x (accepted: --help)"_s;
        QTest::addRow("an argument where none is taken")
            << QStringList{u"computers"_s, u"--json"_s, u"all"_s}
            << u"quillory computers: unknown argument all (it takes none)"_s;
        QTest::addRow("agent takes nothing")
            << QStringList{u"agent"_s, u"now"_s} << u"quillory agent: unknown argument now (it takes none)"_s;
        QTest::addRow("apply takes no other option")
            << QStringList{u"apply"_s, u"--now"_s}
            << u"quillory apply: unknown option --now (accepted: --dry-run, --json, --help)"_s;
        // The flag itself is known here, so the error is about the value given to it and not about
        // an unknown option.
        QTest::addRow("a value for a flag") << QStringList{u"pending"_s, u"--json=yes"_s}
                                            << u"quillory pending: unexpected value after '--json'"_s;
        QTest::addRow("no identifier")
            << QStringList{u"sync"_s} << u"quillory sync: it takes exactly one bundle identifier"_s;
        QTest::addRow("two identifiers") << QStringList{u"unsync"_s, u"a"_s, u"b"_s}
                                         << u"quillory unsync: it takes exactly one bundle identifier"_s;
        QTest::addRow("config option") << QStringList{u"config"_s, u"--all"_s}
                                       << u"quillory config: unknown option --all (accepted: --help)"_s;
        QTest::addRow("exclude without an identifier")
            << QStringList{u"exclude"_s} << u"quillory exclude: it takes a bundle identifier"_s;
        QTest::addRow("include without a key")
            << QStringList{u"include"_s, u"com.example.editor"_s}
            << u"quillory include: it takes a bundle identifier and at least one key"_s;
        QTest::addRow("exclude an empty name")
            << QStringList{u"exclude"_s, u"com.example.editor"_s, u"Theme"_s, QString()}
            << u"quillory exclude: an excluded key needs a name"_s;
        // --json is accepted by `exclude`, but only for showing the list; together with a key the
        // command would change the list. `include` has no such use, and in the row after it the
        // option is simply unknown.
        QTest::addRow("exclude, JSON goes with the list")
            << QStringList{u"exclude"_s, u"com.example.editor"_s, u"Theme"_s, u"--json"_s}
            << u"quillory exclude: --json goes with the list, without a KEY"_s;
        QTest::addRow("include takes no JSON")
            << QStringList{u"include"_s, u"com.example.editor"_s, u"Theme"_s, u"--json"_s}
            << u"quillory include: unknown option --json (accepted: --help)"_s;
        // The argument carries the control characters that would set a terminal's title. The
        // expected line has them as the visible text \x1b and \x07, so nothing typed into an error
        // message can act on the terminal.
        QTest::addRow("escape sequence")
            << QStringList{u"list"_s, u"--\x1b]0;owned\x07"_s}
            << u"quillory list: unknown option --\\x1b]0;owned\\x07 (accepted: --json, --help)"_s;
    }
    void subcommandUsageErrors() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        Harness harness;
        const QString destination = harness.m_system.tree.makeDirectory(u"Cloud"_s);
        // A valid destination is set first, so that the refusal can only come from the arguments,
        // and so that there is a place where a command that went ahead anyway would have left
        // files.
        QCOMPARE(harness.run({u"config"_s, u"set"_s, u"quilloryUrl"_s, destination}).status, 0);
        const Result result = harness.run(arguments);
        QCOMPARE(result.status, 2);
        QCOMPARE(result.out, QString());
        QCOMPARE(result.err, error + u'\n');
        QVERIFY(QDir(destination).isEmpty());
    }

    // One engine per session: the agent refuses to start while the program or another agent holds the
    // session, in one line, exit status 1, before it publishes anything; once the other has gone, it runs.
    void agentRefusesASecondEngine_data() {
        QTest::addColumn<SessionRole>("holder");
        QTest::addColumn<QString>("error");
        QTest::addRow("the program runs")
            << SessionRole::program
            << u"quillory agent: the Quillory program is already running in this session\n"_s;
        QTest::addRow("another agent runs")
            << SessionRole::agent << u"quillory agent: quillory agent is already running in this session\n"_s;
    }
    // Stands in for the second engine with another SessionInstance on the same run folder. Both
    // live in the test process and have no bus, so the refusal and the role named in it have to
    // come by way of that folder.
    void agentRefusesASecondEngine() {
        QFETCH(SessionRole, holder);
        QFETCH(QString, error);
        Harness harness;
        const QString destination = harness.m_system.tree.makeDirectory(u"Cloud"_s);
        QCOMPARE(harness.run({u"config"_s, u"set"_s, u"quilloryUrl"_s, destination}).status, 0);
        auto other = std::make_unique<SessionInstance>(QString(), harness.m_system.tree.path(u"run"_s));
        QVERIFY(other->claim(holder));
        // Ends the event loop at its first call. It matters for the second run, where the agent
        // does start, and it keeps the first from hanging should the refusal ever fail.
        harness.m_eventLoop.m_script = [](std::chrono::milliseconds) { return true; };

        Result result = harness.run({u"agent"_s});
        QCOMPARE(result.status, 1);
        QCOMPARE(result.err, error);
        QVERIFY(QDir(destination).isEmpty());

        // Destroying the other instance gives up its claim. The same harness then runs the agent
        // with nothing else changed, so the refusal left no trace that would stand in the way.
        other.reset();
        result = harness.run({u"agent"_s});
        QVERIFY2(result.status == 0, qPrintable(result.err));
        // The published record is the proof that the agent really ran: in the first run the
        // destination had to stay empty.
        QVERIFY(QFileInfo::exists(destination + u"/studio/Info/Computer.plist"_s));
        QVERIFY(!harness.m_session.isClaimed()); // the next one may start
    }

    // Where the session shows no focused window, the agent says so once at start, in its log.
    void agentSaysWhenNoFocusIsSeen_data() {
        QTest::addColumn<bool>("seesFocus");
        QTest::addRow("focus seen") << true;
        QTest::addRow("no focus information") << false;
    }
    void agentSaysWhenNoFocusIsSeen() {
        QFETCH(bool, seesFocus);
        Harness harness;
        harness.m_seesFocus = seesFocus;
        const QString destination = harness.m_system.tree.makeDirectory(u"Cloud"_s);
        QCOMPARE(harness.run({u"config"_s, u"set"_s, u"quilloryUrl"_s, destination}).status, 0);
        // Twenty seconds on the fake clock let the agent's timers come round many times. Had the
        // notice been tied to a tick instead of the start, it would appear more than once in the
        // log.
        harness.m_eventLoop.m_script = [](std::chrono::milliseconds now) {
            return now >= std::chrono::seconds(20);
        };
        // Begins after the destination was set, so the captured lines are those of the agent
        // alone. The capture lasts until the object is destroyed at the end of the test.
        StandardOutputCapture log;
        QCOMPARE(harness.run({u"agent"_s}).status, 0);
        // The log prints strings in a quoted, escaped form, so the expected notice goes through
        // the same conversion before it is counted as a whole line.
        const QString notice = Log::debugForm(LinuxWorkspace::unseenFrontmostApplicationNotice());
        QCOMPARE(log.lines().count(notice), seesFocus ? 0 : 1);
    }

    // The real program on a session bus of its own: an agent refuses to start while the program holds the
    // session, the program and a second agent are refused while an agent holds it, and an agent that was
    // killed leaves nothing behind that would refuse the next engine.
    void enginesRefuseEachOtherOnTheSessionBus() {
        // Mixes both worlds: the test process plays the program by claiming the session through
        // SessionInstance, while the agents are real processes. They meet on a bus started for
        // this test and in the runtime folder named in the environment, so the desktop's own
        // session is not involved.
        const QString binary = qEnvironmentVariable("QUILLORY_BINARY");
        QVERIFY2(!binary.isEmpty(), "QUILLORY_BINARY names the program under test (CTest sets it)");
        TemporaryTree tree;
        SessionBusDaemon bus(tree.makeDirectory(u"bus"_s));
        QString problem;
        QVERIFY2(bus.start(&problem), qPrintable(problem));
        const QProcessEnvironment environment = agentEnvironment(tree, bus.address());
        QVERIFY(configure(binary, environment, tree.makeDirectory(u"Cloud"_s)));
        const QString runtime = environment.value(u"XDG_RUNTIME_DIR"_s);

        // Same bus address and same runtime folder as the processes started below. If one of the
        // two differed, the engines would not see each other and the refusals would not come.
        auto program = std::make_unique<SessionInstance>(bus.address(), runtime);
        QVERIFY(program->claim(SessionRole::program));
        QProcess refused;
        refused.setProcessEnvironment(environment);
        refused.start(binary, {u"agent"_s});
        // The program answers the agent's question from this process's event loop.
        QTRY_COMPARE_WITH_TIMEOUT(refused.state(), QProcess::NotRunning, 30000);
        QCOMPARE(refused.exitCode(), 1);
        QCOMPARE(refused.readAllStandardError(),
                 QByteArray("quillory agent: the Quillory program is already running in this session\n"));
        // Gives the session free before the agent starts, which otherwise would be refused just
        // like the one above.
        program.reset();

        QProcess agent;
        agent.setProcessEnvironment(environment);
        agent.start(binary, {u"agent"_s});
        const QByteArray started = readUntilRunning(agent);
        QVERIFY2(started.contains("running as"), started.constData());
        // Kept until the end of the test, although its claim fails here: the last check claims
        // again with the same object, so a refused instance has to remain usable.
        SessionInstance secondProgram(bus.address(), runtime);
        const auto claimed = secondProgram.claim(SessionRole::program);
        QVERIFY(!claimed);
        QCOMPARE(claimed.error().kind, SessionInstanceError::Kind::agentRunning);
        QVERIFY(!secondProgram.activateRunning()); // an agent has no window to open
        QProcess secondAgent;
        secondAgent.setProcessEnvironment(environment);
        secondAgent.start(binary, {u"agent"_s});
        // Waits with a running event loop instead of waitForFinished, as above, so that the test
        // process can answer on the bus while the second agent asks its question.
        QTRY_COMPARE_WITH_TIMEOUT(secondAgent.state(), QProcess::NotRunning, 30000);
        QCOMPARE(secondAgent.exitCode(), 1);
        QCOMPARE(secondAgent.readAllStandardError(),
                 QByteArray("quillory agent: quillory agent is already running in this session\n"));

        ::kill(pid_t(agent.processId()), SIGKILL);
        QVERIFY(agent.waitForFinished(30000));
        // Tried again and again for up to ten seconds, since the news that the killed agent has
        // gone may take a moment to arrive. The macro repeats the whole expression, so each
        // attempt is a new claim.
        QTRY_VERIFY_WITH_TIMEOUT(secondProgram.claim(SessionRole::program).has_value(), 10000);
    }

    // The log's categories obey QT_LOGGING_RULES in the real program, and a line keeps its form whatever
    // the rules: here the agent's notice that no focused window can be seen (it runs without a display).
    void logCategoriesFollowTheRules_data() {
        // The second column says whether the notice about the focused window has to be in the log,
        // the third whether a message of debug level has to be there. The rows silence the
        // category that writes the notice, a different one, and all of them.
        QTest::addColumn<QString>("rules");
        QTest::addColumn<bool>("notice");
        QTest::addColumn<bool>("debugging");
        QTest::addRow("no rules") << QString() << true << false;
        QTest::addRow("session quiet") << u"quillory.session.info=false"_s << false << false;
        QTest::addRow("another category quiet") << u"quillory.sync.info=false"_s << true << false;
        QTest::addRow("everything quiet") << u"quillory*=false"_s << false << false;
        QTest::addRow("session widened") << u"quillory.session.debug=true"_s << true << true;
    }
    // A missing display is what brings out the notice here, so the environment without one is part
    // of the test and not just a precaution.
    void logCategoriesFollowTheRules() {
        QFETCH(QString, rules);
        QFETCH(bool, notice);
        QFETCH(bool, debugging);
        const QString binary = qEnvironmentVariable("QUILLORY_BINARY");
        QVERIFY2(!binary.isEmpty(), "QUILLORY_BINARY names the program under test (CTest sets it)");
        TemporaryTree tree;
        QProcessEnvironment environment = agentEnvironment(tree, QString());
        // Runs before the rules are put into the environment, so they apply to the agent alone and
        // a mistake in them cannot make the setup fail.
        QVERIFY(configure(binary, environment, tree.makeDirectory(u"Cloud"_s)));
        if (!rules.isEmpty())
            environment.insert(u"QT_LOGGING_RULES"_s, rules);
        QProcess agent;
        agent.setProcessEnvironment(environment);
        agent.start(binary, {u"agent"_s});
        const QByteArray started = readUntilRunning(agent);
        QVERIFY2(started.contains("running as"), started.constData());
        ::kill(pid_t(agent.processId()), SIGTERM);
        QVERIFY(agent.waitForFinished(30000));
        QCOMPARE(agent.exitCode(), 0);
        // The log is on standard output, while the line with "running as" came on standard error.
        // readUntilRunning has therefore not consumed any of what is counted here.
        const QByteArray log = agent.readAllStandardOutput();
        const QByteArray line =
            Log::debugForm(LinuxWorkspace::unseenFrontmostApplicationNotice()).toUtf8() + '\n';
        QVERIFY2(log.count(line) == (notice ? 1 : 0), log.constData());
        // The message contains an apostrophe, which the debug form writes with a backslash in
        // front; hence the doubled backslash in the literal.
        QVERIFY2(log.contains("\"This session\\'s engine is the agent") == debugging, log.constData());
        // Nothing but whole lines in the debug form.
        for (const QByteArray& logged : log.split('\n'))
            QVERIFY2(logged.isEmpty() || (logged.startsWith('"') && logged.endsWith('"')),
                     logged.constData());
    }

    // The manual page and the shell completion know every subcommand and option the help lists.
    void documentationNamesEverySubcommandAndOption() {
        // Takes the help text as the truth and holds the manual page and the completion script
        // against it. A subcommand or option added to the program fails here until both files in
        // the source folder's data directory know it.
        const QString source = qEnvironmentVariable("QUILLORY_SOURCE_DIR");
        QVERIFY2(!source.isEmpty(), "CTest sets QUILLORY_SOURCE_DIR");
        QFile manual(source + u"/data/quillory.1"_s);
        QVERIFY(manual.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(manual.readAll());
        const QString completion = source + u"/data/quillory.bash-completion"_s;
        // Asks the completion script what it would offer for the words given. Bash gets the
        // script's path as $0 and the words as arguments; for `quillory list -` that is three, so
        // COMP_CWORD becomes 2 and points at the last word, the one being completed. The replies
        // are printed one to a line.
        const auto completions = [&](const QStringList& words) {
            QProcess bash;
            const QString script = u"source \"$0\"; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _quillory; "
                                   u"printf '%s\\n' \"${COMPREPLY[@]}\""_s;
            bash.start(u"bash"_s, QStringList{u"-c"_s, script, completion, u"quillory"_s} + words);
            bash.waitForFinished(30000);
            return QString::fromUtf8(bash.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        };

        Harness harness;
        QStringList names;
        // Matches the lines of the overview that start with two blanks, the program's name and a
        // subcommand. Each line is matched on its own, so the ^ needs no multi-line option.
        static const QRegularExpression command(u"^  quillory ([a-z]+)"_s);
        for (const QString& line : harness.run({u"--help"_s}).out.split(u'\n'))
            if (const QRegularExpressionMatch match = command.match(line); match.hasMatch())
                names.append(match.captured(1));
        // A subcommand may have several lines in the overview, one for each way of calling it.
        // After this it counts once.
        names.removeDuplicates();
        // Pins the number, so that a change in the layout of the help which made the pattern miss
        // lines could not turn the loops below into checks of nothing.
        QCOMPARE(names.size(), 14);
        // An empty word is what Bash passes when Tab is pressed after a blank, so the reply is the
        // full list of subcommands and top-level options.
        const QStringList commands = completions({QString()});
        for (const QString& name : names) {
            QVERIFY2(page.contains(u"quillory "_s + name), qPrintable(name));
            QVERIFY2(commands.contains(name), qPrintable(name));
            const QStringList offered = completions({name, u"-"_s});
            static const QRegularExpression option(u"--([a-z][a-z-]*)"_s);
            const QString help = harness.run({name, u"--help"_s}).out;
            // Everything after the heading Options: is searched, so the options are taken from
            // their descriptions and not from the usage line. Names may hold hyphens: --dry-run is
            // captured as dry-run.
            for (auto match = option.globalMatch(help.section(u"Options:"_s, 1)); match.hasNext();) {
                const QString found = match.next().captured(1);
                // The page is troff source, where a literal hyphen is written as \-. The option
                // --dry-run therefore has to appear as \-\-dry\-run.
                QVERIFY2(page.contains(u"\\-\\-"_s + QString(found).replace(u"-"_s, u"\\-"_s)),
                         qPrintable(name + u" --"_s + found));
                QVERIFY2(offered.contains(u"--"_s + found), qPrintable(name + u" --"_s + found));
            }
        }
        for (const QString& topLevel : {u"--help"_s, u"--version"_s}) {
            QVERIFY(page.contains(QString(topLevel).replace(u"-"_s, u"\\-"_s)));
            QVERIFY(commands.contains(topLevel));
        }
    }

    // Covers the fields of `list --json` with two very different applications: one keeps its
    // preferences in a container under another domain's name, the other has no name of its own and
    // a linked preferences file.
    void listJson() {
        Harness harness;
        TemporaryTree& tree = harness.m_system.tree;
        const QString destination = tree.makeDirectory(u"Destination"_s);
        PlistValue::Dictionary info =
            BundleFixture::infoPlist(u"com.example.editor"_s, u"Editor"_s, u"2.1"_s, u"450"_s);
        // Makes the application store its preferences under a domain other than its identifier.
        // The file planted below is named after that domain, and the listing has to find it there.
        info[u"SUDefaultsDomain"_s] = u"com.example.shared"_s;
        BundleFixture::writeBundle(tree, u"home/Applications/Editor.app"_s, info);
        tree.writeXmlPlist(
            u"home/Library/Containers/com.example.editor/Data/Library/Preferences/com.example.shared.plist"_s,
            BundleFixture::preferences({{u"Save"_s, u"@s"_s}}));
        BundleFixture::writeBundle(tree, u"home/Local/Applications/Viewer.app"_s,
                                   BundleFixture::infoPlist(u"com.example.viewer"_s));
        tree.writeBinaryPlist(u"home/Real/viewer.plist"_s, BundleFixture::preferences());
        // The link carries the name the program searches for, the target another one. The listing
        // is expected to show the target, both as file name and as path.
        tree.makeSymlink(u"home/Library/Preferences/com.example.viewer.plist"_s,
                         tree.path(u"home/Real/viewer.plist"_s));
        // The mark that makes an application count as synced is a file in this computer's Backup
        // folder with the preferences file's name, here that of the link's target, viewer.plist.
        tree.writeFile(u"Destination/Sync/studio/Backup/viewer.plist"_s, "copy");

        Result result = harness.run({u"list"_s, u"--json"_s});
        QCOMPARE(result.status, 0);
        QJsonArray array = parseArray(result.out);
        QCOMPARE(array.size(), 2);
        // The mark already exists on disk, but no destination has been set, so it cannot be looked
        // for. The same application is reported as synced at the end of the test, after the
        // setting was made.
        QCOMPARE(array[1].toObject()[u"synced"_s].toBool(), false); // no destination yet

        QCOMPARE(harness.run({u"config"_s, u"set"_s, u"quilloryUrl"_s, destination}).status, 0);
        result = harness.run({u"list"_s, u"--json"_s});
        array = parseArray(result.out);
        QCOMPARE(array.size(), 2);
        const QJsonObject editor = array[0].toObject();
        // Fixes the number of fields, all of which are compared for the editor or the viewer
        // below. Others may read this output, so a field added or dropped has to be a deliberate
        // change here too.
        QCOMPARE(editor.keys().size(), 11);
        QCOMPARE(editor[u"bundleName"_s].toString(), u"Editor"_s);
        QCOMPARE(editor[u"bundleIdentifier"_s].toString(), u"com.example.editor"_s);
        QCOMPARE(editor[u"versionString"_s].toString(), u"2.1"_s);
        QCOMPARE(editor[u"buildVersion"_s].toString(), u"450"_s);
        QCOMPARE(editor[u"defaultsDomain"_s].toString(), u"com.example.shared"_s);
        QCOMPARE(editor[u"url"_s].toString(), tree.path(u"home/Applications/Editor.app"_s));
        QCOMPARE(editor[u"infoPlistPath"_s].toString(),
                 tree.path(u"home/Applications/Editor.app/Contents/Info.plist"_s));
        const QJsonObject editorPreferences = editor[u"preferences"_s].toObject();
        QCOMPARE(editorPreferences.keys().size(), 4);
        QCOMPARE(editorPreferences[u"kind"_s].toString(), u"Container/Preferences"_s);
        QCOMPARE(editorPreferences[u"fileName"_s].toString(), u"com.example.shared.plist"_s);
        QCOMPARE(editorPreferences[u"keyEquivalents"_s].toObject(), (QJsonObject{{u"Save"_s, u"@s"_s}}));
        QCOMPARE(editor[u"needsFullDiskAccess"_s].toBool(), false);
        QCOMPARE(editor[u"synced"_s].toBool(), false);
        // Compared as a JSON value because toBool gives false for a field that does not exist.
        // Only a real false passes here.
        QCOMPARE(editor[u"gnustep"_s], QJsonValue(false));

        const QJsonObject viewer = array[1].toObject();
        // isNull holds for an explicit null and not for a missing field, so the field has to be
        // present even where there is nothing to tell.
        QVERIFY(viewer[u"defaultsDomain"_s].isNull());
        QCOMPARE(viewer[u"bundleName"_s].toString(), u"com.example.viewer"_s);
        QCOMPARE(viewer[u"versionString"_s].toString(), QString());
        const QJsonObject viewerPreferences = viewer[u"preferences"_s].toObject();
        QCOMPARE(viewerPreferences[u"kind"_s].toString(), u"Library/Preferences"_s);
        QCOMPARE(viewerPreferences[u"fileName"_s].toString(), u"viewer.plist"_s); // the link's target
        QCOMPARE(viewerPreferences[u"url"_s].toString(), tree.path(u"home/Real/viewer.plist"_s));
        QVERIFY(viewerPreferences[u"keyEquivalents"_s].isNull());
        QCOMPARE(viewer[u"synced"_s].toBool(), true);
    }

    // A GNUstep application is listed with the folder its defaults really are in, and an identifier that
    // is not one is answered with the close ones, by name and by identifier.
    void gnustepApplicationOnTheCommandLine_data() {
        // One column is what the user types, the other the complete error. The rows go from a name
        // without its prefix, over a slip and the last part of an identifier, to two equally good
        // candidates and to none.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");
        const QString unknown = u"quillory sync: no installed application has the bundle identifier "_s;
        QTest::addRow("its name") << u"EdenMath"_s << unknown + u"EdenMath; did you mean gnustep:EdenMath?"_s;
        QTest::addRow("a slip") << u"edenmth"_s << unknown + u"edenmth; did you mean gnustep:EdenMath?"_s;
        QTest::addRow("an identifier's end")
            << u"editor"_s << unknown + u"editor; did you mean com.example.editor?"_s;
        QTest::addRow("two of them")
            << u"com.example.edit"_s
            << unknown + u"com.example.edit; did you mean com.example.audit or com.example.editor?"_s;
        QTest::addRow("nothing close") << u"org.other.tool"_s << unknown + u"org.other.tool"_s;
    }
    void gnustepApplicationOnTheCommandLine() {
        QFETCH(QString, typed);
        QFETCH(QString, error);
        Harness harness;
        TemporaryTree& tree = harness.m_system.tree;
        // A GNUstep bundle in its smallest form: an old-style property list naming the executable.
        // The identifier gnustep:EdenMath that the test expects has no counterpart in it and is
        // put together by the program.
        tree.writeFile(u"gnustep/EdenMath.app/Resources/Info-gnustep.plist"_s,
                       "{ NSExecutable = \"EdenMath\"; }");
        tree.writeXmlPlist(u"home/GNUstep/Defaults/EdenMath.plist"_s, BundleFixture::preferences());
        // Points the fake system at GNUstep folders inside the tree, in place of any that might
        // exist on the machine running the test.
        harness.m_system.folders.m_gnustepApplications = {tree.path(u"gnustep"_s)};
        harness.m_system.folders.m_gnustepDefaults = tree.path(u"home/GNUstep/Defaults"_s);
        for (const QString& name : {u"editor"_s, u"audit"_s}) {
            BundleFixture::writeBundle(tree, u"home/Applications/"_s + name + u".app"_s,
                                       BundleFixture::infoPlist(u"com.example."_s + name, name));
            tree.writeXmlPlist(u"home/Library/Preferences/com.example."_s + name + u".plist"_s,
                               BundleFixture::preferences());
        }

        const Result list = harness.run({u"list"_s});
        QCOMPARE(list.status, 0);
        const QStringList lines = list.out.split(u'\n', Qt::SkipEmptyParts);
        // Five lines: the header, three applications and the count at the end. The lambda below
        // relies on the header being the first.
        QVERIFY2(lines.size() == 5, qPrintable(list.out));
        // Reads one cell of the table by position: it finds where PREFERENCES begins in the header
        // and takes the text at the same place in the application's row, up to the next blank. The
        // blank added to the name keeps a longer name with the same beginning from matching. No
        // such row gives a null string.
        const auto folderOf = [&](const QString& name) {
            const qsizetype column = lines[0].indexOf(u"PREFERENCES"_s);
            for (const QString& line : lines)
                if (line.startsWith(name + u' '))
                    return line.mid(column).section(u' ', 0, 0);
            return QString();
        };
        QCOMPARE(folderOf(u"editor"_s), u"~/Library/Preferences"_s);
        QVERIFY2(folderOf(u"gnustep:EdenMath"_s) == u"~/GNUstep/Defaults"_s, qPrintable(list.out));

        // Without a destination `sync` would fail for that reason instead, and the message about
        // the identifier would not be reached.
        QCOMPARE(
            harness.run({u"config"_s, u"set"_s, u"quilloryUrl"_s, tree.makeDirectory(u"Cloud"_s)}).status, 0);
        const Result result = harness.run({u"sync"_s, typed});
        QCOMPARE(result.status, 1);
        QCOMPARE(result.out, QString());
        QCOMPARE(result.err, error + u'\n');
    }

    // Checks both sort orders. The names mix upper and lower case on purpose: sorting by character
    // code would put beta after Gamma, whereas the expected order is Alpha, beta, Gamma.
    void listTableSorts() {
        Harness harness;
        TemporaryTree& tree = harness.m_system.tree;
        const QString destination = tree.makeDirectory(u"Destination"_s);
        for (const QString& name : {u"beta"_s, u"Alpha"_s, u"Gamma"_s}) {
            const QString identifier = u"com.example."_s + name.toLower();
            BundleFixture::writeBundle(tree, u"home/Applications/"_s + name + u".app"_s,
                                       BundleFixture::infoPlist(identifier, name, u"1.0"_s, u"7"_s));
            tree.writeBinaryPlist(u"home/Library/Preferences/"_s + identifier + u".plist"_s,
                                  BundleFixture::preferences());
        }
        // Marks one application as synced by planting the file directly. It is the last one by
        // name, so sorting by Synced visibly moves it to the front.
        tree.writeFile(u"Destination/Sync/studio/Backup/com.example.gamma.plist"_s, "copy");
        QCOMPARE(harness.run({u"config"_s, u"set"_s, u"quilloryUrl"_s, destination}).status, 0);

        // Takes the first column of the three rows between the header and the count. Cutting at
        // the first blank works because none of these names contains one.
        auto names = [&] {
            const Result result = harness.run({u"list"_s});
            QStringList lines = result.out.split(u'\n', Qt::SkipEmptyParts);
            QStringList firstColumn;
            for (const QString& line : lines.mid(1, 3))
                firstColumn.append(line.section(u' ', 0, 0));
            return firstColumn;
        };
        QCOMPARE(names(), (QStringList{u"Alpha"_s, u"beta"_s, u"Gamma"_s}));
        QCOMPARE(harness.run({u"config"_s, u"set"_s, u"listSort"_s, u"Synced"_s}).status, 0);
        // The synced application comes first and the others follow by name, so the name order
        // still decides within each group.
        QCOMPARE(names(), (QStringList{u"Gamma"_s, u"Alpha"_s, u"beta"_s}));
        const Result table = harness.run({u"list"_s});
        QVERIFY(table.out.contains(u"1.0 (7)"_s));
        QVERIFY(table.out.endsWith(u"3 applications\n"_s));
    }

    void backup() {
        Harness harness;
        TemporaryTree& tree = harness.m_system.tree;
        for (const QString& name : {u"alpha"_s, u"beta"_s}) {
            const QString identifier = u"com.example."_s + name;
            BundleFixture::writeBundle(tree, u"home/Applications/"_s + name + u".app"_s,
                                       BundleFixture::infoPlist(identifier));
            // The files hold a bare word and not a property list, so the test also shows that a
            // backup copies bytes without having to understand them.
            tree.writeFile(u"home/Library/Preferences/"_s + identifier + u".plist"_s, name.toUtf8());
        }
        Result result = harness.run({u"backup"_s});
        QCOMPARE(result.status, 1);
        QCOMPARE(result.err, u"You need to pick a backup destination before you can make a backup.\n"_s);

        const QString destination = tree.makeDirectory(u"Cloud"_s);
        QCOMPARE(harness.run({u"config"_s, u"set"_s, u"quilloryUrl"_s, destination}).status, 0);
        // One identifier exists and one does not. The whole command is refused, and the empty
        // destination shows that the good one was not backed up before the bad one was noticed.
        result = harness.run({u"backup"_s, u"com.example.beta"_s, u"com.example.nope"_s});
        QCOMPARE(result.status, 1);
        QCOMPARE(result.err.count(u'\n'), 1);
        QVERIFY(result.err.contains(u"com.example.nope"_s));
        QVERIFY(QDir(destination).isEmpty()); // refused before anything is written

        QCOMPARE(harness.run({u"backup"_s, u"com.example.beta"_s}).status, 0);
        const QString backups = destination + u"/studio/Library/Preferences/"_s;
        QVERIFY(QFileInfo::exists(backups + u"com.example.beta.plist"_s));
        // Naming an application backs up that one only; alpha gets its copy in the run without
        // arguments that follows.
        QVERIFY(!QFileInfo::exists(backups + u"com.example.alpha.plist"_s));
        QCOMPARE(harness.run({u"backup"_s}).status, 0);
        QVERIFY(QFileInfo::exists(backups + u"com.example.alpha.plist"_s));
        // The command line publishes no record of this computer.
        QVERIFY(!QFileInfo::exists(destination + u"/studio/Info"_s));
    }

    // A destination that has gone (a drive not mounted, a folder renamed) is refused, never made again with
    // a second, local copy in it: every command that writes there fails with one line that says where it was.
    void aMissingDestinationIsRefused_data() {
        // The message is the same for every command, apart from the beginning. The column holds
        // that beginning, which is empty for `backup`.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("prefix");
        QTest::addRow("backup") << QStringList{u"backup"_s} << QString();
        QTest::addRow("backup one") << QStringList{u"backup"_s, u"com.example.alpha"_s} << QString();
        QTest::addRow("sync") << QStringList{u"sync"_s, u"com.example.alpha"_s}
                              << u"quillory sync: com.example.alpha could not be synced: "_s;
        QTest::addRow("agent") << QStringList{u"agent"_s} << u"quillory agent: "_s;
    }
    void aMissingDestinationIsRefused() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, prefix);
        Harness harness;
        TemporaryTree& tree = harness.m_system.tree;
        BundleFixture::writeBundle(tree, u"home/Applications/alpha.app"_s,
                                   BundleFixture::infoPlist(u"com.example.alpha"_s));
        tree.writeFile(u"home/Library/Preferences/com.example.alpha.plist"_s, "alpha");
        // The destination lies one folder deep, so that after it is removed the parent can be
        // inspected. If a command had made the folder again, Drive would not be empty.
        const QString destination = tree.makeDirectory(u"Drive/Cloud"_s);
        QCOMPARE(harness.run({u"config"_s, u"set"_s, u"quilloryUrl"_s, destination}).status, 0);
        // Removed only after it was set, as `config set` takes existing folders and nothing else.
        // rmdir also proves that nothing had been written into it so far.
        QVERIFY(QDir().rmdir(destination));

        const Result result = harness.run(arguments);
        QCOMPARE(result.status, 1);
        QCOMPARE(result.err, prefix + u"The backup destination "_s + destination +
                                 u" does not exist: the drive it is on may not be mounted, or the folder was "
                                 u"renamed or removed. Choose another destination, or make the folder "
                                 u"available again.\n"_s);
        QVERIFY(QDir(tree.path(u"Drive"_s)).isEmpty());
    }

    // A disk that takes no more: the applications it can take are backed up, the others are named on err and
    // the command fails, and a failed copy leaves the previous backup whole and no temporary file behind.
    void backupOntoADiskThatRefuses_data() {
        // readOnly chooses between two kinds of refusal. On the full disk the small file still
        // fits and only the large one fails; on the read-only one both do. The identifiers are in
        // the order in which the errors are expected.
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QStringList>("failed");
        QTest::addRow("full") << false << QStringList{u"com.example.beta"_s};
        QTest::addRow("read-only") << true << QStringList{u"com.example.alpha"_s, u"com.example.beta"_s};
    }
    void backupOntoADiskThatRefuses() {
        QFETCH(bool, readOnly);
        QFETCH(QStringList, failed);
        Harness harness;
        TemporaryTree& tree = harness.m_system.tree;
        const QString preferences = u"home/Library/Preferences/"_s;
        for (const QString& name : {u"alpha"_s, u"beta"_s}) {
            const QString identifier = u"com.example."_s + name;
            BundleFixture::writeBundle(tree, u"home/Applications/"_s + name + u".app"_s,
                                       BundleFixture::infoPlist(identifier, name.toUpper()));
            tree.writeFile(preferences + identifier + u".plist"_s, name.toUtf8() + " before");
        }
        const QString destination = tree.makeDirectory(u"Cloud"_s);
        // A file system of 64 KiB in memory, mounted over the destination. Mounting takes rights
        // the test process may lack, in which case the test is skipped with the reason the fixture
        // gives.
        const MountFixture disk = MountFixture::tmpfs(destination, 64 * 1024);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.refusal()));
        QCOMPARE(harness.run({u"config"_s, u"set"_s, u"quilloryUrl"_s, destination}).status, 0);
        // The first backup has to succeed, since its "before" files are what the second, failing
        // one must leave alone.
        QCOMPARE(harness.run({u"backup"_s}).status, 0);

        tree.writeFile(preferences + u"com.example.alpha.plist"_s, "alpha after");
        // Far more than the disk holds.
        tree.writeFile(preferences + u"com.example.beta.plist"_s, QByteArray(256 * 1024, 'b'));
        // Empty unless the row asks for a read-only disk. It is declared after the disk and so
        // destroyed before it, which takes the two mounts down in the reverse order of their
        // making.
        std::optional<MountFixture> locked;
        if (readOnly) {
            locked.emplace(MountFixture::readOnly(destination));
            if (!locked->isMounted())
                QSKIP(qPrintable(locked->refusal()));
            // Goes back to a small file, so that in this row the disk being read-only is the one
            // reason for a failure and its size plays no part.
            tree.writeFile(preferences + u"com.example.beta.plist"_s, "beta after");
        }
        const Result result = harness.run({u"backup"_s});
        QCOMPARE(result.status, 1);
        const QStringList lines = result.err.split(u'\n', Qt::SkipEmptyParts);
        // One line for each application that failed, and none for the others. Each line is then
        // matched with its identifier by position.
        QCOMPARE(lines.size(), failed.size());
        for (qsizetype index = 0; index < failed.size(); ++index) {
            QVERIFY2(lines[index].startsWith(u"Could not back up "_s), qPrintable(lines[index]));
            QVERIFY2(lines[index].contains(failed[index]), qPrintable(lines[index]));
        }

        const QString backups = destination + u"/studio/Library/Preferences/"_s;
        const auto contents = [&](const QString& name) {
            QFile file(backups + name);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
        };
        // On the full disk alpha was renewed although beta failed in the same run; on the
        // read-only one it still has its old content.
        QCOMPARE(contents(u"com.example.alpha.plist"_s),
                 QByteArray(readOnly ? "alpha before" : "alpha after"));
        QCOMPARE(contents(u"com.example.beta.plist"_s), QByteArray("beta before"));
        // Hidden files are listed too, so a half-written copy of the large file left behind would
        // show up as a third name.
        QCOMPARE(QDir(backups).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 (QStringList{u"com.example.alpha.plist"_s, u"com.example.beta.plist"_s}));
    }

    // `config set` fails, saying why and naming the file, when the settings cannot be written, and then
    // leaves the file as it was.
    void configSetThatCannotBeWritten_data() {
        // Two different causes: settings that cannot be read back, where writing would destroy
        // what is there, and a folder that takes no writes. In the first the stored text breaks
        // off in the middle of a key.
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("errorMentions");
        QTest::addRow("damaged file")
            << false << QByteArray("<?xml version=\"1.0\"?><plist><dict><key>quilloryUrl")
            << u"not a property-list dictionary"_s;
        QTest::addRow("read-only folder")
            << true
            << PropertyListWriter::write({{u"listSort"_s, PlistValue(u"Name"_s)}}, PropertyListFormat::xml)
            << u"Read-only file system"_s;
    }
    void configSetThatCannotBeWritten() {
        QFETCH(bool, readOnly);
        QFETCH(QByteArray, stored);
        QFETCH(QString, errorMentions);
        Harness harness;
        const QString settings = harness.m_system.defaults.filePath();
        harness.m_system.tree.writeFile(settings.mid(harness.m_system.tree.root().size() + 1), stored);
        std::optional<MountFixture> locked;
        if (readOnly) {
            // Mounted after the file was put there, because from then on the test could not write
            // to it either. The mount covers the folder and not just the file, so a replacement
            // file cannot be created beside it.
            locked.emplace(MountFixture::readOnly(QFileInfo(settings).path()));
            if (!locked->isMounted())
                QSKIP(qPrintable(locked->refusal()));
        }
        const Result result = harness.run({u"config"_s, u"set"_s, u"listSort"_s, u"Synced"_s});
        QCOMPARE(result.status, 1);
        QCOMPARE(result.err.count(u'\n'), 1);
        QVERIFY2(result.err.startsWith(u"quillory config: "_s), qPrintable(result.err));
        QVERIFY2(result.err.contains(settings), qPrintable(result.err));
        QVERIFY2(result.err.contains(errorMentions), qPrintable(result.err));
        QCOMPARE(harness.settingsFile(), stored);
    }

    // Marking, the waiting files and applying them, as the command line shows them.
    void syncPendingApply() {
        // One long walk through the life of a synced application: refused without a destination,
        // marked, unmarked, waited for, skipped while running and finally applied. Each part
        // builds on the state the previous one left, so the order of the blocks matters.
        Harness harness;
        TemporaryTree& tree = harness.m_system.tree;
        BundleFixture::writeBundle(tree, u"home/Applications/Editor.app"_s,
                                   BundleFixture::infoPlist(u"com.example.editor"_s, u"Editor"_s));
        const QString preferences = tree.writeXmlPlist(u"home/Library/Preferences/com.example.editor.plist"_s,
                                                       {{u"Theme"_s, u"light"_s}});
        Result result = harness.run({u"sync"_s, u"com.example.editor"_s});
        QCOMPARE(result.status, 1);
        // The message names the setting that is missing, which tells the user what to set.
        QVERIFY2(result.err.contains(u"quilloryUrl"_s), qPrintable(result.err));

        const QString destination = tree.makeDirectory(u"Cloud"_s);
        QCOMPARE(harness.run({u"config"_s, u"set"_s, u"quilloryUrl"_s, destination}).status, 0);
        QCOMPARE(harness.run({u"sync"_s}).status, 2);
        QCOMPARE(harness.run({u"sync"_s, u"a"_s, u"b"_s}).status, 2);
        result = harness.run({u"sync"_s, u"com.example.nope"_s});
        QCOMPARE(result.status, 1);
        QVERIFY(result.err.contains(u"com.example.nope"_s));

        result = harness.run({u"sync"_s, u"com.example.editor"_s});
        QCOMPARE(result.status, 0);
        const QString sync = destination + u"/Sync/studio/"_s;
        // The two signs of a synced application: its copy in Backup, and a Pending folder where
        // other computers can leave files for this one.
        QVERIFY(QFileInfo::exists(sync + u"Backup/com.example.editor.plist"_s));
        QVERIFY(QFileInfo(sync + u"Pending"_s).isDir());
        QVERIFY(!QFileInfo::exists(destination + u"/studio/Info"_s)); // nothing published
        QCOMPARE(harness.run({u"unsync"_s, u"com.example.editor"_s}).status, 0);
        QVERIFY(!QFileInfo::exists(sync + u"Backup/com.example.editor.plist"_s));
        // After the mark is gone a second `unsync` has nothing to remove. It is reported as a
        // failure and not passed over.
        result = harness.run({u"unsync"_s, u"com.example.editor"_s});
        QCOMPARE(result.status, 1);
        QVERIFY(!result.err.isEmpty());

        // Another computer left two files: one of a listed application, one that matches none.
        tree.writeXmlPlist(u"Cloud/Sync/studio/Pending/com.example.editor.plist"_s,
                           {{u"Theme"_s, u"dark"_s}});
        tree.writeXmlPlist(u"Cloud/Sync/studio/Pending/stray.plist"_s, {{u"x"_s, u"y"_s}});
        result = harness.run({u"pending"_s, u"--json"_s});
        QCOMPARE(result.status, 0);
        const QJsonArray pending = parseArray(result.out);
        QCOMPARE(pending.size(), 2);
        // Compared as a whole object, so neither a missing nor an extra field would pass. The
        // second entry has an explicit null for the application, because no listed one uses a file
        // of that name.
        QCOMPARE(pending[0].toObject(),
                 (QJsonObject{{u"fileName"_s, u"com.example.editor.plist"_s},
                              {u"path"_s, sync + u"Pending/com.example.editor.plist"_s},
                              {u"bundleIdentifier"_s, u"com.example.editor"_s}}));
        QCOMPARE(pending[1].toObject(), (QJsonObject{{u"fileName"_s, u"stray.plist"_s},
                                                     {u"path"_s, sync + u"Pending/stray.plist"_s},
                                                     {u"bundleIdentifier"_s, QJsonValue()}}));
        result = harness.run({u"pending"_s});
        QVERIFY2(result.out.contains(u"com.example.editor.plist  com.example.editor"_s),
                 qPrintable(result.out));
        QVERIFY(result.out.endsWith(u"2 files waiting\n"_s));

        // While the editor runs, apply leaves its file alone.
        harness.m_system.workspace.setRunning({u"com.example.editor"_s});
        // Skipping a running application is not an error: the command succeeds and leaves the file
        // for a later run.
        QCOMPARE(harness.run({u"apply"_s}).status, 0);
        QVERIFY(QFileInfo::exists(sync + u"Pending/com.example.editor.plist"_s));
        harness.m_system.workspace.setRunning({});
        // Starts only now, so the log examined below belongs to the second `apply`.
        StandardOutputCapture log;
        const int shellCalls = harness.m_system.shell.calls();
        result = harness.run({u"apply"_s});
        QCOMPARE(result.status, 0);
        QVERIFY(!QFileInfo::exists(sync + u"Pending/com.example.editor.plist"_s));
        QCOMPARE(PropertyListReader::readDictionaryFile(preferences, {u"Theme"_s})->at(u"Theme"_s),
                 PlistValue(u"dark"_s));
        QVERIFY2(log.lines().contains(u"\"🍫 Synced Editor\""_s), qPrintable(log.lines().join(u'\n')));
        // One notification in total, which also shows that the skipped run before it sent none.
        QCOMPARE(harness.m_system.notifications.notifications().size(), 1);
        QCOMPARE(harness.m_system.notifications.notifications().first().body, u"Application synced"_s);
        QVERIFY2(result.out.contains(u"1 file is still waiting"_s), qPrintable(result.out));
        // Not running, the editor reads its file when it starts: apply runs no defaults tool for it.
        QVERIFY(harness.m_system.shell.calls() == shellCalls ||
                harness.m_system.shell.lastCommand() != u"defaults read"_s);
    }

    // What `sync` says is what `list` finds: a link in the mark's place is replaced by a copy, a folder there
    // is a failure with its reason.
    void syncSaysWhatListFinds_data() {
        // The column names what is put where the mark belongs before `sync` runs, the other the
        // exit status expected of it.
        QTest::addColumn<QString>("planted");
        QTest::addColumn<int>("status");
        QTest::addRow("a link to a file outside") << u"link"_s << 0;
        QTest::addRow("a folder") << u"folder"_s << 1;
    }
    void syncSaysWhatListFinds() {
        QFETCH(QString, planted);
        QFETCH(int, status);
        Harness harness;
        TemporaryTree& tree = harness.m_system.tree;
        BundleFixture::writeBundle(tree, u"home/Applications/Editor.app"_s,
                                   BundleFixture::infoPlist(u"com.example.editor"_s, u"Editor"_s));
        tree.writeXmlPlist(u"home/Library/Preferences/com.example.editor.plist"_s,
                           {{u"Theme"_s, u"light"_s}});
        const QString destination = tree.makeDirectory(u"Cloud"_s);
        QCOMPARE(harness.run({u"config"_s, u"set"_s, u"quilloryUrl"_s, destination}).status, 0);
        const QString mark = u"Cloud/Sync/studio/Backup/com.example.editor.plist"_s;
        // Stands for a file outside the destination. If `sync` wrote through the link it would
        // overwrite this one, so its content is compared at the end in both rows.
        const QString outside = tree.writeFile(u"outside.plist"_s, "not a mark");
        if (planted == u"link"_s) {
            tree.makeDirectory(QFileInfo(mark).path());
            tree.makeSymlink(mark, outside);
        } else {
            tree.makeDirectory(mark);
        }

        const Result result = harness.run({u"sync"_s, u"com.example.editor"_s});
        QCOMPARE(result.status, status);
        const QJsonArray list = parseArray(harness.run({u"list"_s, u"--json"_s}).out);
        QCOMPARE(list.size(), 1);
        // Ties the two commands together: `list` has to report the application as synced exactly
        // when `sync` ended with 0.
        QCOMPARE(list[0].toObject()[u"synced"_s].toBool(), status == 0);
        QCOMPARE(Harness::fileContents(outside), QByteArray("not a mark"));
        if (status == 0) {
            QCOMPARE(result.out, u"Editor is synced on this computer.\n"_s);
            QVERIFY(!QFileInfo(tree.path(mark)).isSymLink());
        } else {
            // The reason is part of the error, so the user learns that a folder is in the way.
            // Standard output stays empty, as the sentence that says the application is synced
            // would be untrue.
            QVERIFY2(result.err.startsWith(u"quillory sync: Editor could not be synced: Refused "_s) &&
                         result.err.contains(u"it is a folder"_s),
                     qPrintable(result.err));
            QVERIFY(result.out.isEmpty());
        }
    }

    // What another computer or the cloud service leaves in the Pending folder never costs a local file, and
    // a file that could not be applied is reported as such.
    void applyNeverCostsALocalFile_data() {
        // The first column picks the scene built by the test, the others say what the command has
        // to answer. A linked Pending folder makes the whole command fail, while a single linked
        // entry is refused and reported with status 0.
        QTest::addColumn<QString>("hostile");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reported");
        // Why the file still waits, as the list of waiting files gives it; empty when it lists none.
        QTest::addColumn<QString>("waiting");
        QTest::addRow("Pending folder is a link to the preferences folder")
            << u"pending folder link"_s << 1 << u"symbolic link"_s << QString();
        QTest::addRow("pending entry is a link to a property list elsewhere")
            << u"entry link"_s << 0 << u"cannot be applied"_s << u"cannot be applied (Refused "_s;
        QTest::addRow("read-only destination")
            << u"read-only"_s << 1 << u"could not apply"_s << u"not applied (Cannot claim "_s;
    }
    void applyNeverCostsALocalFile() {
        QFETCH(QString, hostile);
        QFETCH(int, status);
        QFETCH(QString, reported);
        QFETCH(QString, waiting);
        Harness harness;
        TemporaryTree& tree = harness.m_system.tree;
        BundleFixture::writeBundle(tree, u"home/Applications/Editor.app"_s,
                                   BundleFixture::infoPlist(u"com.example.editor"_s, u"Editor"_s));
        const QString preferences = tree.writeXmlPlist(u"home/Library/Preferences/com.example.editor.plist"_s,
                                                       {{u"Theme"_s, u"light"_s}});
        // A property list outside the destination that a link will point to. It has the right file
        // name and a valid form, so nothing but the refusal to follow the link keeps it from being
        // applied.
        const QString secret =
            tree.writeXmlPlist(u"secrets/com.example.editor.plist"_s, {{u"Key"_s, u"s3cret"_s}});
        const QString destination = tree.makeDirectory(u"Cloud"_s);
        QCOMPARE(harness.run({u"config"_s, u"set"_s, u"quilloryUrl"_s, destination}).status, 0);
        const QString pending = destination + u"/Sync/studio/Pending"_s;
        // Creates the folder above Pending only. What Pending itself becomes, a link or a real
        // folder, differs between the rows.
        QVERIFY(QDir().mkpath(QFileInfo(pending).path()));
        std::optional<MountFixture> mount;
        if (hostile == u"pending folder link"_s) {
            // Through this link the editor's own preferences file appears as the file waiting for
            // it. Moving it away to claim it, or deleting it after use, would take away the local
            // original.
            QVERIFY(QFile::link(QFileInfo(preferences).path(), pending));
        } else if (hostile == u"entry link"_s) {
            QVERIFY(QDir().mkpath(pending));
            QVERIFY(QFile::link(secret, pending + u"/com.example.editor.plist"_s));
        } else {
            tree.writeXmlPlist(u"Cloud/Sync/studio/Pending/com.example.editor.plist"_s,
                               {{u"Theme"_s, u"dark"_s}});
            // The file has to be planted before the destination turns read-only. After that it can
            // be read but not moved or removed, so applying it could never be recorded as done.
            mount.emplace(MountFixture::readOnly(destination));
            if (!mount->isMounted())
                QSKIP(qPrintable(mount->refusal()));
        }
        const QByteArray localBefore = harness.fileContents(preferences);
        const QByteArray secretBefore = harness.fileContents(secret);

        StandardOutputCapture log;
        // Twice: a file that could not be claimed is never applied again and again over later edits.
        for (int run = 0; run < 2; ++run) {
            const Result result = harness.run({u"apply"_s});
            QCOMPARE(result.status, status);
            QVERIFY2((result.err + result.out).contains(reported), qPrintable(result.err + result.out));
            // The real reason: the editor is not running.
            QVERIFY2(!result.out.contains(u"running application"_s), qPrintable(result.out));
            // The leading blanks belong to the list of files still waiting. Its entry gives the
            // cause in brackets, of which the row holds the beginning.
            if (!waiting.isEmpty())
                QVERIFY2(result.out.contains(u"  com.example.editor.plist: "_s + waiting),
                         qPrintable(result.out));
            if (hostile == u"read-only"_s)
                QVERIFY2(result.out.contains(u"Read-only file system"_s), qPrintable(result.out));
            QCOMPARE(harness.fileContents(preferences), localBefore);
            QVERIFY(!QFileInfo(preferences).isSymLink());
            QCOMPARE(harness.fileContents(secret), secretBefore);
        }
        // Neither the log line nor a notification of success may appear, in either of the two
        // runs.
        QVERIFY2(!log.lines().join(u'\n').contains(u"Synced"_s), qPrintable(log.lines().join(u'\n')));
        QVERIFY(harness.m_system.notifications.notifications().isEmpty());
    }

    // The excluded keys through the command line: the kind's defaults always shown, the user's names in the
    // order they were added and kept in the settings file; include takes names off, all or nothing.
    void excludeAndInclude() {
        Harness harness;
        const QString editor = u"com.example.editor"_s;
        BundleFixture::writeBundle(harness.m_system.tree, u"home/Applications/Editor.app"_s,
                                   BundleFixture::infoPlist(editor, u"Editor"_s));
        harness.m_system.tree.writeXmlPlist(u"home/Library/Preferences/com.example.editor.plist"_s,
                                            {{u"Theme"_s, u"light"_s}});
        // Builds a new Settings object at every call, so it reads what the command really stored
        // and not a value remembered from before.
        const auto stored = [&] { return Settings(harness.m_system.defaults).excludedKeys(editor); };

        Result listed = harness.run({u"exclude"_s, editor});
        QCOMPARE(listed.status, 0);
        QCOMPARE(listed.err, QString());
        QVERIFY2(listed.out.startsWith(u"Editor keeps this computer's value of these keys:\nKEY "_s),
                 qPrintable(listed.out));
        // The blank and asterisk are part of the key's name in the table: a default may stand for
        // all keys with a common beginning. The pattern allows any number of blanks for the
        // padding of the column.
        QVERIFY2(listed.out.contains(QRegularExpression(u"\nNSWindow Frame \\* +default: window frames\n"_s)),
                 qPrintable(listed.out));
        // The table marks the names added by the user with "you" at the end of the line. There are
        // none yet.
        QVERIFY2(!listed.out.contains(u" you\n"_s), qPrintable(listed.out));

        Result excluded = harness.run({u"exclude"_s, editor, u"Theme"_s, u"Recent*"_s});
        QCOMPARE(excluded.status, 0);
        QCOMPARE(excluded.out, u"Editor: Theme is excluded; this computer keeps its own value.\n"
                               u"Editor: Recent* is excluded; this computer keeps its own value.\n"_s);
        // Neither name leads to an error, but neither is added: the first is on the list already
        // and the second is covered by a default. The stored list two lines down still has the two
        // names from before.
        excluded = harness.run({u"exclude"_s, editor, u"Theme"_s, u"NSWindow Frame Main"_s});
        QCOMPARE(excluded.status, 0);
        QCOMPARE(excluded.out,
                 u"Editor: Theme was already excluded.\n"
                 u"Editor: NSWindow Frame Main is excluded by default (NSWindow Frame *, window "
                 u"frames).\n"_s);
        QCOMPARE(stored(), (QStringList{u"Theme"_s, u"Recent*"_s}));

        listed = harness.run({u"exclude"_s, editor});
        // The user's names come first, in the order they were given, followed by the defaults.
        QVERIFY2(listed.out.contains(QRegularExpression(u"\nTheme +you\nRecent\\* +you\nNSWindow"_s)),
                 qPrintable(listed.out));
        const Result json = harness.run({u"exclude"_s, editor, u"--json"_s});
        QCOMPARE(json.status, 0);
        const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(object[u"bundleIdentifier"_s].toString(), editor);
        QCOMPARE(object[u"kind"_s].toString(), u"plist"_s);
        QCOMPARE(object[u"excludedKeys"_s].toArray(), (QJsonArray{u"Theme"_s, u"Recent*"_s}));
        const QJsonArray defaults = object[u"defaults"_s].toArray();
        QCOMPARE(defaults.size(), 2);
        QCOMPARE(defaults[1].toObject()[u"key"_s].toString(), u"NSSplitView Subview Frames *"_s);
        QCOMPARE(defaults[1].toObject()[u"description"_s].toString(), u"split-view sizes"_s);

        // All or nothing: one name that is not on the list changes nothing.
        const QByteArray settingsBefore = harness.settingsFile();
        // Runs one `include` that has to be refused and compares the settings file byte for byte.
        // A check that fails inside the lambda leaves only the lambda; the test is marked as
        // failed but goes on with the next case.
        const auto refused = [&](const QStringList& keys, const QString& error) {
            const Result result = harness.run(QStringList{u"include"_s, editor} + keys);
            QCOMPARE(result.status, 1);
            QCOMPARE(result.out, QString());
            QCOMPARE(result.err, u"quillory include: "_s + error + u'\n');
            QCOMPARE(harness.settingsFile(), settingsBefore);
        };
        // Theme is on the list and Unlisted is not. Since nothing may change, the names have to be
        // checked before the first of them is removed.
        refused({u"Theme"_s, u"Unlisted"_s},
                u"Unlisted is not on the list of excluded keys of Editor; nothing was changed"_s);
        // RecentFiles is excluded, but by the entry Recent*, so it cannot be taken off under its
        // own name. The message points to the prefix, which the successful command further down
        // then removes.
        refused({u"RecentFiles"_s},
                u"RecentFiles is not on the list of excluded keys of Editor (a prefix on it "
                u"excludes it); nothing was changed"_s);
        refused({u"NSWindow Frame Main"_s}, u"NSWindow Frame Main is excluded by default (NSWindow Frame *, "
                                            u"window frames) and stays excluded; nothing was changed"_s);

        const Result included = harness.run({u"include"_s, editor, u"Recent*"_s, u"Theme"_s});
        QCOMPARE(included.status, 0);
        QCOMPARE(included.out, u"Editor: Recent* syncs again.\nEditor: Theme syncs again.\n"_s);
        QCOMPARE(stored(), QStringList());
        // With the last name gone the entry disappears from the file altogether, and does not stay
        // behind as an empty list.
        QVERIFY(!harness.settingsFile().contains("excludedKeys"));

        const Result unknown = harness.run({u"exclude"_s, u"com.example.editr"_s, u"Theme"_s});
        QCOMPARE(unknown.status, 1);
        QCOMPARE(unknown.err, u"quillory exclude: no installed application has the bundle identifier "
                              u"com.example.editr; did you mean com.example.editor?\n"_s);
    }

    // An entry of the settings file that is not a list of names is refused by every command that reads it,
    // and never replaced.
    void aDamagedListOfExcludedKeysIsRefused_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addRow("list") << QStringList{u"exclude"_s, u"com.example.editor"_s};
        QTest::addRow("list as JSON") << QStringList{u"exclude"_s, u"com.example.editor"_s, u"--json"_s};
        QTest::addRow("exclude") << QStringList{u"exclude"_s, u"com.example.editor"_s, u"Theme"_s};
        QTest::addRow("include") << QStringList{u"include"_s, u"com.example.editor"_s, u"Theme"_s};
    }
    void aDamagedListOfExcludedKeysIsRefused() {
        QFETCH(QStringList, arguments);
        Harness harness;
        BundleFixture::writeBundle(harness.m_system.tree, u"home/Applications/Editor.app"_s,
                                   BundleFixture::infoPlist(u"com.example.editor"_s, u"Editor"_s));
        harness.m_system.tree.writeXmlPlist(u"home/Library/Preferences/com.example.editor.plist"_s,
                                            {{u"Theme"_s, u"light"_s}});
        // Written past the program, since `exclude` would not produce this: the application's
        // entry is a plain string where a list of strings belongs. The path is the one the harness
        // gave as its settings file.
        harness.m_system.tree.writeXmlPlist(
            u"config/Quillory/com.quillory.Quillory.plist"_s,
            {{Settings::excludedKeysKey, PlistValue::Dictionary{{u"com.example.editor"_s, u"Theme"_s}}}});
        const QByteArray before = harness.settingsFile();
        const Result result = harness.run(arguments);
        QCOMPARE(result.status, 1);
        QCOMPARE(result.out, QString());
        QVERIFY2(
            result.err.startsWith(u"quillory "_s + arguments.first() +
                                  u": The excluded keys of com.example.editor in the settings file are not "
                                  u"a list of key names"_s),
            qPrintable(result.err));
        // Also for `exclude` and `include`, which would have a new list to write: what cannot be
        // understood stays as it was found.
        QCOMPARE(harness.settingsFile(), before);
    }

    // Apply keeps the local file; undo puts it back byte for byte and can itself be undone; restore takes
    // a numbered version.
    void historyUndoAndRestoreGoBackAndForth() {
        Harness harness;
        WaitingEditor editor(harness);
        QVERIFY(editor.ok);
        // The two contents are remembered as bytes, and the rest of the test goes back and forth
        // between them. The check that they differ makes sure that the later comparisons can tell
        // them apart.
        const QByteArray light = Harness::fileContents(editor.preferences);
        QCOMPARE(harness.run({u"apply"_s}).status, 0);
        const QByteArray dark = Harness::fileContents(editor.preferences);
        QVERIFY(dark != light);

        Result history = harness.run({u"history"_s, u"com.example.editor"_s});
        QCOMPARE(history.status, 0);
        QVERIFY2(history.out.startsWith(u"com.example.editor: 1 version\nVERSION"_s),
                 qPrintable(history.out));
        // Size 1 and 1.0 are one value: only the theme differs.
        QVERIFY2(history.out.contains(QRegularExpression(
                     u"\\n1 +\\d{4}-\\d\\d-\\d\\d [0-9:]{8} +applied from another computer +"_s +
                     QString::number(light.size()) + u" +1\\n"_s)),
                 qPrintable(history.out));

        // Takes the newest version, which is the light file the `apply` put away. The dark one now
        // in place is stored in its turn, so there are two versions after this.
        Result undo = harness.run({u"undo"_s, u"com.example.editor"_s});
        QCOMPARE(undo.status, 0);
        QCOMPARE(undo.err, QString());
        QCOMPARE(Harness::fileContents(editor.preferences), light);
        // The dark file it replaced is the newest version now, so a second undo brings it back.
        QCOMPARE(harness.run({u"undo"_s, u"com.example.editor"_s}).status, 0);
        QCOMPARE(Harness::fileContents(editor.preferences), dark);

        const QJsonArray versions =
            QJsonDocument::fromJson(harness.run({u"history"_s, u"--json"_s}).out.toUtf8())
                .array()[0]
                .toObject()[u"versions"_s]
                .toArray();
        // Newest first. The apply stored light, the first undo dark and the second undo light
        // again, so version 1 is a light file with the reason undo, and version 3 is the oldest,
        // the one with the reason from the apply.
        QCOMPARE(versions.size(), 3);
        QCOMPARE(versions[0].toObject()[u"reason"_s].toString(), u"undo"_s);
        QCOMPARE(versions[2].toObject()[u"reason"_s].toString(), u"applied from another computer"_s);
        QCOMPARE(harness.run({u"restore"_s, u"com.example.editor"_s, u"--version"_s, u"3"_s}).status, 0);
        QCOMPARE(Harness::fileContents(editor.preferences), light);
        // There is no version 9, which is a failure with status 1 and not a usage error: the
        // command line itself was well formed.
        QCOMPARE(harness.run({u"restore"_s, u"com.example.editor"_s, u"--version"_s, u"9"_s}).status, 1);
    }

    // A restore of a running application quits it (verified), replaces and starts it again, as an apply does.
    void aRestoreQuitsAndRestartsARunningApplication() {
        Harness harness;
        WaitingEditor editor(harness);
        QVERIFY(editor.ok);
        const QByteArray light = Harness::fileContents(editor.preferences);
        QCOMPARE(harness.run({u"apply"_s}).status, 0);
        // Set only after the `apply`, which would otherwise have left the file waiting because the
        // application runs.
        harness.m_system.workspace.setRunning({u"com.example.editor"_s});
        const Result undo = harness.run({u"undo"_s, u"com.example.editor"_s});
        QCOMPARE(undo.status, 0);
        QCOMPARE(Harness::fileContents(editor.preferences), light);
        // Exactly one application quit and the same one started, each once. A second quit or a
        // start without a quit would change one of the lists.
        QCOMPARE(harness.m_system.workspace.terminated(), QStringList{u"com.example.editor"_s});
        QCOMPARE(harness.m_system.workspace.launched(), QStringList{u"com.example.editor"_s});
    }

    // Dry runs and the difference of the waiting files change nothing at all: not a byte of the home, the
    // destination, the settings or the history.
    void dryRunsChangeNothing_data() {
        // Each row gives a command that only shows something and a piece of what it has to show.
        // They cover text and JSON, and changed as well as added keys.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("shows");
        QTest::addRow("pending --diff")
            << QStringList{u"pending"_s, u"--diff"_s}
            << u"com.example.editor.plist (com.example.editor): 1 key would change\n  ~ Theme: \"light\" -> \"dark\"\n"_s;
        QTest::addRow("pending --diff --json")
            << QStringList{u"pending"_s, u"--diff"_s, u"--json"_s} << u"\"key\": \"Theme\""_s;
        QTest::addRow("apply --dry-run")
            << QStringList{u"apply"_s, u"--dry-run"_s} << u"~ Theme: \"light\" -> \"dark\""_s;
        // The direction follows from the setup in the test: the local file is light again and the
        // newest version is dark, so undoing would turn light into dark.
        QTest::addRow("undo --dry-run") << QStringList{u"undo"_s, u"com.example.editor"_s, u"--dry-run"_s}
                                        << u"~ Theme: \"light\" -> \"dark\""_s;
        QTest::addRow("restore --version --dry-run --json")
            << QStringList{u"restore"_s, u"com.example.editor"_s, u"--version"_s,
                           u"1"_s,       u"--dry-run"_s,          u"--json"_s}
            << u"\"after\": \"\\\"dark\\\"\""_s;
        QTest::addRow("restore --from --dry-run")
            << QStringList{u"restore"_s, u"com.example.editor"_s, u"--from"_s, u"laptop"_s, u"--dry-run"_s}
            << u"+ Window/Width = 900"_s;
    }
    void dryRunsChangeNothing() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, shows);
        Harness harness;
        WaitingEditor editor(harness);
        QVERIFY(editor.ok);
        // These two need a history to work on. The apply makes the local file dark and keeps
        // light; the undo puts light back and keeps dark, which thereby becomes version 1, the one
        // both commands refer to.
        if (arguments.first() == u"undo"_s || arguments.first() == u"restore"_s) {
            // One version in the history: the dark file, replaced by a light one again.
            QCOMPARE(harness.run({u"apply"_s}).status, 0);
            QCOMPARE(harness.run({u"undo"_s, u"com.example.editor"_s}).status, 0);
        }
        // Agrees with the local file except for one key inside a nested dictionary. That is why
        // the row for laptop expects a single added line, with the path written as Window/Width.
        harness.m_system.tree.writeXmlPlist(
            u"Cloud/Sync/laptop/Backup/com.example.editor.plist"_s,
            {{u"Theme"_s, u"light"_s},
             {u"Size"_s, PlistValue::fromInteger(1)},
             {u"Window"_s, PlistValue::Dictionary{{u"Width"_s, PlistValue::fromInteger(900)}}}});
        const qsizetype notifications = harness.m_system.notifications.notifications().size();
        // What reading the catalogue asks of the shell, and nothing more: no domain is read again.
        int commands = harness.m_system.shell.calls();
        QCOMPARE(harness.run({u"list"_s}).status, 0);
        // Works out the number of shell calls allowed. If the count was 4 before the `list` and 6
        // after it, reading the catalogue costs 2, and the command under test may bring it to 4 +
        // 2 * 2 = 8 and no further.
        commands += 2 * (harness.m_system.shell.calls() - commands);
        // Taken after the `list` above, so that anything reading the catalogue may write is
        // already included and a difference can only come from the command under test.
        const QByteArray before = treeHash(harness.m_system.tree.root());
        const Result result = harness.run(arguments);
        QCOMPARE(result.status, 0);
        QVERIFY2(result.out.contains(shows), qPrintable(result.out));
        QCOMPARE(treeHash(harness.m_system.tree.root()), before);
        QCOMPARE(harness.m_system.notifications.notifications().size(), notifications);
        QCOMPARE(harness.m_system.shell.calls(), commands);
        QVERIFY(harness.m_system.workspace.terminated().isEmpty());
    }

    // From another computer's synced copy or its backup, the very bytes it holds, in whatever form.
    void aRestoreFromAnotherComputerIsByteIdentical_data() {
        // The two places where a destination keeps another computer's files: the synced copy below
        // Sync, and the full backup in the folder of that computer. Each has an option of its own.
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("file");
        QTest::addRow("synced copy") << u"--from"_s << u"Cloud/Sync/laptop/Backup/com.example.editor.plist"_s;
        QTest::addRow("backup") << u"--backup"_s
                                << u"Cloud/laptop/Library/Preferences/com.example.editor.plist"_s;
    }
    void aRestoreFromAnotherComputerIsByteIdentical() {
        QFETCH(QString, option);
        QFETCH(QString, file);
        Harness harness;
        WaitingEditor editor(harness);
        QVERIFY(editor.ok);
        const QByteArray light = Harness::fileContents(editor.preferences);
        // A binary file, while the local one is XML. Equal bytes afterwards show that the file was
        // copied as it is and not read and written again in the local form.
        const QString source = harness.m_system.tree.writeBinaryPlist(file, {{u"Theme"_s, u"blue"_s}});
        const Result result = harness.run({u"restore"_s, u"com.example.editor"_s, option, u"laptop"_s});
        QCOMPARE(result.status, 0);
        QCOMPARE(Harness::fileContents(editor.preferences), Harness::fileContents(source));
        QVERIFY2(result.out.startsWith(u"Restored Editor from laptop's "_s), qPrintable(result.out));
        // And undone.
        QCOMPARE(harness.run({u"undo"_s, u"com.example.editor"_s}).status, 0);
        QCOMPARE(Harness::fileContents(editor.preferences), light);
    }

    // An applied file keeps this computer's values of the excluded keys, the user's and the defaults, and
    // their absence; the difference shows them as kept, not as changes.
    void anApplyKeepsExcludedKeys() {
        // Uses one excluded key of each kind: a window frame that is excluded by default and
        // present on both sides, and Recent*, excluded by the user and present only in the
        // incoming file. The first has to keep its local value, the second has to stay absent.
        Harness harness;
        WaitingEditor editor(harness);
        QVERIFY(editor.ok);
        const QString frame = u"NSWindow Frame Main"_s;
        harness.m_system.tree.writeXmlPlist(u"home/Library/Preferences/com.example.editor.plist"_s,
                                            {{u"Theme"_s, u"light"_s}, {frame, u"0 0 800 600"_s}});
        QCOMPARE(harness.run({u"exclude"_s, u"com.example.editor"_s, u"Recent*"_s}).status, 0);
        const QString pending = u"Cloud/Sync/studio/Pending/com.example.editor.plist"_s;
        // Replaces the waiting file planted by WaitingEditor with one that differs in three keys,
        // of which a single one may be taken over.
        harness.m_system.tree.writeXmlPlist(pending,
                                            {{u"Theme"_s, u"dark"_s},
                                             {frame, u"0 0 1920 1080"_s},
                                             {u"RecentFiles"_s, PlistValue::Array{u"/laptop/notes"_s}}});
        const Result diff = harness.run({u"pending"_s, u"--diff"_s});
        QCOMPARE(diff.status, 0);
        // The sign at the start of a line gives the kind: ~ for a change and = for a key that is
        // kept. The count in the first line covers real changes only, with the kept keys in
        // brackets after it.
        QCOMPARE(diff.out,
                 u"com.example.editor.plist (com.example.editor): 1 key would change (2 excluded keys "
                 u"keep this computer's values)\n"
                 u"  ~ Theme: \"light\" -> \"dark\"\n"
                 u"  = NSWindow Frame Main: kept \"0 0 800 600\" (excluded)\n"
                 u"  = RecentFiles: kept absent (excluded)\n"_s);
        const QJsonArray json = parseArray(harness.run({u"apply"_s, u"--dry-run"_s, u"--json"_s}).out);
        QCOMPARE(json[0].toObject()[u"changes"_s].toArray().size(), 1);
        QCOMPARE(json[0].toObject()[u"kept"_s].toArray().size(), 2);

        QCOMPARE(harness.run({u"apply"_s}).status, 0);
        const auto applied = PropertyListReader::readFile(editor.preferences);
        QVERIFY(applied.has_value());
        // The whole dictionary is compared, so RecentFiles must not have slipped in and the frame
        // must be the local one.
        QVERIFY(*applied ==
                PlistValue(PlistValue::Dictionary{{u"Theme"_s, u"dark"_s}, {frame, u"0 0 800 600"_s}}));
        QVERIFY(!QFileInfo::exists(harness.m_system.tree.path(pending)));
        // Counts the stored versions by asking `history`, so it can be called again after each
        // step.
        const auto versions = [&] {
            return QJsonDocument::fromJson(
                       harness.run({u"history"_s, u"com.example.editor"_s, u"--json"_s}).out.toUtf8())
                .array()[0]
                .toObject()[u"versions"_s]
                .toArray()
                .size();
        };
        QCOMPARE(versions(), 1);

        // Only excluded keys differ: the file stays as it is, the waiting one is used up, nothing is kept.
        harness.m_system.tree.writeXmlPlist(pending, {{u"Theme"_s, u"dark"_s}, {frame, u"1 1 1 1"_s}});
        QCOMPARE(harness.run({u"pending"_s, u"--diff"_s}).out,
                 u"com.example.editor.plist (com.example.editor): nothing would change (1 excluded key keeps "
                 u"this computer's value)\n  = NSWindow Frame Main: kept \"0 0 800 600\" (excluded)\n"_s);
        const QByteArray before = Harness::fileContents(editor.preferences);
        // Remembered together with the content, since a file rewritten with equal bytes would pass
        // the comparison of content but get a new time.
        const QDateTime modified = QFileInfo(editor.preferences).lastModified();
        const qsizetype notifications = harness.m_system.notifications.notifications().size();
        QCOMPARE(harness.run({u"apply"_s}).status, 0);
        QCOMPARE(Harness::fileContents(editor.preferences), before);
        QCOMPARE(QFileInfo(editor.preferences).lastModified(), modified);
        QVERIFY(!QFileInfo::exists(harness.m_system.tree.path(pending)));
        QCOMPARE(versions(), 1);
        QCOMPARE(harness.m_system.notifications.notifications().size(), notifications);
    }

    // A restore keeps this computer's values of the excluded keys, and its absence of one; when only excluded
    // keys differ, the local file stays as it is and nothing goes into the history.
    void aRestoreKeepsExcludedKeys() {
        Harness harness;
        WaitingEditor editor(harness);
        QVERIFY(editor.ok);
        const QString frame = u"NSWindow Frame Main"_s;
        harness.m_system.tree.writeXmlPlist(u"home/Library/Preferences/com.example.editor.plist"_s,
                                            {{u"Theme"_s, u"light"_s}, {frame, u"0 0 800 600"_s}});
        QCOMPARE(harness.run({u"exclude"_s, u"com.example.editor"_s, u"Recent*"_s}).status, 0);
        const QString copy = u"Cloud/Sync/laptop/Backup/com.example.editor.plist"_s;
        // The same three keys as in the test for `apply`, but in another computer's synced copy
        // and in binary form, so that the form of the written file can be checked as well.
        harness.m_system.tree.writeBinaryPlist(copy,
                                               {{u"Theme"_s, u"dark"_s},
                                                {frame, u"0 0 1920 1080"_s},
                                                {u"RecentFiles"_s, PlistValue::Array{u"/laptop/notes"_s}}});
        const QStringList restore{u"restore"_s, u"com.example.editor"_s, u"--from"_s, u"laptop"_s};

        const Result dryRun = harness.run(restore + QStringList{u"--dry-run"_s});
        QCOMPARE(dryRun.status, 0);
        QCOMPARE(dryRun.out,
                 u"Editor from laptop's synced copy: 1 key would change (2 excluded keys keep this "
                 u"computer's values)\n"
                 u"  ~ Theme: \"light\" -> \"dark\"\n"
                 u"  = NSWindow Frame Main: kept \"0 0 800 600\" (excluded)\n"
                 u"  = RecentFiles: kept absent (excluded)\n"_s);
        const QJsonObject json =
            QJsonDocument::fromJson(
                harness.run(restore + QStringList{u"--dry-run"_s, u"--json"_s}).out.toUtf8())
                .object();
        QCOMPARE(json[u"changes"_s].toArray().size(), 1);
        const QJsonArray kept = json[u"kept"_s].toArray();
        QCOMPARE(kept.size(), 2);
        // For a kept key the JSON has both sides: value is what stays here and incoming what was
        // passed over.
        QCOMPARE(kept[0].toObject()[u"key"_s].toString(), frame);
        QCOMPARE(kept[0].toObject()[u"value"_s].toString(), u"\"0 0 800 600\""_s);
        QCOMPARE(kept[0].toObject()[u"incoming"_s].toString(), u"\"0 0 1920 1080\""_s);
        // A key that stays absent has no value field at all, which tells it apart from one that is
        // kept with an empty value.
        QVERIFY(!kept[1].toObject().contains(u"value"_s));

        const Result restored = harness.run(restore);
        QCOMPARE(restored.status, 0);
        // The counts agree with those of the dry run: one change and two kept keys.
        QCOMPARE(restored.out, u"Restored Editor from laptop's synced copy (1 key changed, 2 excluded keys "
                               u"kept); the file it replaced is in the history.\n"_s);
        const auto after = PropertyListReader::readFile(editor.preferences);
        QVERIFY(after.has_value());
        // The restored file is a mix: the theme from laptop, the frame from here, and no
        // RecentFiles. It therefore cannot be a plain copy of the source, in contrast to the test
        // above without excluded keys.
        QVERIFY(*after ==
                PlistValue(PlistValue::Dictionary{{u"Theme"_s, u"dark"_s}, {frame, u"0 0 800 600"_s}}));
        // Written in the form it came in.
        QVERIFY(Harness::fileContents(editor.preferences).startsWith("bplist00"));
        const QJsonArray versions =
            QJsonDocument::fromJson(
                harness.run({u"history"_s, u"com.example.editor"_s, u"--json"_s}).out.toUtf8())
                .array()[0]
                .toObject()[u"versions"_s]
                .toArray();
        QCOMPARE(versions.size(), 1);

        // Only excluded keys differ now: the file is not touched.
        harness.m_system.tree.writeBinaryPlist(copy, {{u"Theme"_s, u"dark"_s}, {frame, u"1 1 1 1"_s}});
        const QByteArray before = Harness::fileContents(editor.preferences);
        const QDateTime modified = QFileInfo(editor.preferences).lastModified();
        const Result unchanged = harness.run(restore);
        QCOMPARE(unchanged.status, 0);
        // Still a success with status 0, as there was nothing left to do; the sentence says so and
        // does not claim that a file was put into the history.
        QCOMPARE(unchanged.out,
                 u"Restored Editor from laptop's synced copy (0 keys changed, 1 excluded key kept); "
                 u"the local file stays as it is.\n"_s);
        QCOMPARE(Harness::fileContents(editor.preferences), before);
        QCOMPARE(QFileInfo(editor.preferences).lastModified(), modified);
        QCOMPARE(QJsonDocument::fromJson(
                     harness.run({u"history"_s, u"com.example.editor"_s, u"--json"_s}).out.toUtf8())
                     .array()[0]
                     .toObject()[u"versions"_s]
                     .toArray()
                     .size(),
                 1);
        // Undo goes back past the restore, and keeps this computer's frame too.
        QCOMPARE(harness.run({u"undo"_s, u"com.example.editor"_s}).status, 0);
        QVERIFY(*PropertyListReader::readFile(editor.preferences) ==
                PlistValue(PlistValue::Dictionary{{u"Theme"_s, u"light"_s}, {frame, u"0 0 800 600"_s}}));
    }

    // A computer's name goes into a path below the destination: only one plain folder name is taken, and a
    // link there is never followed.
    void aRestoreRefusesWhatIsNoComputersFile_data() {
        // Status 2 goes to what can be refused from the words alone: a name that is no plain
        // folder name, or not exactly one source. Status 1 goes to what shows up only on looking,
        // such as a link, a damaged file or an empty history.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        const QStringList restore{u"restore"_s, u"com.example.editor"_s};
        QTest::addRow("a parent") << restore + QStringList{u"--from"_s, u".."_s} << 2
                                  << u"not one plain folder name"_s;
        QTest::addRow("a path") << restore + QStringList{u"--backup"_s, u"a/b"_s} << 2
                                << u"not one plain folder name"_s;
        QTest::addRow("hidden") << restore + QStringList{u"--from"_s, u".Trash"_s} << 2
                                << u"not one plain folder name"_s;
        QTest::addRow("two sources") << restore +
                                            QStringList{u"--from"_s, u"laptop"_s, u"--version"_s, u"1"_s}
                                     << 2 << u"one of --version, --from and --backup"_s;
        QTest::addRow("no source") << restore << 2 << u"one of --version"_s;
        QTest::addRow("a linked copy")
            << restore + QStringList{u"--from"_s, u"linked"_s} << 1 << u"symbolic link"_s;
        QTest::addRow("not a dictionary")
            << restore + QStringList{u"--from"_s, u"damaged"_s} << 1 << u"not a property-list dictionary"_s;
        QTest::addRow("an unknown application")
            << QStringList{u"undo"_s, u"com.example.none"_s} << 1 << u"com.example.none"_s;
        // WaitingEditor leaves its file waiting and applies nothing, so there is no earlier
        // version yet.
        QTest::addRow("nothing to undo")
            << QStringList{u"undo"_s, u"com.example.editor"_s} << 1 << u"nothing to undo"_s;
    }
    void aRestoreRefusesWhatIsNoComputersFile() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, error);
        Harness harness;
        WaitingEditor editor(harness);
        QVERIFY(editor.ok);
        const QString outside =
            harness.m_system.tree.writeXmlPlist(u"outside.plist"_s, {{u"Theme"_s, u"secret"_s}});
        // The linked and the damaged copy are planted for all rows, even those that do not name
        // them. The linked one points at a readable property list outside the destination, so
        // following it would succeed and put "secret" into the local file.
        harness.m_system.tree.makeDirectory(u"Cloud/Sync/linked/Backup"_s);
        harness.m_system.tree.makeSymlink(u"Cloud/Sync/linked/Backup/com.example.editor.plist"_s, outside);
        harness.m_system.tree.writeFile(u"Cloud/Sync/damaged/Backup/com.example.editor.plist"_s, "<plist>");
        const QByteArray before = Harness::fileContents(editor.preferences);
        const Result result = harness.run(arguments);
        QCOMPARE(result.status, status);
        QCOMPARE(result.err.count(u'\n'), 1);
        QVERIFY2(result.err.contains(error), qPrintable(result.err));
        QCOMPARE(Harness::fileContents(editor.preferences), before);
    }

    // Killed at any step of applying the waiting file, `apply` loses nothing: the next start applies it, and
    // what the killed run left beside the preferences file goes once it is old.
    void aKilledApplyLosesNothing_data() {
        QTest::addColumn<QString>("step");
        // Whether the waiting file differs in an excluded key too, so that what is written is made here.
        QTest::addColumn<bool>("keepsAnExcludedKey");
        // Runs all six steps twice. In the second round the incoming file cannot simply be copied,
        // because a local value has to be kept in it.
        for (const bool keeps : {false, true}) {
            const char* how = keeps ? ", keeping the local frame" : "";
            QTest::addRow("right after its claim%s", how) << u"claimed"_s << keeps;
            QTest::addRow("with its claim locked%s", how) << u"locked"_s << keeps;
            // The first atomic write is the copy of the local file into the history.
            QTest::addRow("with the local content written into the history%s", how) << u"written"_s << keeps;
            QTest::addRow("with the local content kept in the history%s", how) << u"kept"_s << keeps;
            QTest::addRow("with the new content written beside the preferences%s", how)
                << u"written@2"_s << keeps;
            QTest::addRow("with the new content in place%s", how) << u"replaced"_s << keeps;
        }
    }
    // Kills one real `apply` at the given step, looks at what is on disk, makes the leftovers look
    // old and runs `apply` again. Whatever the step, the end has to be the same: the new theme in
    // place, nothing waiting, no leftovers and the old file in the history once.
    void aKilledApplyLosesNothing() {
        QFETCH(QString, step);
        QFETCH(bool, keepsAnExcludedKey);
        WaitingFileComputer computer;
        QVERIFY2(!computer.binary.isEmpty(), "QUILLORY_BINARY names the program under test (CTest sets it)");
        const QString frame = u"NSWindow Frame Main"_s;
        // Rewritten before setUp, so the sync already sees the file with the frame in it.
        if (keepsAnExcludedKey)
            computer.tree.writeXmlPlist(u"Library/Preferences/com.example.editor.plist"_s,
                                        {{u"Theme"_s, u"light"_s}, {frame, u"0 0 800 600"_s}});
        QVERIFY(computer.setUp(computer.tree.makeDirectory(u"Cloud"_s)));
        // setUp has planted a waiting file without a frame; this one brings a foreign frame along,
        // which must not win.
        if (keepsAnExcludedKey)
            computer.tree.writeXmlPlist(QDir(computer.tree.root()).relativeFilePath(computer.pending) +
                                            u"/com.example.editor.plist"_s,
                                        {{u"Theme"_s, u"dark"_s}, {frame, u"0 0 1920 1080"_s}});
        // True straight away in the rows without an excluded key, so the same check can stand
        // after both runs.
        const auto frameIsLocal = [&] {
            const auto read = PropertyListReader::readDictionaryFile(computer.preferences, {frame});
            return !keepsAnExcludedKey ||
                   (read && read->contains(frame) && read->at(frame).string() == u"0 0 800 600"_s);
        };
        const QString preferencesFolder = QFileInfo(computer.preferences).path();

        const ProgramRun killed = runProgram(computer.binary, computer.stoppingAt(step), {u"apply"_s});
        // Shows that the program was ended by a signal. A normal exit would mean that it never
        // came past the named step, and the rest of the test would prove nothing.
        QCOMPARE(killed.exitStatus, QProcess::CrashExit);
        // Nothing shows the claimed file any more.
        QVERIFY(QDir(computer.pending).entryList(QDir::Files).isEmpty());
        // The local file is either wholly old or wholly new. It is new for the last step alone,
        // the one after the replacement.
        QCOMPARE(themeOf(computer.preferences), step == u"replaced"_s ? u"dark"_s : u"light"_s);
        QVERIFY(frameIsLocal());
        QStringList left = everythingIn(preferencesFolder);
        // Only when killed with the new content written, but not yet renamed, is there a second
        // file next to the preferences.
        QCOMPARE(left.size(), step == u"written@2"_s ? 2 : 1);
        // An hour later.
        for (const QString& name : left) {
            QFile file(preferencesFolder + u'/' + name);
            // Setting a time needs the file to be open. The times go back two hours because
            // leftovers are cleared away only when old: a fresh one could belong to a run still at
            // work.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-2 * 3600),
                                     QFileDevice::FileModificationTime));
        }

        const ProgramRun next = computer.apply();
        QCOMPARE(next.exitStatus, QProcess::NormalExit);
        QCOMPARE(next.exitCode, 0);
        QCOMPARE(next.err, QString());
        QCOMPARE(themeOf(computer.preferences), u"dark"_s);
        QVERIFY(frameIsLocal());
        // This listing includes hidden files, unlike the one after the kill, so a claim left over
        // from the killed run would be noticed.
        QCOMPARE(everythingIn(computer.pending), QStringList());
        QCOMPARE(everythingIn(preferencesFolder), QStringList{u"com.example.editor.plist"_s});
        // The light file it replaced is in the history once, whichever run kept it.
        const QString history = computer.tree.path(u"data/Quillory/History/com.example.editor"_s);
        const QStringList versions = QDir(history).entryList(QDir::Files);
        QCOMPARE(versions.size(), 1);
        // A version in the history is a property list around the original bytes, which are stored
        // as data under Content. It takes a second read to get at the theme inside.
        const auto kept =
            PropertyListReader::readDictionaryFile(history + u'/' + versions.first(), {u"Content"_s});
        QVERIFY(kept && kept->contains(u"Content"_s));
        const auto light = PropertyListReader::readDictionary(kept->at(u"Content"_s).data(), {u"Theme"_s});
        QVERIFY(light);
        QCOMPARE(light->at(u"Theme"_s).string(), u"light"_s);
    }

    // A pass of several files puts each step's durable writes in place together for all of them. Killed
    // between any two of its steps, or in the middle of one, it loses nothing and hides nothing: the files
    // whose new content was in place keep it, the others keep theirs, and the next start applies every one,
    // each light file in the history once.
    void aKilledPassOfSeveralFilesLosesNothing_data() {
        // The rows name a step together with the number of times it has been reached, which places
        // the kill in the middle of a pass: `kept@2` of three files has two history copies in
        // place and one still to come.
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("step");
        // How many of the files (in listing order) have their new content in place when it stops.
        QTest::addColumn<int>("inPlace");
        // Whether it stops after the history copies' flush, the pass's first.
        QTest::addColumn<bool>("flushedOnce");
        // Three are flushed one by one, nine on this file system in one flush of it whole.
        for (const int files : {3, 9}) {
            // Just over half, so that there are files on both sides of the cut: 2 of 3, and 5 of
            // 9.
            const int some = files / 2 + 1;
            const auto at = [](const char* step, int count) {
                return QString::fromLatin1(step) + u'@' + QString::number(count);
            };
            const auto row = [&](const char* name, const QString& step, int inPlace) {
                // The claims and the writing of the history copies come before the pass's first
                // flush; the other steps come after it. For nine files `written@5` is still before
                // it, while `written@14` is not.
                const bool flushedOnce = !step.startsWith(u"claimed"_s) && step != at("written", some);
                QTest::addRow("%d files, %s", files, name) << files << step << inPlace << flushedOnce;
            };
            row("after some of the claims", at("claimed", some), 0);
            row("with some local contents written into the history", at("written", some), 0);
            row("with the history copies flushed, none renamed", u"flushed"_s, 0);
            row("with some history copies in place", at("kept", some), 0);
            // Counts through the writes of the pass. With three files, writes 1 to 3 are history
            // copies, 4 to 6 new contents and 7 to 9 merge bases; so 3 + 2 = 5 stops at the second
            // new content.
            row("with some new contents written beside the preferences", at("written", files + some), 0);
            row("with the new contents flushed, none renamed", u"flushed@2"_s, 0);
            row("with some new contents in place", at("replaced", some), some);
            row("with all new contents in place", at("replaced", files), files);
            // Past two full rounds of writes, for instance 2 * 3 + 2 = 8 with three files, which
            // is the second base. All the new contents are in place by then.
            row("with some new bases written", at("written", 2 * files + some), files);
            row("with the new bases flushed, none renamed", u"flushed@3"_s, files);
        }
    }
    // Does for many files what aKilledApplyLosesNothing does for one. The files are expected to be
    // handled in listing order, which lets the test say exactly which of them are new after the
    // kill.
    void aKilledPassOfSeveralFilesLosesNothing() {
        QFETCH(int, files);
        QFETCH(QString, step);
        QFETCH(int, inPlace);
        QFETCH(bool, flushedOnce);
        WaitingFileComputer computer;
        QVERIFY2(!computer.binary.isEmpty(), "QUILLORY_BINARY names the program under test (CTest sets it)");
        // Names no other test runs an application under: a running one would wait for idle time.
        QStringList identifiers{u"com.example.editor"_s};
        // The number is padded to two digits, which keeps the names in numerical order when
        // sorted: grouped02 before grouped10. They also sort after editor, so the index in this
        // list is the position in the pass.
        for (int index = 1; index < files; ++index)
            identifiers.append(u"com.example.grouped%1"_s.arg(index, 2, 10, QChar(u'0')));
        QStringList preferences{computer.preferences};
        for (const QString& identifier : identifiers.mid(1)) {
            BundleFixture::writeBundle(computer.tree,
                                       u"Applications/"_s + identifier.section(u'.', -1) + u".app"_s,
                                       BundleFixture::infoPlist(identifier, identifier.section(u'.', -1)));
            preferences.append(computer.tree.writeXmlPlist(
                u"Library/Preferences/"_s + identifier + u".plist"_s, {{u"Theme"_s, u"light"_s}}));
        }
        // Syncs only the editor and creates the Pending folder. The other applications get their
        // waiting files without being synced themselves, which is enough for `apply`.
        QVERIFY(computer.setUp(computer.tree.makeDirectory(u"Cloud"_s)));
        for (const QString& identifier : identifiers.mid(1))
            computer.tree.writeXmlPlist(QDir(computer.tree.root()).relativeFilePath(computer.pending) + u'/' +
                                            identifier + u".plist"_s,
                                        {{u"Theme"_s, u"dark"_s}});
        const QString preferencesFolder = QFileInfo(computer.preferences).path();

        QProcessEnvironment stopping = computer.stoppingAt(step);
        // Turns on debug output for this run, as the line about the shared flush is looked for in
        // it further down.
        stopping.insert(u"QT_LOGGING_RULES"_s, u"quillory.debug=true"_s);
        const ProgramRun killed = runProgram(computer.binary, stopping, {u"apply"_s});
        QCOMPARE(killed.exitStatus, QProcess::CrashExit);
        for (qsizetype index = 0; index < preferences.size(); ++index)
            QCOMPARE(themeOf(preferences[index]), index < inPlace ? u"dark"_s : u"light"_s);
        // Nine on a local disk file system that reports writeback errors take its one flush, not nine.
        if (files >= 8 && flushedOnce) {
            // Where the file system or kernel does not allow the shared flush the test still
            // passes, but says in its output that this part was not checked.
            if (flushesWholeFileSystem(computer.tree.root()))
                QVERIFY2(killed.out.contains(u" durable files flushed with their file system"_s),
                         qPrintable(killed.out));
            else
                qInfo("Not checked that the files share one flush: this file system (overlay, tmpfs, a "
                      "network one) or kernel (before 5.8) has each file flushed on its own");
        }
        // Whatever it left beside the preferences, an hour later.
        for (const QString& name : everythingIn(preferencesFolder)) {
            // Everything in the folder is made two hours old, the preferences files included. The
            // clean-up has to tell its own leftovers from them by more than age, as the exact list
            // of names below demands.
            QFile file(preferencesFolder + u'/' + name);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-2 * 3600),
                                     QFileDevice::FileModificationTime));
        }

        const ProgramRun next = computer.apply();
        QCOMPARE(next.exitStatus, QProcess::NormalExit);
        QCOMPARE(next.exitCode, 0);
        QCOMPARE(next.err, QString());
        QVERIFY2(everythingIn(computer.pending).isEmpty(), qPrintable(next.out));
        QStringList names;
        for (qsizetype index = 0; index < preferences.size(); ++index) {
            QCOMPARE(themeOf(preferences[index]), u"dark"_s);
            names.append(QFileInfo(preferences[index]).fileName());
        }
        // Only the preferences files may remain. Both lists are in order of name, so they can be
        // compared directly.
        QCOMPARE(everythingIn(preferencesFolder), names);
        for (const QString& identifier : identifiers) {
            const QString history = computer.tree.path(u"data/Quillory/History/"_s + identifier);
            const QStringList versions = QDir(history).entryList(QDir::Files);
            // One version per application, although two runs worked on it. A version kept by the
            // killed run must not be stored a second time by the next.
            QCOMPARE(versions.size(), 1);
            const auto kept =
                PropertyListReader::readDictionaryFile(history + u'/' + versions.first(), {u"Content"_s});
            QVERIFY(kept && kept->contains(u"Content"_s));
            const auto light =
                PropertyListReader::readDictionary(kept->at(u"Content"_s).data(), {u"Theme"_s});
            QVERIFY(light);
            QCOMPARE(light->at(u"Theme"_s).string(), u"light"_s);
        }
    }

    // The same for a merge: Editor's Font changed here and its Theme there since the base. Killed at any
    // step, the next `apply` ends with both changes, and the local file from before the merge is in the
    // history once.
    void aKilledMergeLosesNothing_data() {
        QTest::addColumn<QString>("step");
        QTest::addRow("right after its claim") << u"claimed"_s;
        QTest::addRow("with the local content written into the history") << u"written"_s;
        QTest::addRow("with the local content kept in the history") << u"kept"_s;
        QTest::addRow("with the merge written beside the preferences") << u"written@2"_s;
        QTest::addRow("with the merge in place") << u"replaced"_s;
        QTest::addRow("with the new base written beside the old one") << u"written@3"_s;
    }
    // Sets up a three-way merge: the base has the theme light, this computer added a font, and the
    // waiting file changed the theme to dark. The merged result has to hold both changes.
    void aKilledMergeLosesNothing() {
        QFETCH(QString, step);
        WaitingFileComputer computer;
        QVERIFY2(!computer.binary.isEmpty(), "QUILLORY_BINARY names the program under test (CTest sets it)");
        QVERIFY(computer.setUp(computer.tree.makeDirectory(u"Cloud"_s)));
        // The same folder the program uses, as its environment sets the data home to the tree's
        // data folder. This way the test can plant the base and read it again afterwards.
        const MergeBase bases(MergeBase::rootIn(computer.tree.path(u"data"_s)));
        // Declares the light theme to be the state both sides started from. Compared with it, Font
        // is a change made here and the dark theme a change made elsewhere, so the two do not
        // conflict.
        QVERIFY(bases.rememberReceived(
            u"com.example.editor"_s,
            PropertyListWriter::write({{u"Theme"_s, u"light"_s}}, PropertyListFormat::xml)));
        const PlistValue::Dictionary mine{{u"Theme"_s, u"light"_s}, {u"Font"_s, u"Mono"_s}};
        const PlistValue::Dictionary both{{u"Theme"_s, u"dark"_s}, {u"Font"_s, u"Mono"_s}};
        // Written after the sync in setUp, like an edit made by the application later on.
        computer.tree.writeXmlPlist(QDir(computer.tree.root()).relativeFilePath(computer.preferences), mine);
        const QByteArray before = Harness::fileContents(computer.preferences);
        const QString preferencesFolder = QFileInfo(computer.preferences).path();

        const ProgramRun killed = runProgram(computer.binary, computer.stoppingAt(step), {u"apply"_s});
        QCOMPARE(killed.exitStatus, QProcess::CrashExit);
        QVERIFY(QDir(computer.pending).entryList(QDir::Files).isEmpty());
        const auto now = PropertyListReader::readFile(computer.preferences);
        QVERIFY(now && now->isDictionary());
        // The merge is in place from the replacement onward, and the base is written after that.
        // Before it the local file still has to be the user's own, with the font and the light
        // theme.
        const bool inPlace = step == u"replaced"_s || step == u"written@3"_s;
        QVERIFY(now->dictionary() == (inPlace ? both : mine));
        // An hour later.
        for (const QString& folder : {preferencesFolder, bases.root()}) {
            for (const QString& name : everythingIn(folder)) {
                QFile file(folder + u'/' + name);
                QVERIFY(file.open(QIODevice::ReadWrite));
                QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-2 * 3600),
                                         QFileDevice::FileModificationTime));
            }
        }

        const ProgramRun next = computer.apply();
        QCOMPARE(next.exitStatus, QProcess::NormalExit);
        QCOMPARE(next.exitCode, 0);
        QCOMPARE(next.err, QString());
        QVERIFY(PropertyListReader::readFile(computer.preferences).value().dictionary() == both);
        QCOMPARE(everythingIn(computer.pending), QStringList());
        QCOMPARE(everythingIn(preferencesFolder), QStringList{u"com.example.editor.plist"_s});
        const QString history = computer.tree.path(u"data/Quillory/History/com.example.editor"_s);
        const QStringList versions = QDir(history).entryList(QDir::Files);
        QCOMPARE(versions.size(), 1);
        const auto kept = PropertyListReader::readDictionaryFile(history + u'/' + versions.first(),
                                                                 {u"Content"_s, u"Reason"_s});
        QVERIFY(kept && kept->contains(u"Content"_s));
        // The file from before the merge is in the history byte for byte, so the user can get back
        // what was there even though nothing of it was lost in the merge.
        QCOMPARE(kept->at(u"Content"_s).data(), before);
        QCOMPARE(kept->at(u"Reason"_s).string(), u"merged with another computer"_s);
        // The incoming file is the base once an apply got through, whichever did.
        if (step != u"written@3"_s)
            QCOMPARE(PropertyListReader::read(bases.contents(u"com.example.editor"_s).received.value())
                         .value()
                         .dictionary(),
                     (PlistValue::Dictionary{{u"Theme"_s, u"dark"_s}}));
    }

    // A dry run shows what the merge would write, and what it would keep and replace of the changes made
    // here; it changes nothing, the base included.
    void aDryRunShowsTheMerge() {
        // Uses the scene of the merge test without killing anything, and compares the local file,
        // the base and the waiting file before and after both commands.
        WaitingFileComputer computer;
        QVERIFY2(!computer.binary.isEmpty(), "QUILLORY_BINARY names the program under test (CTest sets it)");
        QVERIFY(computer.setUp(computer.tree.makeDirectory(u"Cloud"_s)));
        const MergeBase bases(MergeBase::rootIn(computer.tree.path(u"data"_s)));
        QVERIFY(bases.rememberReceived(
            u"com.example.editor"_s,
            PropertyListWriter::write({{u"Theme"_s, u"light"_s}}, PropertyListFormat::xml)));
        computer.tree.writeXmlPlist(QDir(computer.tree.root()).relativeFilePath(computer.preferences),
                                    {{u"Theme"_s, u"light"_s}, {u"Font"_s, u"Mono"_s}});
        const QByteArray before = Harness::fileContents(computer.preferences);
        const QByteArray base = Harness::fileContents(bases.pathOf(u"com.example.editor"_s));

        const ProgramRun text =
            runProgram(computer.binary, computer.environment, {u"apply"_s, u"--dry-run"_s});
        QCOMPARE(text.exitCode, 0);
        // The second line is there because a merge takes place: Font was changed here and stays,
        // and no local change had to give way. The count covers what would change in the local
        // file, which is the theme.
        QCOMPARE(text.out, u"com.example.editor.plist (com.example.editor): 1 key would change\n"
                           u"  merged with the changes made here: kept Font; replaced nothing\n"
                           u"  ~ Theme: \"light\" -> \"dark\"\n"_s);
        const ProgramRun json =
            runProgram(computer.binary, computer.environment, {u"pending"_s, u"--diff"_s, u"--json"_s});
        QCOMPARE(json.exitCode, 0);
        const QJsonArray files = QJsonDocument::fromJson(json.out.toUtf8()).array();
        QCOMPARE(files.size(), 1);
        // The JSON carries the same in a merge object, with the kept keys as a list.
        QCOMPARE(files.first()[u"merge"_s][u"kept"_s].toArray(), QJsonArray{u"Font"_s});
        QCOMPARE(files.first()[u"changes"_s].toArray().size(), 1);
        QCOMPARE(Harness::fileContents(computer.preferences), before);
        QCOMPARE(Harness::fileContents(bases.pathOf(u"com.example.editor"_s)), base);
        // Listed with hidden files, so the dry run cannot have claimed the waiting file and left
        // it under another name.
        QCOMPARE(everythingIn(computer.pending), QStringList{u"com.example.editor.plist"_s});
    }

    // Killed with the new copy written beside the backup, `backup` leaves the old backup whole; the next
    // backup replaces it and removes what the killed one left, once that is old.
    void aKilledBackupLeavesTheOldOne() {
        // The first backup stores the light theme, the killed one tries to store blue. The theme
        // found in the backup thus tells which of the two got through.
        WaitingFileComputer computer;
        QVERIFY2(!computer.binary.isEmpty(), "QUILLORY_BINARY names the program under test (CTest sets it)");
        const QString destination = computer.tree.makeDirectory(u"Cloud"_s);
        QVERIFY(computer.setUp(destination));
        // The computer's folder name depends on the host. It is read from the folder that the sync
        // in setUp created, and the backup is expected under the same name.
        const QString name =
            QDir(destination + u"/Sync"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).first();
        const QString backups = destination + u'/' + name + u"/Library/Preferences"_s;
        QCOMPARE(runProgram(computer.binary, computer.environment, {u"backup"_s}).exitCode, 0);
        computer.tree.writeXmlPlist(QDir(computer.tree.root()).relativeFilePath(computer.preferences),
                                    {{u"Theme"_s, u"blue"_s}});

        const ProgramRun killed =
            runProgram(computer.binary, computer.stoppingAt(u"written"_s), {u"backup"_s});
        QCOMPARE(killed.exitStatus, QProcess::CrashExit);
        QCOMPARE(themeOf(backups + u"/com.example.editor.plist"_s), u"light"_s);
        const QStringList left = everythingIn(backups);
        // The old backup and the new copy written beside it, which never came to be renamed.
        QCOMPARE(left.size(), 2);
        for (const QString& file : left) {
            QFile old(backups + u'/' + file);
            QVERIFY(old.open(QIODevice::ReadWrite));
            QVERIFY(old.setFileTime(QDateTime::currentDateTime().addSecs(-2 * 3600),
                                    QFileDevice::FileModificationTime));
        }

        QCOMPARE(runProgram(computer.binary, computer.environment, {u"backup"_s}).exitCode, 0);
        QCOMPARE(themeOf(backups + u"/com.example.editor.plist"_s), u"blue"_s);
        QCOMPARE(everythingIn(backups), QStringList{u"com.example.editor.plist"_s});
    }

    // A backup of several applications writes and flushes every new copy before it renames any over its old
    // backup. Killed between any two of its steps, or in the middle of one, each backup is the old or the new
    // one, whole; the next backup makes every one new and removes what the killed one left, once that is old.
    void aKilledBackupOfSeveralLeavesEachOldOrNew_data() {
        // Fewer steps than in an `apply`: write all copies, flush them, rename them one by one. So
        // only the rows that stop during or after the renames expect new copies.
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("inPlace"); // how many new copies are in place when it stops
        // Three are flushed one by one, nine on this file system in one flush of it whole.
        for (const int files : {3, 9}) {
            const int some = files / 2 + 1;
            const auto at = [](const char* step, int count) {
                return QString::fromLatin1(step) + u'@' + QString::number(count);
            };
            const auto row = [&](const char* name, const QString& step, int inPlace) {
                QTest::addRow("%d files, %s", files, name) << files << step << inPlace;
            };
            row("with some new copies written", at("written", some), 0);
            row("with the new copies flushed, none renamed", u"flushed"_s, 0);
            // The number says after how many renames the program stops, which is also the number
            // of new backups to be found: 2 of 3, or 5 of 9.
            row("with some new copies in place", at("backedUp", some), some);
            row("with all new copies in place", at("backedUp", files), files);
        }
    }
    void aKilledBackupOfSeveralLeavesEachOldOrNew() {
        QFETCH(int, files);
        QFETCH(QString, step);
        QFETCH(int, inPlace);
        WaitingFileComputer computer;
        QVERIFY2(!computer.binary.isEmpty(), "QUILLORY_BINARY names the program under test (CTest sets it)");
        QStringList preferences{computer.preferences};
        for (int index = 1; index < files; ++index) {
            const QString name = u"backedup%1"_s.arg(index, 2, 10, QChar(u'0'));
            const QString identifier = u"com.example."_s + name;
            BundleFixture::writeBundle(computer.tree, u"Applications/"_s + name + u".app"_s,
                                       BundleFixture::infoPlist(identifier, name));
            preferences.append(computer.tree.writeXmlPlist(
                u"Library/Preferences/"_s + identifier + u".plist"_s, {{u"Theme"_s, u"light"_s}}));
        }
        const QString destination = computer.tree.makeDirectory(u"Cloud"_s);
        QVERIFY(computer.setUp(destination));
        const QString name =
            QDir(destination + u"/Sync"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).first();
        const QString backups = destination + u'/' + name + u"/Library/Preferences"_s;
        // An undisturbed backup first, so that there is an old copy of each file that could be
        // damaged.
        QCOMPARE(runProgram(computer.binary, computer.environment, {u"backup"_s}).exitCode, 0);
        QStringList names;
        for (const QString& path : preferences) {
            computer.tree.writeXmlPlist(QDir(computer.tree.root()).relativeFilePath(path),
                                        {{u"Theme"_s, u"blue"_s}});
            names.append(QFileInfo(path).fileName());
        }
        // Sorted for the last comparison, which sets this list against a folder listing in order
        // of name.
        names.sort();

        const ProgramRun killed = runProgram(computer.binary, computer.stoppingAt(step), {u"backup"_s});
        QCOMPARE(killed.exitStatus, QProcess::CrashExit);
        // Only the number of renewed backups is compared, not which ones they are, so the test
        // does not depend on the order in which the program takes them.
        int renewed = 0;
        for (const QString& file : names) {
            const QString theme = themeOf(backups + u'/' + file);
            // An unreadable or half-written file would give one of the markers of themeOf and fail
            // here, with its name in the message.
            QVERIFY2(theme == u"light"_s || theme == u"blue"_s, qPrintable(file + u": "_s + theme));
            renewed += theme == u"blue"_s ? 1 : 0;
        }
        QCOMPARE(renewed, inPlace);
        // Nothing but our own hidden leftovers beside the backups; an hour later, the next backup takes them.
        for (const QString& file : everythingIn(backups)) {
            // Asks the program's own rule for what counts as a temporary name. The clean-up of a
            // later backup is expected to take these files and leave the others.
            QVERIFY2(names.contains(file) || ConfinedFolder::isTemporaryName(file), qPrintable(file));
            QFile left(backups + u'/' + file);
            QVERIFY(left.open(QIODevice::ReadWrite));
            QVERIFY(left.setFileTime(QDateTime::currentDateTime().addSecs(-2 * 3600),
                                     QFileDevice::FileModificationTime));
        }

        const ProgramRun next = runProgram(computer.binary, computer.environment, {u"backup"_s});
        QCOMPARE(next.exitCode, 0);
        QCOMPARE(next.err, QString());
        for (const QString& file : names)
            QCOMPARE(themeOf(backups + u'/' + file), u"blue"_s);
        QCOMPARE(everythingIn(backups), names);
    }
    // The application writes its preferences while `apply` is applying a file over them, after the apply
    // read them and before it replaced them: that change is not lost to a merge made from the older
    // content. The file waits, and the next run merges it with the new local content.
    void aLocalChangeWhileApplyingIsKept_data() {
        // Two moments at which the local file has been read but not replaced yet: after the flush
        // of the history copy, and after the flush of the new content.
        QTest::addColumn<QString>("step");
        QTest::addRow("with the local content kept in the history") << u"flushed"_s;
        QTest::addRow("with the new content flushed beside the preferences") << u"flushed@2"_s;
    }
    void aLocalChangeWhileApplyingIsKept() {
        QFETCH(QString, step);
        WaitingFileComputer computer;
        QVERIFY2(!computer.binary.isEmpty(), "QUILLORY_BINARY names the program under test (CTest sets it)");
        QVERIFY(computer.setUp(computer.tree.makeDirectory(u"Cloud"_s)));
        const MergeBase bases(MergeBase::rootIn(computer.tree.path(u"data"_s)));
        QVERIFY(bases.rememberReceived(
            u"com.example.editor"_s,
            PropertyListWriter::write({{u"Theme"_s, u"light"_s}}, PropertyListFormat::xml)));
        const QString preferencesFolder = QFileInfo(computer.preferences).path();

        // Started by hand and not through runProgram, because the test has to act while the
        // process is halted in the middle of its work.
        QProcess first;
        first.setProcessEnvironment(computer.stoppingAt(step + u":stop"_s));
        first.start(computer.binary, {u"apply"_s});
        QVERIFY(first.waitForStarted());
        // Waits until the program has really stopped itself. Writing the preferences earlier could
        // come before the program read them, and then there would be no conflict to notice.
        QTRY_VERIFY_WITH_TIMEOUT(isStopped(first.processId()), 60000);
        const PlistValue::Dictionary mine{{u"Theme"_s, u"light"_s}, {u"Font"_s, u"Mono"_s}};
        // Plays the application saving its settings. The program goes on after this with content
        // it read before the font was added.
        computer.tree.writeXmlPlist(QDir(computer.tree.root()).relativeFilePath(computer.preferences), mine);
        ::kill(pid_t(first.processId()), SIGCONT);
        QVERIFY(first.waitForFinished(60000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        const QString out = QString::fromUtf8(first.readAllStandardOutput());
        // Giving up in favour of the local change is no failure: the exit status is 0, err is
        // empty, and the reason is given on out.
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(first.readAllStandardError(), QByteArray());
        QVERIFY(PropertyListReader::readFile(computer.preferences).value().dictionary() == mine);
        QVERIFY2(out.contains(u"its preferences changed here while it was applied"_s), qPrintable(out));
        // The file waits under its own name again, and no half-finished content is left next to
        // the preferences.
        QCOMPARE(everythingIn(computer.pending), QStringList{u"com.example.editor.plist"_s});
        QCOMPARE(everythingIn(preferencesFolder), QStringList{u"com.example.editor.plist"_s});

        const ProgramRun next = computer.apply();
        QCOMPARE(next.exitCode, 0);
        QCOMPARE(next.err, QString());
        // Both changes survive. The base is still the light file, as the first run did not get to
        // use the waiting one, so the merge sees the font as changed here and the theme as changed
        // there.
        QVERIFY(PropertyListReader::readFile(computer.preferences).value().dictionary() ==
                (PlistValue::Dictionary{{u"Theme"_s, u"dark"_s}, {u"Font"_s, u"Mono"_s}}));
        QCOMPARE(everythingIn(computer.pending), QStringList());
    }

    // Two runs at once: the one that finds the file taken is not failing, and the file is applied once either
    // way. A run stopped before it locked its claim finds it taken when it goes on; one stopped holding it
    // keeps it from the other run, which leaves it alone, until it goes on or dies.
    void twoRunsAtOnce_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("killed");
        QTest::addRow("stopped before it locked its claim, then continued") << u"claimed"_s << false;
        QTest::addRow("stopped holding its claim, then continued") << u"locked"_s << false;
        QTest::addRow("stopped holding its claim, then killed") << u"locked"_s << true;
    }
    // Halts a first run at a step of its claim and lets a second run past it. What the second one
    // does depends on whether the claim is locked at that moment.
    void twoRunsAtOnce() {
        QFETCH(QString, step);
        QFETCH(bool, killed);
        WaitingFileComputer computer;
        QVERIFY2(!computer.binary.isEmpty(), "QUILLORY_BINARY names the program under test (CTest sets it)");
        QVERIFY(computer.setUp(computer.tree.makeDirectory(u"Cloud"_s)));

        QProcess first;
        first.setProcessEnvironment(computer.stoppingAt(step + u":stop"_s));
        first.start(computer.binary, {u"apply"_s});
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(isStopped(first.processId()), 60000);

        // Succeeds without a word on err in all rows, whether it applied the file itself or left
        // it to the other run.
        const ProgramRun second = computer.apply();
        QCOMPARE(second.exitCode, 0);
        QCOMPARE(second.err, QString());
        // A claim nobody holds is the claim of a run that died, as far as anyone can tell: the second run
        // applies it. A held one it leaves to its run.
        QCOMPARE(themeOf(computer.preferences), step == u"claimed"_s ? u"dark"_s : u"light"_s);

        ::kill(pid_t(first.processId()), killed ? SIGKILL : SIGCONT);
        QVERIFY(first.waitForFinished(60000));
        if (killed) {
            QCOMPARE(first.exitStatus(), QProcess::CrashExit);
            // The lock went with the killed process, so its claim is free now and a further run
            // can take the file over. Without this one the file would still be unapplied in that
            // row.
            const ProgramRun third = computer.apply();
            QCOMPARE(third.exitCode, 0);
            QCOMPARE(third.err, QString());
        } else {
            QCOMPARE(first.exitStatus(), QProcess::NormalExit);
            QCOMPARE(first.exitCode(), 0);
            QCOMPARE(first.readAllStandardError(), QByteArray());
        }
        QCOMPARE(themeOf(computer.preferences), u"dark"_s);
        // Includes hidden entries, so no claim of either run is left.
        QCOMPARE(everythingIn(computer.pending), QStringList());
    }

    // Where the destination lacks RENAME_NOREPLACE and hard links (FAT through FUSE), the file is applied all
    // the same.
    void applyOnAFileSystemWithoutExclusiveRenames() {
        WaitingFileComputer computer;
        QVERIFY2(!computer.binary.isEmpty(), "QUILLORY_BINARY names the program under test (CTest sets it)");
        const QString destination = computer.tree.makeDirectory(u"Cloud"_s);
        // An 8 MiB FAT image mounted over the destination; where it cannot be mounted the test is
        // skipped. It has to be there before setUp, which writes the folders and the waiting file
        // into it.
        const MountFixture disk = MountFixture::fat(destination, 8 << 20);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.refusal()));
        QVERIFY(computer.setUp(destination));
        const ProgramRun applied = computer.apply();
        QCOMPARE(applied.err, QString());
        QCOMPARE(applied.exitCode, 0);
        QCOMPARE(themeOf(computer.preferences), u"dark"_s);
        QCOMPARE(everythingIn(computer.pending), QStringList());
    }

    // The agent routes what its controllers report: a loaded catalogue reaches the sync engine, which pushes
    // what changed; turning idle applies what waits, quitting and restarting a running application.
    void agent() {
        // Plays twenty seconds of an agent's life on the fake clock. The editor shows the way out,
        // a local change pushed to another computer; the viewer shows the way in, a waiting file
        // applied once the user is away.
        Harness harness;
        TemporaryTree& tree = harness.m_system.tree;
        const QString destination = tree.makeDirectory(u"Cloud"_s);
        QCOMPARE(harness.run({u"config"_s, u"set"_s, u"quilloryUrl"_s, destination}).status, 0);
        for (const QString& name : {u"Editor"_s, u"Viewer"_s}) {
            const QString identifier = u"com.example."_s + name.toLower();
            BundleFixture::writeBundle(tree, u"home/Applications/"_s + name + u".app"_s,
                                       BundleFixture::infoPlist(identifier, name));
            tree.writeXmlPlist(u"home/Library/Preferences/"_s + identifier + u".plist"_s,
                               {{u"Size"_s, u"1"_s}});
            QCOMPARE(harness.run({u"sync"_s, identifier}).status, 0);
        }
        // Laptop syncs the editor but not the viewer, so the editor's change has a receiver. Its
        // copy has the old size, which makes the new one a difference worth sending.
        tree.writeXmlPlist(u"Cloud/Sync/laptop/Backup/com.example.editor.plist"_s, {{u"Size"_s, u"1"_s}});
        tree.writeXmlPlist(u"Cloud/Sync/studio/Pending/com.example.viewer.plist"_s, {{u"Size"_s, u"9"_s}});
        harness.m_system.workspace.setRunning({u"com.example.editor"_s, u"com.example.viewer"_s});

        using namespace std::chrono_literals;
        int step = 0;
        // Called with the fake time as it advances. The variable step makes sure that each event
        // happens once, and the second waits for the first. The loop ends when the script returns
        // true, at twenty seconds.
        harness.m_eventLoop.m_script = [&](std::chrono::milliseconds now) {
            if (step == 0 && now >= 500ms) {
                // The editor comes to the front and its preferences change while it is there. In
                // the next step the viewer takes the front, so the editor is left with its change
                // made.
                harness.m_system.workspace.bringToFront(u"com.example.editor"_s);
                tree.writeXmlPlist(u"home/Library/Preferences/com.example.editor.plist"_s,
                                   {{u"Size"_s, u"2"_s}});
                ++step;
            } else if (step == 1 && now >= 1000ms) {
                harness.m_system.workspace.bringToFront(u"com.example.viewer"_s);
                harness.m_system.idle.m_idleTime = 30.0; // the user walks away
                ++step;
            }
            return now >= 20s;
        };
        StandardOutputCapture log;
        const Result result = harness.run({u"agent"_s});
        QCOMPARE(result.status, 0);
        QVERIFY2(log.lines().contains(u"\"🍫 Added Editor to laptop (pending).\""_s),
                 qPrintable(log.lines().join(u'\n')));
        // The editor's new value arrived in laptop's Pending folder, where laptop would find it.
        // Laptop's own synced copy is not what is looked at here.
        QCOMPARE(PropertyListReader::readDictionaryFile(
                     destination + u"/Sync/laptop/Pending/com.example.editor.plist"_s, {u"Size"_s})
                     ->at(u"Size"_s),
                 PlistValue(u"2"_s));
        // Idle at the first tick: the running viewer was quit, updated and started again.
        QCOMPARE(harness.m_system.workspace.terminated(), QStringList{u"com.example.viewer"_s});
        QCOMPARE(harness.m_system.workspace.launched(), QStringList{u"com.example.viewer"_s});
        QCOMPARE(PropertyListReader::readDictionaryFile(
                     tree.path(u"home/Library/Preferences/com.example.viewer.plist"_s), {u"Size"_s})
                     ->at(u"Size"_s),
                 PlistValue(u"9"_s));
        QStringList bodies;
        for (const UserNotification& notification : harness.m_system.notifications.notifications())
            bodies.append(notification.body);
        // The order counts: first the notice that the viewer is quit, then the one that it was
        // updated and started again.
        QCOMPARE(bodies, (QStringList{u"Quit Viewer"_s, u"Viewer was updated and restarted"_s}));
        QCOMPARE(harness.m_system.dockTile.current(), QString());
        const auto record = PropertyListReader::readDictionaryFile(
            destination + u"/studio/Info/Computer.plist"_s, {u"state"_s});
        QVERIFY(record);
        // Written when the agent ended, so that other computers do not take this one for active.
        QCOMPARE(record->at(u"state"_s), PlistValue(u"Turned off"_s));
    }

    void computers() {
        Harness harness;
        TemporaryTree& tree = harness.m_system.tree;
        const QString destination = tree.makeDirectory(u"Cloud"_s);
        // Plants the record another computer's agent would publish, in the folder of that
        // computer.
        const auto record = [&](const QString& folder, const QString& name, const QString& state) {
            tree.writeXmlPlist(
                u"Cloud/"_s + folder + u"/Info/Computer.plist"_s,
                {{u"name"_s, name}, {u"localizedName"_s, name + u" Mac"_s}, {u"state"_s, state}});
        };
        record(u"studio"_s, u"studio"_s, u"active"_s);
        record(u"laptop"_s, u"laptop"_s, u"Turned off"_s);
        record(u"attic"_s, u"attic"_s, u"idle"_s);
        // The capital letter makes this a state the program does not know. The whole record is
        // then left out of the list, as the expected array below shows.
        record(u"bad"_s, u"bad"_s, u"Idle"_s);
        QCOMPARE(harness.run({u"config"_s, u"set"_s, u"quilloryUrl"_s, destination}).status, 0);

        const Result json = harness.run({u"computers"_s, u"--json"_s});
        QCOMPARE(json.status, 0);
        const QJsonObject document = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(document.keys(), (QStringList{u"others"_s, u"this"_s}));
        QCOMPARE(document[u"this"_s].toObject(),
                 (QJsonObject{{u"name"_s, u"studio"_s}, {u"localizedName"_s, u"Studio Mac"_s}}));
        // Sorted by name, attic before laptop, although they were written the other way round.
        // This computer's own record is not among the others.
        QCOMPARE(document[u"others"_s].toArray(),
                 (QJsonArray{QJsonObject{{u"name"_s, u"attic"_s},
                                         {u"localizedName"_s, u"attic Mac"_s},
                                         {u"state"_s, u"idle"_s}},
                             QJsonObject{{u"name"_s, u"laptop"_s},
                                         {u"localizedName"_s, u"laptop Mac"_s},
                                         {u"state"_s, u"Turned off"_s}}}));
        const Result table = harness.run({u"computers"_s});
        QCOMPARE(table.status, 0);
        // The table shows the state with a capital O, while the record and the JSON keep "Turned
        // off".
        QVERIFY(table.out.contains(u"Turned Off"_s));
        // Four lines: the header, this computer and the two others.
        QCOMPARE(table.out.count(u'\n'), 4);
    }

    // Names from outside (an Info.plist, another computer's record, a file in Pending) reach the terminal
    // escaped and never add a line; --json gives them back exactly. Short enough, escaped, to stay whole in
    // a table.
    void hostileNamesAreEscaped_data() {
        // The second column counts the lines of output. A name holding a line break would add one
        // if it got through unescaped, and the count would be off. For `sync` there is no --json,
        // so its path is empty.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("jsonPath"); // where --json holds the name; empty: no --json
        QTest::addRow("list") << QStringList{u"list"_s} << 3 << u"0/bundleName"_s;
        QTest::addRow("computers") << QStringList{u"computers"_s} << 3 << u"others/0/localizedName"_s;
        QTest::addRow("pending") << QStringList{u"pending"_s} << 3 << u"0/fileName"_s;
        QTest::addRow("sync") << QStringList{u"sync"_s, u"com.example.evil"_s} << 1 << QString();
    }
    void hostileNamesAreEscaped() {
        QFETCH(QStringList, arguments);
        QFETCH(int, lines);
        QFETCH(QString, jsonPath);
        // Holds an escape sequence, a bell, a line break, two control characters from the upper
        // range, marks that turn the direction of text, and characters of no width. Printed raw,
        // they could move the cursor, change colours or make a name look like another.
        const QString hostile = u"E\x1b]0\x07\nX\u0085\u009b2J\u202e\u2067\u200f\u061c\ufeff\u200b"_s;
        const QString shown =
            u"E\\x1b]0\\x07\\nX\\u0085\\u009b2J\\u202e\\u2067\\u200f\\u061c\\ufeff\\u200b"_s;
        const QString unsafe = u"\x1b\x07\u0085\u009b\u202e\u2067\u200f\u061c\ufeff\u200b"_s;
        // Returns a description of the first forbidden character, or a null string. Line breaks
        // are let through, as the output needs them; that the name added none is checked by the
        // number of lines.
        const auto noRawUnsafeCharacter = [&](const QString& output) {
            for (const QChar character : output) {
                const char16_t unit = character.unicode();
                if ((unit < 0x20 && unit != u'\n') || unit == 0x7f || unsafe.contains(character))
                    return u"raw U+%1 in output"_s.arg(int(unit), 4, 16, QChar(u'0'));
            }
            return QString();
        };
        Harness harness;
        TemporaryTree& tree = harness.m_system.tree;
        const QString destination = tree.makeDirectory(u"Cloud"_s);
        QCOMPARE(harness.run({u"config"_s, u"set"_s, u"quilloryUrl"_s, destination}).status, 0);
        // Binary property lists hold any string; XML cannot carry most control characters.
        tree.writeBinaryPlist(u"home/Applications/Evil.app/Contents/Info.plist"_s,
                              BundleFixture::infoPlist(u"com.example.evil"_s, hostile, u"1"_s));
        tree.writeBinaryPlist(u"home/Library/Preferences/com.example.evil.plist"_s,
                              BundleFixture::preferences());
        tree.writeBinaryPlist(
            u"Cloud/laptop/Info/Computer.plist"_s,
            {{u"name"_s, u"laptop"_s}, {u"localizedName"_s, hostile}, {u"state"_s, u"idle"_s}});
        // The file's name itself carries the string. File names on Linux may hold any character
        // but a slash and a null, so a line break can reach the program this way too.
        tree.writeXmlPlist(u"Cloud/Sync/studio/Pending/"_s + hostile + u".plist"_s, {{u"x"_s, u"y"_s}});

        const Result table = harness.run(arguments);
        QCOMPARE(table.status, 0);
        QCOMPARE(table.out.count(u'\n'), lines);
        QVERIFY2(table.out.contains(shown), qPrintable(table.out));
        QCOMPARE(noRawUnsafeCharacter(table.out), QString());
        if (jsonPath.isEmpty())
            return;
        const Result json = harness.run(arguments + QStringList{u"--json"_s});
        QCOMPARE(json.status, 0);
        // Even the JSON has none of these characters raw, as it may be printed on a terminal too.
        // They are written as JSON escapes, and the parser below turns them back into the exact
        // name.
        QCOMPARE(noRawUnsafeCharacter(json.out), QString());
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(json.out.toUtf8(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QJsonValue value = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
        // Follows the path step by step: for 0/bundleName it takes element 0 of the array and then
        // that field of the object. A wrong step gives an undefined value, whose string is empty.
        for (const QString& step : jsonPath.split(u'/'))
            value = value.isArray() ? value.toArray().at(step.toInt()) : value.toObject().value(step);
        QCOMPARE(value.toString(), jsonPath.endsWith(u"fileName"_s) ? hostile + u".plist"_s : hostile);
    }

    // A long name from outside is cut in the table, with an ellipsis, instead of padding every row to its
    // length; --json still holds all of it.
    void longNamesAreCutInTables_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("jsonPath");
        QTest::addRow("list") << QStringList{u"list"_s} << u"0/bundleName"_s;
        QTest::addRow("computers") << QStringList{u"computers"_s} << u"others/0/localizedName"_s;
    }
    void longNamesAreCutInTables() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, jsonPath);
        Harness harness;
        TemporaryTree& tree = harness.m_system.tree;
        const QString destination = tree.makeDirectory(u"Cloud"_s);
        QCOMPARE(harness.run({u"config"_s, u"set"_s, u"quilloryUrl"_s, destination}).status, 0);
        // Far beyond any real name. If the table padded its rows to the longest cell, each line
        // would have more than ten thousand characters.
        const QString bundleName = QString(10240, u'n');
        const QString computerName = QString(200, u'c');
        tree.writeXmlPlist(u"home/Applications/Long.app/Contents/Info.plist"_s,
                           BundleFixture::infoPlist(u"com.example.long"_s, bundleName, u"1"_s));
        tree.writeXmlPlist(u"home/Library/Preferences/com.example.long.plist"_s,
                           BundleFixture::preferences());
        tree.writeXmlPlist(
            u"Cloud/laptop/Info/Computer.plist"_s,
            {{u"name"_s, u"laptop"_s}, {u"localizedName"_s, computerName}, {u"state"_s, u"idle"_s}});

        const Result table = harness.run(arguments);
        QCOMPARE(table.status, 0);
        const QStringList lines = table.out.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(lines.size() >= 2);
        // A cell holds 64 characters at most: the first 63 of the name and the ellipsis. The two
        // blanks after it in the next check are the gap to the following column.
        const QString cut = (arguments.first() == u"list"_s ? bundleName : computerName).left(63) + u'\u2026';
        QVERIFY2(table.out.contains(cut + u"  "_s), qPrintable(table.out));
        for (const QString& line : lines)
            QVERIFY2(line.size() < 200, qPrintable(line.left(300)));

        const Result json = harness.run(arguments + QStringList{u"--json"_s});
        QCOMPARE(json.status, 0);
        QJsonValue value = QJsonDocument::fromJson(json.out.toUtf8()).isArray()
                               ? QJsonValue(QJsonDocument::fromJson(json.out.toUtf8()).array())
                               : QJsonValue(QJsonDocument::fromJson(json.out.toUtf8()).object());
        for (const QString& step : jsonPath.split(u'/'))
            value = value.isArray() ? value.toArray().at(step.toInt()) : value.toObject().value(step);
        QCOMPARE(value.toString(), arguments.first() == u"list"_s ? bundleName : computerName);
    }

    // Only the agent keeps this computer's record: a one-off command that takes longer than a tick of the
    // state timer, while the user is away, leaves a "Turned off" record as it found it, byte for byte.
    void oneOffCommandsLeaveTheRecordAlone_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("before"); // run first, not watched
        QTest::addRow("apply") << QStringList{u"apply"_s} << QStringList();
        QTest::addRow("backup") << QStringList{u"backup"_s} << QStringList();
        QTest::addRow("sync") << QStringList{u"sync"_s, u"com.example.editor"_s} << QStringList();
        QTest::addRow("unsync") << QStringList{u"unsync"_s, u"com.example.editor"_s}
                                << QStringList{u"sync"_s, u"com.example.editor"_s};
        QTest::addRow("pending") << QStringList{u"pending"_s} << QStringList();
        QTest::addRow("computers") << QStringList{u"computers"_s} << QStringList();
        QTest::addRow("list") << QStringList{u"list"_s} << QStringList();
        QTest::addRow("config") << QStringList{u"config"_s} << QStringList();
    }
    // The record is written by hand and compared as bytes, so even a rewrite with the same content
    // in another layout would be noticed.
    void oneOffCommandsLeaveTheRecordAlone() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, before);
        Harness harness;
        TemporaryTree& tree = harness.m_system.tree;
        const QString destination = tree.makeDirectory(u"Cloud"_s);
        QCOMPARE(harness.run({u"config"_s, u"set"_s, u"quilloryUrl"_s, destination}).status, 0);
        BundleFixture::writeBundle(tree, u"home/Applications/Editor.app"_s,
                                   BundleFixture::infoPlist(u"com.example.editor"_s, u"Editor"_s));
        tree.writeXmlPlist(u"home/Library/Preferences/com.example.editor.plist"_s,
                           {{u"Theme"_s, u"light"_s}});
        tree.writeXmlPlist(u"Cloud/Sync/studio/Pending/com.example.editor.plist"_s,
                           {{u"Theme"_s, u"dark"_s}});
        const QString record = tree.writeXmlPlist(
            u"Cloud/studio/Info/Computer.plist"_s,
            {{u"name"_s, u"studio"_s}, {u"localizedName"_s, u"Studio Mac"_s}, {u"state"_s, u"Turned off"_s}});
        const auto bytes = [&] {
            QFile file(record);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray turnedOff = bytes();
        // Makes sure that the record was there and read. Without this, two empty results would
        // compare equal at the end.
        QVERIFY(turnedOff.contains("Turned off"));
        // Prepares what the command needs, as `unsync` fails for an application that is not
        // synced. It runs before the counters are read, so it does not take part in the
        // comparison.
        if (!before.isEmpty())
            QCOMPARE(harness.run(before).status, 0);

        harness.m_system.idle.m_idleTime = 30.0; // the user walked away: a tick would say idle
        // Makes each wait of a command last at least thirty seconds on the fake clock, which gives
        // a state timer, if one were running, time to fire.
        harness.m_eventLoop.m_minimumWait = std::chrono::seconds(30);
        const int timers = harness.m_system.dispatch.timersScheduled();
        const std::chrono::milliseconds start = harness.m_system.dispatch.now();
        const Result result = harness.run(arguments);
        QVERIFY2(result.status == 0, qPrintable(result.err));
        if (arguments.first() == u"apply"_s) {
            // Proves that time really passed: more than three ticks of the timer. Otherwise an
            // untouched record would only show that the command was quick.
            QVERIFY(harness.m_system.dispatch.now() - start > 3 * MachineController::timerInterval);
            QVERIFY(!QFileInfo::exists(destination + u"/Sync/studio/Pending/com.example.editor.plist"_s));
        }
        // The command scheduled no timer at all, so the record is left alone by design and not by
        // luck in the timing.
        QCOMPARE(harness.m_system.dispatch.timersScheduled(), timers);
        QCOMPARE(bytes(), turnedOff);
    }

    // The real agent sleeps in its event loop until a signal arrives; SIGTERM and Ctrl-C both end it cleanly,
    // with this computer marked as turned off.
    void agentStopsOnSignal_data() {
        QTest::addColumn<int>("signal");
        QTest::addRow("SIGTERM") << int(SIGTERM);
        QTest::addRow("SIGINT") << int(SIGINT);
    }
    // The signal is sent only after the agent has announced itself. Sent earlier, it could arrive
    // before the handler is in place and simply kill the process, which the check for a normal
    // exit would report.
    void agentStopsOnSignal() {
        QFETCH(int, signal);
        const QString binary = qEnvironmentVariable("QUILLORY_BINARY");
        QVERIFY2(!binary.isEmpty(), "QUILLORY_BINARY names the program under test (CTest sets it)");
        TemporaryTree tree;
        const QString destination = tree.makeDirectory(u"Cloud"_s);
        // Neither the desktop's display nor its session bus.
        const QProcessEnvironment environment = agentEnvironment(tree, QString());
        QVERIFY(configure(binary, environment, destination));

        QProcess agent;
        agent.setProcessEnvironment(environment);
        agent.start(binary, {u"agent"_s});
        QVERIFY(agent.waitForStarted());
        QByteArray err = readUntilRunning(agent);
        QVERIFY2(err.contains("running as"), err.constData());
        ::kill(pid_t(agent.processId()), signal);
        QVERIFY(agent.waitForFinished(30000));
        err += agent.readAllStandardError();
        QCOMPARE(agent.exitStatus(), QProcess::NormalExit);
        QVERIFY2(agent.exitCode() == 0, err.constData());
        QVERIFY2(err.contains("stopped; this computer is turned off"), err.constData());
        const QStringList folders = QDir(destination).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Just one computer has a folder in the destination, whatever this host is called, so the
        // record below is the agent's own.
        QCOMPARE(folders.size(), 1);
        const auto record = PropertyListReader::readDictionaryFile(
            destination + u'/' + folders.first() + u"/Info/Computer.plist"_s, {u"state"_s});
        QVERIFY(record);
        QCOMPARE(record->at(u"state"_s), PlistValue(u"Turned off"_s));
    }

    // Bash's own completion of the installed script, against the real program on a generated home: the
    // script is sourced, the words are split as readline splits them (a colon is a word of its own), the
    // completion function runs, and what it put in COMPREPLY is what Tab would offer. With the helpers of the
    // bash-completion package a word with a colon completes as one; without them the rest still works.
    void completionThroughBash_data() {
        QTest::addColumn<bool>("helpers");
        QTest::addColumn<QString>("line"); // what is typed before the cursor, after the program
        QTest::addColumn<QStringList>("offered");
        // The identifier of the second bundle contains shell syntax. It has to be offered with
        // backslashes, so that Bash would take it as plain text after Tab.
        const QStringList everything{u"com.example.editor"_s, u"com.example.\\$\\(touch\\ PWNED\\)"_s,
                                     u"gnustep:Abacus"_s};
        // Each of these rows exists twice, with and without the helpers. The rows with the cursor
        // at or after a colon come later and only with helpers.
        for (const bool helpers : {true, false}) {
            const char* with = helpers ? "with helpers" : "plain";
            QTest::addRow("%s: subcommands", with) << helpers << u"li"_s << QStringList{u"list"_s};
            QTest::addRow("%s: every application", with) << helpers << u"sync "_s << everything;
            QTest::addRow("%s: by prefix", with) << helpers << u"backup gnustep:Abacus com.example.e"_s
                                                 << QStringList{u"com.example.editor"_s};
            // Only the synced ones can be unsynced.
            QTest::addRow("%s: unsync", with)
                << helpers << u"unsync "_s << QStringList{u"com.example.editor"_s};
            // `sync` takes a single identifier, so after the first there is nothing more to offer.
            QTest::addRow("%s: sync takes one", with)
                << helpers << u"sync com.example.editor "_s << QStringList{};
            QTest::addRow("%s: options", with)
                << helpers << u"pending -"_s << QStringList{u"--json"_s, u"--diff"_s, u"--help"_s};
            QTest::addRow("%s: exclude", with) << helpers << u"exclude "_s << everything;
            QTest::addRow("%s: exclude options", with)
                << helpers << u"exclude com.example.editor -"_s << QStringList{u"--json"_s, u"--help"_s};
            QTest::addRow("%s: include, no keys offered", with)
                << helpers << u"include com.example.editor "_s << QStringList{};
            QTest::addRow("%s: config values", with)
                << helpers << u"config set listSort S"_s << QStringList{u"Synced"_s};
        }
        // Readline replaces only what follows the colon, so that is what is offered.
        QTest::addRow("after the colon") << true << u"sync gnustep:A"_s << QStringList{u"Abacus"_s};
        QTest::addRow("right after the colon") << true << u"sync gnustep:"_s << QStringList{u"Abacus"_s};
        QTest::addRow("before the colon") << true << u"sync gnu"_s << QStringList{u"gnustep:Abacus"_s};
    }
    void completionThroughBash() {
        QFETCH(bool, helpers);
        QFETCH(QString, line);
        QFETCH(QStringList, offered);
        const QString library = u"/usr/share/bash-completion/bash_completion"_s;
        if (helpers && !QFileInfo::exists(library))
            QSKIP("the bash-completion package is not installed");
        const QString binary = qEnvironmentVariable("QUILLORY_BINARY");
        QVERIFY2(!binary.isEmpty(), "QUILLORY_BINARY names the program under test (CTest sets it)");

        TemporaryTree tree;
        BundleFixture::writeBundle(tree, u"Applications/Editor.app"_s,
                                   BundleFixture::infoPlist(u"com.example.editor"_s, u"Editor"_s));
        tree.writeXmlPlist(u"Library/Preferences/com.example.editor.plist"_s, BundleFixture::preferences());
        // An identifier is text from an installed bundle: offered quoted, never run.
        BundleFixture::writeBundle(tree, u"Applications/Trap.app"_s,
                                   BundleFixture::infoPlist(u"com.example.$(touch PWNED)"_s, u"Trap"_s));
        tree.writeXmlPlist(u"Library/Preferences/com.example.$(touch PWNED).plist"_s,
                           BundleFixture::preferences());
        tree.writeFile(u"GNUstep/Applications/Abacus.app/Resources/Info-gnustep.plist"_s,
                       "{ NSExecutable = \"Abacus\"; }");
        tree.writeXmlPlist(u"GNUstep/Defaults/Abacus.plist"_s, BundleFixture::preferences());
        const QString destination = tree.makeDirectory(u"Destination"_s);
        const QString host = MachineController::machineName(QSysInfo::machineHostName());
        // Planted under the name the real program derives from the host name. It marks the editor
        // as synced, which is why it is the one application offered for `unsync`.
        tree.writeFile(u"Destination/Sync/"_s + host + u"/Backup/com.example.editor.plist"_s, "copy");

        QProcessEnvironment environment = agentEnvironment(tree, QString());
        // Sends the program to GNUstep folders inside the tree, so that Abacus is found and
        // nothing installed on this machine is.
        environment.insert(
            u"GNUSTEP_CONFIG_FILE"_s,
            tree.writeFile(u"GNUstep.conf"_s,
                           "GNUSTEP_USER_CONFIG_FILE=\nGNUSTEP_USER_DEFAULTS_DIR=" +
                               QFile::encodeName(tree.path(u"GNUstep/Defaults"_s)) + "\nGNUSTEP_LOCAL_APPS=" +
                               QFile::encodeName(tree.path(u"GNUstep/Applications"_s)) + "\n"));
        QVERIFY(configure(binary, environment, destination));

        // Readline's words: blanks separate them, and every colon is one of its own.
        QStringList words{binary};
        QString current;
        for (const QChar character : line) {
            if (character == u' ' || character == u':') {
                if (!current.isEmpty())
                    words.append(std::exchange(current, QString()));
                if (character == u':')
                    words.append(u":"_s);
            } else {
                current += character;
            }
        }
        // The word under the cursor, which may be empty: after `sync ` with its blank, an empty
        // word says that a new one is about to begin.
        words.append(current);
        // After `gnustep:` the split would leave an empty word behind the colon, but Bash counts
        // the cursor as standing on the colon itself, so the empty one is dropped.
        if (line.endsWith(u':'))
            words.removeLast(); // the cursor stands on the colon's word

        // The arguments are the helper library or nothing, the completion script, the typed line
        // and then the words. Status 3 means that a file could not be sourced and 4 that the
        // script registered no completion, so a failed exit code tells where it went wrong.
        // COMP_WORDBREAKS includes the colon, which is what makes it a word.
        const QString script = u"COMP_WORDBREAKS=$' \\t\\n\"\\'><=;|&(:'\n"_s
                               u"if [ -n \"$1\" ]; then source \"$1\" || exit 3; fi\n"_s
                               u"source \"$2\" || exit 3\n"_s
                               u"complete -p quillory >/dev/null || exit 4\n"_s
                               u"COMP_LINE=$3; COMP_POINT=${#COMP_LINE}; shift 3\n"_s
                               u"COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1))\n"_s
                               u"_quillory\n"_s
                               u"printf '%s\\n' \"${COMPREPLY[@]}\"\n"_s;
        QProcess bash;
        bash.setProcessEnvironment(environment);
        // If the trap identifier were run by the shell, its command would create PWNED in the
        // current folder. The last check looks for it exactly here.
        bash.setWorkingDirectory(tree.root());
        bash.start(u"bash"_s, QStringList{u"-c"_s, script, u"bash"_s, helpers ? library : QString(),
                                          qEnvironmentVariable("QUILLORY_SOURCE_DIR") +
                                              u"/data/quillory.bash-completion"_s,
                                          binary + u' ' + line} +
                                  words);
        QVERIFY(bash.waitForFinished(60000));
        const QString err = QString::fromUtf8(bash.readAllStandardError());
        QVERIFY2(bash.exitCode() == 0, qPrintable(err));
        QStringList replies =
            QString::fromUtf8(bash.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        // Sorted on both sides, as the order in which completions are offered is not under test.
        replies.sort();
        offered.sort();
        QCOMPARE(replies, offered);
        QVERIFY(!QFileInfo::exists(tree.path(u"PWNED"_s)));
    }

    // The real program, as a user runs it: its own HOME and configuration folder.
    // Standard output holds the JSON document alone, whatever is logged meanwhile (here: a computer's name
    // cut); the log lines go to standard error.
    void jsonIsNotMixedWithLogLines() {
        TemporaryTree tree;
        const QString destination = tree.makeDirectory(u"Cloud"_s);
        // The name is long enough to be cut, and the program logs that it did so. That gives the
        // test a log line at a known moment.
        tree.writeXmlPlist(
            u"Cloud/laptop/Info/Computer.plist"_s,
            {{u"name"_s, u"laptop"_s}, {u"localizedName"_s, QString(300, u'c')}, {u"state"_s, u"idle"_s}});
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, tree.root());
        environment.insert(u"XDG_CONFIG_HOME"_s, tree.path(u"config"_s));
        const QString binary = qEnvironmentVariable("QUILLORY_BINARY");
        QVERIFY2(!binary.isEmpty(), "QUILLORY_BINARY names the program under test (CTest sets it)");
        // A shorter relative of runProgram that fills a Result. It uses the environment built
        // above, which keeps the display and bus of the surroundings, as `computers` is no engine.
        const auto run = [&](const QStringList& arguments) {
            QProcess process;
            process.setProcessEnvironment(environment);
            process.start(binary, arguments);
            process.waitForFinished(60000);
            return Result{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                          QString::fromUtf8(process.readAllStandardError())};
        };
        QCOMPARE(run({u"config"_s, u"set"_s, u"quilloryUrl"_s, destination}).status, 0);

        // Without --json the log line does come first on standard output. This is the counterpart
        // that shows the line exists, so its absence from the JSON below means something.
        const Result table = run({u"computers"_s});
        QCOMPARE(table.status, 0);
        QVERIFY2(table.out.startsWith(u"\"Cut the computer name"_s), qPrintable(table.out)); // as before

        const Result json = run({u"computers"_s, u"--json"_s});
        QCOMPARE(json.status, 0);
        QJsonParseError error;
        // The parser accepts one document and nothing around it, so a log line before or after the
        // JSON would give an error here.
        const QJsonDocument document = QJsonDocument::fromJson(json.out.toUtf8(), &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(json.out.left(300)));
        QCOMPARE(document[u"others"_s][0][u"name"_s].toString(), u"laptop"_s);
        QVERIFY2(json.err.startsWith(u"\"Cut the computer name"_s), qPrintable(json.err));
    }

    // The real agent, its destination set from another process while it runs (quillory config set): it moves
    // there as the program does, turned off in the old destination and published in the new one; SIGTERM then
    // turns it off in the new one and leaves the old one turned off.
    void theAgentFollowsADestinationSetWhileItRuns() {
        const QString binary = qEnvironmentVariable("QUILLORY_BINARY");
        QVERIFY2(!binary.isEmpty(), "QUILLORY_BINARY names the program under test (CTest sets it)");
        TemporaryTree tree;
        const QString first = tree.makeDirectory(u"First"_s);
        const QString second = tree.makeDirectory(u"Second"_s);
        const QProcessEnvironment environment = agentEnvironment(tree, QString());
        QVERIFY(configure(binary, environment, first));
        const QString host = MachineController::machineName(QSysInfo::machineHostName());
        const auto state = [&host](const QString& destination) {
            const auto record = PropertyListReader::readDictionaryFile(
                destination + u'/' + host + u"/Info/Computer.plist"_s, {u"state"_s});
            return record ? PlistValue::stringEntry(*record, u"state"_s).value_or(u"<none>"_s) : u"<none>"_s;
        };

        QProcess agent;
        agent.setProcessEnvironment(environment);
        agent.start(binary, {u"agent"_s});
        QByteArray err = readUntilRunning(agent);
        QVERIFY2(err.contains("running as"), err.constData());
        // No waiting here: the record has to be published by the time the agent says that it runs.
        QCOMPARE(state(first), u"active"_s);
        QCOMPARE(state(second), u"<none>"_s);

        QVERIFY(configure(binary, environment, second));
        // The agent learns of the change from the settings file, which another process has just
        // written, so the test polls for up to thirty seconds.
        QTRY_COMPARE_WITH_TIMEOUT(state(second), u"active"_s, 30000);
        // Checked without polling: by the time the new destination shows the computer as active,
        // the old one already has to show it as turned off. At no moment does the test expect both
        // to be active.
        QCOMPARE(state(first), u"Turned off"_s);

        ::kill(pid_t(agent.processId()), SIGTERM);
        QVERIFY(agent.waitForFinished(30000));
        err += agent.readAllStandardError();
        QVERIFY2(agent.exitCode() == 0, err.constData());
        QCOMPARE(state(second), u"Turned off"_s);
        QCOMPARE(state(first), u"Turned off"_s);
        QVERIFY2(err.contains((u"with the Sync folder "_s + second + u"/Sync\n"_s).toUtf8()),
                 err.constData());
    }

    // Where the protection check's command does not exist (as here), an application needs access when its
    // preferences file exists and this user may not open it; a file that opens but is damaged is not an
    // access problem. The real program, run as an unprivileged user on files of another owner.
    void aFileThisUserMayNotOpenNeedsAccess() {
        // Root may open any file, so the program has to run as somebody else, and switching to
        // another user takes root. Under an ordinary account the test is skipped.
        if (::geteuid() != 0)
            QSKIP("running the program as another user, on files it does not own, takes root");
        const QString setpriv = QStandardPaths::findExecutable(u"setpriv"_s);
        if (setpriv.isEmpty())
            QSKIP("setpriv (util-linux) is not installed");
        const QString binary = qEnvironmentVariable("QUILLORY_BINARY");
        QVERIFY2(!binary.isEmpty(), "QUILLORY_BINARY names the program under test (CTest sets it)");
        TemporaryTree tree;
        // Lets other users list and enter the root of the tree. Without this the unprivileged
        // program could not reach any of the files, and all three would look locked.
        QVERIFY(QFile::setPermissions(tree.root(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                       QFile::ReadOther | QFile::ExeOther));
        // Three cases side by side: a valid file that will be closed to others, a readable one
        // with nonsense in it, and a readable valid one. Only the first may be reported as needing
        // access.
        const QList<std::pair<QString, QByteArray>> applications{
            {u"locked"_s, PropertyListWriter::write(BundleFixture::preferences(), PropertyListFormat::xml)},
            {u"damaged"_s, "not a property list"},
            {u"plain"_s, PropertyListWriter::write(BundleFixture::preferences(), PropertyListFormat::xml)}};
        for (const auto& [name, contents] : applications) {
            const QString identifier = u"com.example."_s + name;
            BundleFixture::writeBundle(tree, u"Applications/"_s + name + u".app"_s,
                                       BundleFixture::infoPlist(identifier, name));
            const QString file =
                tree.writeFile(u"Library/Preferences/"_s + identifier + u".plist"_s, contents);
            // Root's, readable by nobody else; the others readable by all.
            QVERIFY(QFile::setPermissions(file, name == u"locked"_s ? QFile::ReadOwner | QFile::WriteOwner
                                                                    : QFile::ReadOwner | QFile::WriteOwner |
                                                                          QFile::ReadOther));
        }
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, tree.root());
        environment.insert(u"XDG_CONFIG_HOME"_s, tree.path(u"config"_s));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(tree.root());
        // Starts the program under a user and group that own none of these files, and without the
        // supplementary groups that root may have and that could open them after all.
        process.start(setpriv, {u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s, u"--"_s, binary,
                                u"list"_s, u"--json"_s});
        QVERIFY(process.waitForFinished(60000));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        // A map by identifier, so the comparison does not depend on the order of the listing, and
        // an application that is missing or extra shows up as a difference.
        QMap<QString, bool> needsAccess;
        for (const QJsonValue& value : parseArray(QString::fromUtf8(process.readAllStandardOutput())))
            needsAccess.insert(value.toObject()[u"bundleIdentifier"_s].toString(),
                               value.toObject()[u"needsFullDiskAccess"_s].toBool());
        QCOMPARE(needsAccess, (QMap<QString, bool>{{u"com.example.locked"_s, true},
                                                   {u"com.example.damaged"_s, false},
                                                   {u"com.example.plain"_s, false}}));
    }

    // A stress test with the real program: one good application among forty made of random bytes,
    // plus a link that leads back into its own folder. It has to end normally and list exactly the
    // readable ones.
    void binaryAgainstAGeneratedHome() {
        TemporaryTree tree;
        BundleFixture::writeBundle(tree, u"Applications/Utilities/Tool.app"_s,
                                   BundleFixture::infoPlist(u"com.example.tool"_s, u"Tool"_s, u"3"_s));
        tree.writeXmlPlist(u"Library/Preferences/com.example.tool.plist"_s, BundleFixture::preferences());
        // Garbage everywhere else must crash nothing.
        QRandomGenerator random(42);
        for (int i = 0; i < 40; ++i) {
            // Between 1 and 2999 random bytes; the upper bound is not included. The loop below
            // fills them all, so leaving them uninitialised at first does no harm.
            QByteArray bytes(int(random.bounded(1, 3000)), Qt::Uninitialized);
            for (char& byte : bytes)
                byte = char(random.bounded(256));
            if (i % 3 == 0)
                bytes.prepend(i % 2 ? "bplist00"
                                    : "<?xml version=\"1.0\"?><plist><dict><key>CFBundleIdentifier</key>");
            const QString identifier = u"com.garbage.g"_s + QString::number(i);
            // Every fourth bundle, i = 0, 4, ... 36, gets a valid Info.plist and thus can be
            // listed. The other thirty have garbage there, part of it behind a plausible
            // beginning, so that the parsers are entered and not just the check of the format.
            tree.writeFile(u"Applications/G"_s + QString::number(i) + u".app/Contents/Info.plist"_s,
                           i % 4 == 0 ? PropertyListWriter::write(BundleFixture::infoPlist(identifier),
                                                                  PropertyListFormat::xml)
                                      : bytes);
            tree.writeFile(u"Library/Preferences/"_s + identifier + u".plist"_s, bytes);
        }
        // Leads from Applications to itself. A search that followed it without remembering where
        // it had been would not end, or would list the bundles again and again.
        tree.makeSymlink(u"Applications/Loop"_s, tree.path(u"Applications"_s));

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, tree.root());
        environment.insert(u"XDG_CONFIG_HOME"_s, tree.path(u"config"_s));
        // GNUstep's defaults live below the passwd entry's home, whatever $HOME says: this one has none.
        environment.insert(
            u"GNUSTEP_CONFIG_FILE"_s,
            tree.writeFile(u"GNUstep.conf"_s, "GNUSTEP_USER_CONFIG_FILE=\nGNUSTEP_USER_DEFAULTS_DIR=" +
                                                  QFile::encodeName(tree.path(u"GNUstep"_s)) + "\n"));
        process.setProcessEnvironment(environment);
        const QString binary = qEnvironmentVariable("QUILLORY_BINARY");
        QVERIFY2(!binary.isEmpty(), "QUILLORY_BINARY names the program under test (CTest sets it)");
        process.start(binary, {u"list"_s, u"--json"_s});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        const QJsonArray array = parseArray(QString::fromUtf8(process.readAllStandardOutput()));
        QStringList identifiers;
        for (const QJsonValue& value : array)
            identifiers.append(value.toObject()[u"bundleIdentifier"_s].toString());
        // The valid bundle, and the ten valid Info.plists whose preferences file is garbage (never read for
        // the library kind), each once despite the loop back into the folder.
        QVERIFY2(identifiers.contains(u"com.example.tool"_s), qPrintable(identifiers.join(u' ')));
        QCOMPARE(identifiers.size(), 11);
        // A set holds each identifier once, so an equal size shows that there are no duplicates
        // among the eleven.
        QCOMPARE(QSet<QString>(identifiers.begin(), identifiers.end()).size(), 11);
    }
};

// Provides a main function with a QCoreApplication and no graphical parts, so the tests run
// without a display. The application object is what gives the QTRY checks and the D-Bus replies an
// event loop. The include below is needed because the class with Q_OBJECT is defined in a source
// file and not in a header.
QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_CommandLine.moc"
