/*
 * Drives the operations that apply a pending preferences file (quit, replace, read defaults,
 * launch) against fakes and a hand-driven clock, so delays of seconds or hours pass instantly and
 * can be checked to the millisecond. A Fixture owns the temporary tree, the clock, the fakes, the
 * factory and the controller; its completions append "name@time" to one log, which shows both
 * order and timing. Most tests build operations from the factory, link them with addDependency,
 * hand them to run() and then move the clock with advance() or runUntilIdle(). The checks read
 * files on disk, what the fakes recorded and the state of the operations. Dependencies are set
 * before run(), because it starts the controller.
 */
#include "core/controllers/OperationController.h"
#include "core/controllers/OperationFactory.h"
#include "plist/PropertyListWriter.h"
#include "support/FakeShellController.h"
#include "support/FakeWorkspace.h"
#include "support/ManualDispatch.h"
#include "support/TemporaryTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace quillory;
using namespace quillory::test;

// Lets the data tables carry PreferenceKind as a column, since Qt Test stores and fetches cells by
// metatype.
Q_DECLARE_METATYPE(PreferenceKind)

namespace {

// Serves as both the bundle identifier and the base name of the property lists, so the local and
// the pending file have the same name in different folders.
const QString notes = u"com.example.Notes"_s;

// A file that cannot be opened yields a marker instead of failing, so a before-and-after
// comparison also covers a file that was absent and must stay absent. Don't call it on a FIFO:
// opening one for reading blocks until a writer appears.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The single value tells the two sides apart: the local file holds "local", the pending one
// "remote", so a replaced file can't be mistaken for an untouched one.
QByteArray dictionaryFile(PropertyListFormat format, const QString& value) {
    return PropertyListWriter::write(PlistValue::Dictionary{{u"theme"_s, PlistValue(value)}}, format);
}

// One computer's side of applying a pending file: the application's preferences under Library/Preferences
// and the file another computer sent under Pending/.
class Fixture final {
public:
    // Only the local file is written here. Nothing exists under Pending/ until a test puts it
    // there, which lets a test choose a missing file, a link or a folder instead.
    Fixture() {
        m_tree.writeFile(u"Library/Preferences/"_s + notes + u".plist"_s,
                         dictionaryFile(PropertyListFormat::xml, u"local"_s));
    }

    Application application(const QString& identifier = notes,
                            PreferenceKind kind = PreferenceKind::library) const {
        return applicationAt(localPath(), identifier, kind);
    }
    // The same application laid out as a GNUstep bundle, whose domain is `domain`.
    static Application gnustep(const Application& application, const QString& domain = u"Notes"_s) {
        // Everything but the layout and the domain is copied, so a difference in behaviour between
        // the two applications comes from those two alone.
        const ApplicationPropertyList& info = application.propertyList();
        return Application(application.url(),
                           ApplicationPropertyList(info.buildVersion(), info.bundleIdentifier(),
                                                   info.bundleName(), std::nullopt, info.path(),
                                                   info.versionString(), BundleLayout::gnustep, domain),
                           application.preferences(), false);
    }
    // Static and given its path, so that a test can record a preferences file outside the usual
    // folder, even in a folder that does not exist.
    static Application applicationAt(const QString& preferencesPath, const QString& identifier = notes,
                                     PreferenceKind kind = PreferenceKind::library) {
        return {QUrl::fromLocalFile(u"/Applications/Notes.app"_s),
                ApplicationPropertyList(u"1"_s, identifier, u"Notes"_s, std::nullopt,
                                        u"/Applications/Notes.app/Contents/Info.plist"_s, u"1.0"_s),
                Preferences(QFileInfo(preferencesPath).fileName(), std::nullopt, kind,
                            QUrl::fromLocalFile(preferencesPath)),
                false};
    }
    QString localPath() const { return m_tree.path(u"Library/Preferences/"_s + notes + u".plist"_s); }
    QString pendingPath() const { return m_tree.path(u"Pending/"_s + notes + u".plist"_s); }
    // The pending file at `path`, in a handle on its folder as the engine opens it.
    static PendingFile pendingFile(const QString& path) {
        // The folder is opened here, when the test builds the operation, and not when the
        // operation runs; only the file name is kept beside the handle.
        const QFileInfo info(path);
        return PendingFile(ConfinedFolder::openCreating(info.path()).value(), info.fileName());
    }
    // By default the pending file is binary while the local one is XML, so their bytes differ in
    // format as well as in value. Returns the path of the written file.
    QString writePending(const QByteArray& bytes = dictionaryFile(PropertyListFormat::binary,
                                                                  u"remote"_s)) const {
        return m_tree.writeFile(u"Pending/"_s + notes + u".plist"_s, bytes);
    }

    // Adds all operations in one call before executing. The work itself waits for the test to
    // drive the clock, so a test can still change things between run() and the first advance().
    template <typename... Operations> void run(const std::shared_ptr<Operations>&... operations) {
        m_controller.add(operations...);
        m_controller.execute();
    }

    // A completion that notes when it ran, in virtual time.
    std::function<void()> note(const QString& name) {
        // The entry reads like "quit@2000", with the time in milliseconds since the clock started.
        // The function captures the fixture, which must therefore outlive every operation holding
        // it.
        return [this, name] { m_log << u"%1@%2"_s.arg(name).arg(m_dispatch.now().count()); };
    }
    // Keeps the result next to the log entry, so a test can check when the launch was reported
    // and, separately, whether it succeeded.
    std::function<void(const OperationFactory::LaunchResult&)> noteLaunch() {
        return [this](const OperationFactory::LaunchResult& result) {
            m_log << u"launch@%1"_s.arg(m_dispatch.now().count());
            m_launchResults.push_back(result);
        };
    }
    std::function<void(const OperationFactory::ReplaceResult&)> noteReplace() {
        return [this](const OperationFactory::ReplaceResult& result) {
            m_log << u"replace@%1"_s.arg(m_dispatch.now().count());
            m_results.push_back(result);
        };
    }

    // Declaration order matters from here on: the factory and the controller are built from the
    // dispatch and the fakes above them, and are destroyed before them.
    TemporaryTree m_tree;
    ManualDispatch m_dispatch;
    FakeWorkspace m_workspace;
    FakeShellController m_shell;
    // Held by pointer so that a test can destroy the factory while its operations are still queued
    // or waiting.
    std::unique_ptr<OperationFactory> m_factory =
        std::make_unique<OperationFactory>(m_workspace, m_shell, m_dispatch);
    // Shares the dispatch with the factory, so one advance() moves both the queue's scheduling and
    // the delays inside the operations.
    OperationController m_controller{std::make_unique<OperationQueue>(m_dispatch), m_dispatch};
    QStringList m_log;
    std::vector<OperationFactory::ReplaceResult> m_results;
    std::vector<OperationFactory::LaunchResult> m_launchResults;
};

// Notes on which queue the workspace is asked to look for the application and to terminate it.
class QueueRecordingWorkspace final : public Workspace {
public:
    // Keeps references only, so the wrapped workspace, the dispatch and the log must outlive it.
    QueueRecordingWorkspace(Workspace& inner, const ManualDispatch& dispatch, QStringList& log)
        : m_inner(inner), m_dispatch(dispatch), m_log(log) {}

    QImage iconForFile(const QString& path) const override { return m_inner.iconForFile(path); }
    QImage genericComputerIcon() const override { return m_inner.genericComputerIcon(); }
    // The label is read at the moment of the call and logged before forwarding, so the log shows
    // the queue the caller was on.
    QList<RunningApplication> runningApplications() const override {
        m_log << u"look on "_s + m_dispatch.currentQueueLabel();
        return m_inner.runningApplications();
    }
    bool terminate(const RunningApplication& application) override {
        m_log << u"terminate on "_s + m_dispatch.currentQueueLabel();
        return m_inner.terminate(application);
    }

private:
    Workspace& m_inner;
    const ManualDispatch& m_dispatch;
    QStringList& m_log;
};

// Notes on which queue an operation reports that it completed or was cancelled.
class QueueRecordingDelegate final : public CoreOperationDelegate {
public:
    QueueRecordingDelegate(const ManualDispatch& dispatch, QStringList& log)
        : m_dispatch(dispatch), m_log(log) {}

    // Writes to the same kind of list as the workspace above. Given one shared list, a test can
    // check the order of looks, terminate requests and outcome in a single comparison.
    void operationDidComplete(CoreOperation&) override {
        m_log << u"complete on "_s + m_dispatch.currentQueueLabel();
    }
    void operationDidCancel(CoreOperation&) override {
        m_log << u"cancel on "_s + m_dispatch.currentQueueLabel();
    }

private:
    const ManualDispatch& m_dispatch;
    QStringList& m_log;
};

} // namespace

// Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row;
// chainAppliesThePendingFileStepByStep has no table and runs once. Each run builds its own
// Fixture, so rows share no files, clock or log.
class tst_OperationFactory final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void quitWaitsTwiceThenCompletes_data();
    void quitWaitsTwiceThenCompletes();
    void quitRunsEveryStepOnTheMainQueue_data();
    void quitRunsEveryStepOnTheMainQueue();
    void applicationIgnoringTerminateCancelsTheWholeChain_data();
    void applicationIgnoringTerminateCancelsTheWholeChain();
    void chainAppliesThePendingFileStepByStep();
    void replaceMovesOnlyAPropertyListDictionary_data();
    void replaceMovesOnlyAPropertyListDictionary();
    void replaceStaysExecutingForItsDelay_data();
    void replaceStaysExecutingForItsDelay();
    void stepCancelledWhileWaitingNeverFinishes_data();
    void stepCancelledWhileWaitingNeverFinishes();
    void launchReportsWhetherTheApplicationStarted_data();
    void launchReportsWhetherTheApplicationStarted();
    void readDefaultsPassesTheDomainAsOneWord_data();
    void readDefaultsPassesTheDomainAsOneWord();
    void readDefaultsRunsTheToolOnlyForAGnustepApplicationQuitFirst_data();
    void readDefaultsRunsTheToolOnlyForAGnustepApplicationQuitFirst();
    void operationOutlivingItsFactoryOnlyCompletes_data();
    void operationOutlivingItsFactoryOnlyCompletes();
};

// The total is two equal waits, one before the check that the application is gone and one after
// it: 1000 + 1000 ms for a library preference, 6000 + 6000 ms for a container. The waits apply
// even if nothing was running.
void tst_OperationFactory::quitWaitsTwiceThenCompletes_data() {
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<PreferenceKind>("kind");
    QTest::addColumn<QStringList>("running");
    QTest::addColumn<QStringList>("terminated");
    QTest::addColumn<int>("total");

    QTest::addRow("library, not running")
        << notes << PreferenceKind::library << QStringList{} << QStringList{} << 2000;
    QTest::addRow("container, not running")
        << notes << PreferenceKind::container << QStringList{} << QStringList{} << 12000;
    QTest::addRow("library, running")
        << notes << PreferenceKind::library << QStringList{notes} << QStringList{notes} << 2000;
    QTest::addRow("container, running among others")
        << notes << PreferenceKind::container << QStringList{u"com.example.Mail"_s, notes}
        << QStringList{notes} << 12000;
    // Here com.example.NotesHelper runs while com.example.Notes is to be quit. Identifiers must
    // match whole, or an unrelated application would be terminated.
    QTest::addRow("an identifier's prefix is another application")
        << notes << PreferenceKind::library << QStringList{notes + u"Helper"_s} << QStringList{} << 2000;
    // Both sides are empty and would compare equal, so the operation has to rule out an empty
    // identifier before it compares.
    QTest::addRow("an empty identifier matches nothing")
        << QString() << PreferenceKind::library << QStringList{QString()} << QStringList{} << 2000;
}

// Checks the total from both sides: one millisecond early the operation must still be executing
// with its completion not yet called, and on the millisecond it must be finished.
void tst_OperationFactory::quitWaitsTwiceThenCompletes() {
    QFETCH(QString, identifier);
    QFETCH(PreferenceKind, kind);
    QFETCH(QStringList, running);
    QFETCH(QStringList, terminated);
    QFETCH(int, total);
    Fixture fixture;
    fixture.m_workspace.setRunning(running);
    const auto quit = fixture.m_factory->quitApplicationOperation(fixture.application(identifier, kind),
                                                                  fixture.note(u"quit"_s));
    fixture.run(quit);

    // Runs what is due at time zero without moving the clock, which shows that terminate is
    // requested at once and not after the first wait.
    fixture.m_dispatch.runUntilIdle();
    QCOMPARE(fixture.m_workspace.terminated(), terminated);
    fixture.m_dispatch.advance(std::chrono::milliseconds(total - 1));
    QVERIFY(quit->isExecuting());
    QVERIFY(fixture.m_log.isEmpty());

    fixture.m_dispatch.advance(1ms);
    QVERIFY(quit->isFinished());
    QCOMPARE(fixture.m_log, QStringList{u"quit@%1"_s.arg(total)});
    // Compared a second time to show that the check between the waits did not send another
    // terminate request.
    QCOMPARE(fixture.m_workspace.terminated(), terminated);
    QVERIFY(!fixture.m_controller.isExecuting());
}

void tst_OperationFactory::quitRunsEveryStepOnTheMainQueue_data() {
    QTest::addColumn<bool>("ignoresTerminate");
    QTest::addColumn<QString>("outcome");

    QTest::addRow("quits") << false << u"complete on main"_s;
    QTest::addRow("refuses to quit") << true << u"cancel on main"_s;
}

// Builds its own factory around the recording workspace and calls main() directly, without the
// controller, so the log holds only what the operation itself does and reports.
void tst_OperationFactory::quitRunsEveryStepOnTheMainQueue() {
    QFETCH(bool, ignoresTerminate);
    QFETCH(QString, outcome);
    Fixture fixture;
    fixture.m_workspace.setRunning({notes});
    if (ignoresTerminate)
        fixture.m_workspace.setIgnoresTerminate(notes);
    // Declared before the workspace and the delegate because both write to it by reference.
    QStringList steps;
    QueueRecordingWorkspace workspace(fixture.m_workspace, fixture.m_dispatch, steps);
    OperationFactory factory(workspace, fixture.m_shell, fixture.m_dispatch);
    const auto delegate = std::make_shared<QueueRecordingDelegate>(fixture.m_dispatch, steps);
    const auto quit = factory.quitApplicationOperation(fixture.application(), [] {});
    quit->setDelegate(delegate);

    // Started from a worker, as the queue does: main() hands the work to the main queue, and the delayed
    // check and completion must come back there too.
    fixture.m_dispatch.globalQueue(QualityOfService::userInitiated).async([&] { quit->main(); });
    // Far longer than the two waits of one second each, so the operation has reached its outcome
    // whichever row runs.
    fixture.m_dispatch.advance(1min);

    // The first look finds the application, terminate follows, the second look comes after the
    // first wait, and then the outcome is reported. An entry naming another queue, or an extra
    // look, fails the comparison.
    QCOMPARE(steps, (QStringList{u"look on main"_s, u"terminate on main"_s, u"look on main"_s, outcome}));
}

// The wait is only the first half of the quit's total, 1000 of 2000 ms or 6000 of 12000 ms,
// because the operation gives up at the check in the middle.
void tst_OperationFactory::applicationIgnoringTerminateCancelsTheWholeChain_data() {
    QTest::addColumn<PreferenceKind>("kind");
    QTest::addColumn<int>("wait");

    QTest::addRow("library") << PreferenceKind::library << 1000;
    QTest::addRow("container") << PreferenceKind::container << 6000;
}

// If the application is still running at the check, its preferences must not be replaced under it.
// The quit cancels itself and everything that depends on it, directly or through another step.
void tst_OperationFactory::applicationIgnoringTerminateCancelsTheWholeChain() {
    QFETCH(PreferenceKind, kind);
    QFETCH(int, wait);
    Fixture fixture;
    fixture.m_workspace.setRunning({notes});
    fixture.m_workspace.setIgnoresTerminate(notes);
    const QString pending = fixture.writePending();
    const QByteArray pendingBefore = contents(pending);
    const QByteArray localBefore = contents(fixture.localPath());
    // The GNUstep layout matters here: the defaults tool is run for no other kind, so with a plain
    // application the check for zero shell calls would pass even if the step had run.
    const Application application = Fixture::gnustep(fixture.application(notes, kind));
    const auto quit = fixture.m_factory->quitApplicationOperation(application, fixture.note(u"quit"_s));
    const auto replace = fixture.m_factory->replacePreferencesOperation(
        application, Fixture::pendingFile(pending), 1s, fixture.noteReplace());
    const auto readDefaults =
        fixture.m_factory->readDefaultsOperation(application, OperationFactory::Quit::quitFirst);
    const auto launch = fixture.m_factory->launchApplicationOperation(application, fixture.noteLaunch());
    // Each step waits only for the one before it, so the cancellation has to travel through
    // replace and readDefaults to reach launch.
    replace->addDependency(quit);
    readDefaults->addDependency(replace);
    launch->addDependency(readDefaults);
    fixture.run(quit, replace, readDefaults, launch);

    // One millisecond before the check nothing is decided yet: the quit still executes and the
    // next step is not cancelled.
    fixture.m_dispatch.advance(std::chrono::milliseconds(wait - 1));
    QVERIFY(quit->isExecuting());
    QVERIFY(!replace->isCancelled());
    fixture.m_dispatch.advance(1ms);
    for (const auto& operation :
         std::vector<std::shared_ptr<DispatchOperation>>{quit, replace, readDefaults, launch})
        QVERIFY(operation->isCancelled() && !operation->isFinished());
    QVERIFY(!fixture.m_controller.isExecuting());
    // Cancelled operations must leave the controller too, or it would keep counting as executing
    // and hold up later work.
    QVERIFY(fixture.m_controller.operations().empty());

    // Runs the clock past every delay in the chain, so a timer left behind by a cancelled step
    // would fire now and show up in the checks below.
    fixture.m_dispatch.advance(1h);
    QVERIFY(fixture.m_log.isEmpty());
    QCOMPARE(contents(pending), pendingBefore);
    QCOMPARE(contents(fixture.localPath()), localBefore);
    QCOMPARE(fixture.m_workspace.terminated(), QStringList{notes});
    QCOMPARE(fixture.m_shell.calls(), 0);
    QVERIFY(fixture.m_workspace.launched().isEmpty());
}

// Follows the successful chain on the clock: the quit takes 0 to 2000 ms, the file is moved at
// 2000, the replace step ends at 3000, and reading the defaults and launching follow without
// further delay.
void tst_OperationFactory::chainAppliesThePendingFileStepByStep() {
    Fixture fixture;
    fixture.m_workspace.setRunning({notes});
    const QString pending = fixture.writePending();
    // Read before the chain runs, because the pending file is gone from its folder once it has
    // been applied.
    const QByteArray sent = contents(pending);
    // A GNUstep application, quit for the file: the one case where the domain is read again.
    const Application application = Fixture::gnustep(fixture.application());
    const auto quit = fixture.m_factory->quitApplicationOperation(application, fixture.note(u"quit"_s));
    const auto replace = fixture.m_factory->replacePreferencesOperation(
        application, Fixture::pendingFile(pending), 1s, fixture.noteReplace());
    const auto readDefaults =
        fixture.m_factory->readDefaultsOperation(application, OperationFactory::Quit::quitFirst);
    const auto launch = fixture.m_factory->launchApplicationOperation(application, fixture.noteLaunch());
    replace->addDependency(quit);
    readDefaults->addDependency(replace);
    launch->addDependency(readDefaults);
    fixture.run(quit, replace, readDefaults, launch);

    fixture.m_dispatch.advance(2s);
    // Quit is done; the file is already in place, but the replace step holds the rest back for its delay.
    QCOMPARE(contents(fixture.localPath()), sent);
    QVERIFY(!QFile::exists(pending));
    QVERIFY(replace->isExecuting());
    QCOMPARE(fixture.m_shell.calls(), 0);
    fixture.m_dispatch.advance(1s);

    // The replace completion is logged at the end of its delay and not when the file moved, so it
    // shares 3000 ms with the launch; their order in the list still proves the dependency.
    QCOMPARE(fixture.m_log, (QStringList{u"quit@2000"_s, u"replace@3000"_s, u"launch@3000"_s}));
    QCOMPARE(fixture.m_shell.calls(), 1);
    QCOMPARE(fixture.m_workspace.launched(), QStringList{notes});
    QVERIFY(fixture.m_results.size() == 1 && fixture.m_results.front().has_value());
    QVERIFY(!fixture.m_controller.isExecuting());
}

// The first two columns name how the pending entry and the local file are set up in the test body.
// The third is the start of the expected error, and an empty one means that the replacement must
// succeed.
void tst_OperationFactory::replaceMovesOnlyAPropertyListDictionary_data() {
    QTest::addColumn<QString>("pending");
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("error");

    QTest::addRow("binary dictionary") << u"binary"_s << u"file"_s << QString();
    QTest::addRow("XML dictionary") << u"xml"_s << u"file"_s << QString();
    // With no local file there is nothing to exchange, yet the pending file must still arrive.
    QTest::addRow("no local file yet") << u"binary"_s << u"none"_s << QString();
    QTest::addRow("recorded path is a link: the link is replaced, its target kept")
        << u"binary"_s << u"link"_s << QString();
    QTest::addRow("pending file missing") << u"missing"_s << u"file"_s << u"Cannot claim"_s;
    QTest::addRow("pending entry is a link to a property list elsewhere: never followed")
        << u"link"_s << u"file"_s << u"Refused"_s;
    QTest::addRow("pending entry is a FIFO") << u"fifo"_s << u"file"_s << u"Refused"_s;
    QTest::addRow("pending entry is a folder") << u"folder"_s << u"file"_s << u"Refused"_s;
    // The file is made exactly one byte larger than PendingFile::maxSize, the smallest size over
    // the limit.
    QTest::addRow("pending file larger than 16 MB") << u"huge"_s << u"file"_s << u"Refused"_s;
    // A hard link makes the pending name and the local name one and the same file, so a path
    // comparison alone would not notice it.
    QTest::addRow("pending entry is the preferences file itself")
        << u"hard link to local"_s << u"file"_s << u"Refused"_s;
    // With what is wrong and where.
    QTest::addRow("pending file still empty")
        << u"empty"_s << u"file"_s << u"Not a property list (cut off at byte 0): "_s;
    // The expected text stops before the number, as the offset depends on the length of the XML
    // that was written. The row for the damaged file does the same.
    QTest::addRow("pending file partly arrived")
        << u"truncated"_s << u"file"_s << u"Not a property list (cut off at byte "_s;
    QTest::addRow("pending file damaged")
        << u"damaged"_s << u"file"_s << u"Not a property list (malformed at byte "_s;
    QTest::addRow("property list but not a dictionary")
        << u"array"_s << u"file"_s << u"Not a property-list dictionary"_s;
    // The failure must leave the pending file in place, so the same file can be applied once the
    // folder exists.
    QTest::addRow("preferences folder gone: nothing is consumed")
        << u"binary"_s << u"missing folder"_s << u"Cannot open the folder"_s;
}

// Sets up one pending entry and one local state, runs the replacement with no delay, and checks
// both folders. Success means that the sent bytes are in place and the pending name is gone;
// failure means that both sides look as they did before.
void tst_OperationFactory::replaceMovesOnlyAPropertyListDictionary() {
    QFETCH(QString, pending);
    QFETCH(QString, local);
    QFETCH(QString, error);
    Fixture fixture;
    const QByteArray xml = dictionaryFile(PropertyListFormat::xml, u"remote"_s);
    // Only "binary" and "xml" are acceptable. "truncated" keeps the first half of the valid XML,
    // and "damaged" closes the dictionary with the wrong tag, so it is complete in length but not
    // well formed.
    const std::map<QString, QByteArray> pendingFiles{
        {u"binary"_s, dictionaryFile(PropertyListFormat::binary, u"remote"_s)},
        {u"xml"_s, xml},
        {u"empty"_s, QByteArray("")},
        {u"truncated"_s, xml.left(xml.size() / 2)},
        {u"damaged"_s, QByteArray(xml).replace("</dict>", "</array>")},
        {u"array"_s, QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<plist version=\"1.0\"><array><string>x</string></array></plist>\n")},
    };
    // A valid dictionary on purpose: if the link were followed, its content would be accepted, so
    // the refusal can only come from the entry being a link.
    const QString secret = fixture.m_tree.writeFile(u"Secrets/vault.plist"_s, xml);
    const QByteArray pendingLocation = QFile::encodeName(fixture.pendingPath());
    if (pending == u"link"_s) {
        fixture.m_tree.makeSymlink(u"Pending/"_s + notes + u".plist"_s, secret);
    } else if (pending == u"fifo"_s) {
        // Nothing has been written under Pending/ in this row, and mkfifo does not create parent
        // folders.
        QDir().mkpath(QFileInfo(fixture.pendingPath()).path());
        QCOMPARE(::mkfifo(pendingLocation.constData(), 0600), 0);
    } else if (pending == u"folder"_s) {
        // The path of the file itself is made as a folder, so the entry has the expected name but
        // the wrong type.
        QVERIFY(QDir().mkpath(fixture.pendingPath()));
    } else if (pending == u"huge"_s) {
        // Starts as a valid dictionary and is then extended, so the expected error has to be the
        // refusal and not a parse error.
        fixture.writePending(xml);
        QVERIFY(QFile::resize(fixture.pendingPath(), PendingFile::maxSize + 1));
    } else if (pending == u"hard link to local"_s) {
        QDir().mkpath(QFileInfo(fixture.pendingPath()).path());
        QCOMPARE(::link(QFile::encodeName(fixture.localPath()).constData(), pendingLocation.constData()), 0);
    } else if (pending != u"missing"_s) {
        // at() throws for a name that is not in the map, so a misspelled row fails instead of
        // testing something else.
        fixture.writePending(pendingFiles.at(pending));
    }
    // Reading the FIFO would block the test, and a folder has no bytes to read; both are checked
    // by type further down instead.
    const QByteArray sent =
        pending == u"fifo"_s || pending == u"folder"_s ? QByteArray() : contents(fixture.pendingPath());
    const QByteArray secretBefore = contents(secret);

    QString preferencesPath = fixture.localPath();
    // Written for every row, not only the one with the link, so the check at the end that it is
    // unchanged can run without a condition.
    const QString linkTarget = fixture.m_tree.writeFile(u"Elsewhere/real.plist"_s, "target of the link");
    if (local == u"none"_s) {
        QFile::remove(preferencesPath);
    } else if (local == u"link"_s) {
        QFile::remove(preferencesPath);
        fixture.m_tree.makeSymlink(u"Library/Preferences/"_s + notes + u".plist"_s, linkTarget);
    } else if (local == u"missing folder"_s) {
        // This folder is never created, so the recorded path is valid in form but cannot be
        // written to.
        preferencesPath =
            fixture.m_tree.path(u"Containers/"_s + notes + u"/Data/Library/Preferences/x.plist"_s);
    }
    const QByteArray localBefore = contents(preferencesPath);

    // With a delay of zero the operation is over as soon as the queue is idle, and the log entry
    // must read "replace@0".
    const auto replace = fixture.m_factory->replacePreferencesOperation(
        Fixture::applicationAt(preferencesPath), Fixture::pendingFile(fixture.pendingPath()), 0ms,
        fixture.noteReplace());
    fixture.run(replace);
    fixture.m_dispatch.runUntilIdle();

    // The operation finishes whether or not the file could be applied; a refusal reaches the
    // caller through the result and not through a cancelled operation.
    QVERIFY(replace->isFinished());
    QCOMPARE(fixture.m_log, QStringList{u"replace@0"_s});
    QCOMPARE(fixture.m_results.size(), 1u);
    const OperationFactory::ReplaceResult& result = fixture.m_results.front();
    if (error.isEmpty()) {
        // The message may be evaluated even when the check passes, and error() must not be read
        // from a result that holds a value, hence the condition inside it.
        QVERIFY2(result.has_value(), result ? "" : qPrintable(result.error().description));
        QCOMPARE(contents(preferencesPath), sent);
        // Tells a replaced link from one written through: in the row with the link, a regular file
        // must now stand at the recorded path.
        QVERIFY(!QFileInfo(preferencesPath).isSymLink());
        QVERIFY(!QFile::exists(fixture.pendingPath()));
    } else {
        QVERIFY(!result.has_value());
        QVERIFY2(result.error().description.startsWith(error), qPrintable(result.error().description));
        QCOMPARE(contents(preferencesPath), localBefore);
        QVERIFY(!QFileInfo(preferencesPath).isSymLink() || local == u"link"_s);
        // Back under its name for the next try, nothing else left in the folder.
        if (pending != u"missing"_s) {
            // A refused link must come back as the link it was, not as a copy of its target.
            QCOMPARE(QFileInfo(fixture.pendingPath()).isSymLink(), pending == u"link"_s);
            if (pending == u"fifo"_s || pending == u"folder"_s)
                QVERIFY(QFileInfo::exists(fixture.pendingPath()) &&
                        !QFileInfo(fixture.pendingPath()).isFile());
            else
                QCOMPARE(contents(fixture.pendingPath()), sent);
        }
        // Counts hidden and special entries as well, since QDir leaves out FIFOs without the
        // System filter, and a temporary name left behind might be hidden. Only the pending entry
        // itself may remain, or nothing if there was none.
        QCOMPARE(QDir(QFileInfo(fixture.pendingPath()).path())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                     .size(),
                 pending == u"missing"_s ? 0 : 1);
    }
    // Checked on success and failure alike: neither a linked target on the local side nor one on
    // the pending side may be written to or moved.
    QCOMPARE(contents(linkTarget), QByteArray("target of the link"));
    QCOMPARE(contents(secret), secretBefore);
}

void tst_OperationFactory::replaceStaysExecutingForItsDelay_data() {
    QTest::addColumn<int>("delay");

    QTest::addRow("no delay") << 0;
    QTest::addRow("one second") << 1000;
}

// Separates the move, which happens at time zero, from the end of the operation, which comes after
// the delay. A dependent step shows from outside that the operation is still holding others back.
void tst_OperationFactory::replaceStaysExecutingForItsDelay() {
    QFETCH(int, delay);
    Fixture fixture;
    const QString pending = fixture.writePending();
    const auto replace = fixture.m_factory->replacePreferencesOperation(
        fixture.application(), Fixture::pendingFile(pending), std::chrono::milliseconds(delay),
        fixture.noteReplace());
    // Acts as the probe: a GNUstep application that was quit first makes exactly one shell call,
    // so the count turns from 0 to 1 when the replacement lets it go.
    const auto readDefaults = fixture.m_factory->readDefaultsOperation(
        Fixture::gnustep(fixture.application()), OperationFactory::Quit::quitFirst);
    readDefaults->addDependency(replace);
    fixture.run(replace, readDefaults);

    fixture.m_dispatch.runUntilIdle();
    QVERIFY(!QFile::exists(pending));
    if (delay == 0) {
        // Without a delay no timer may be left on the dispatch, not even one of zero length.
        QCOMPARE(fixture.m_dispatch.pendingCount(), 0u);
    } else {
        QVERIFY(replace->isExecuting());
        // For 1000 ms this stops at 999, where neither the completion nor the dependent step may
        // have run; the last millisecond then releases both.
        fixture.m_dispatch.advance(std::chrono::milliseconds(delay - 1));
        QVERIFY(replace->isExecuting());
        QCOMPARE(fixture.m_shell.calls(), 0);
        QVERIFY(fixture.m_log.isEmpty());
        fixture.m_dispatch.advance(1ms);
    }
    QVERIFY(replace->isFinished());
    QCOMPARE(fixture.m_log, QStringList{u"replace@%1"_s.arg(delay)});
    QCOMPARE(fixture.m_shell.calls(), 1);
}

// A library quit checks at 1000 ms and completes at 2000 ms, so 500 falls into its first wait and
// 1500 into its second. For the replacement, 500 is halfway through its one-second delay.
void tst_OperationFactory::stepCancelledWhileWaitingNeverFinishes_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("cancelAt");

    QTest::addRow("quit, before the check") << u"quit"_s << 500;
    QTest::addRow("quit, after the check") << u"quit"_s << 1500;
    QTest::addRow("replace, during its delay") << u"replace"_s << 500;
}

void tst_OperationFactory::stepCancelledWhileWaitingNeverFinishes() {
    QFETCH(QString, operation);
    QFETCH(int, cancelAt);
    Fixture fixture;
    const QString pending = fixture.writePending();
    // The conversion gives both branches of the conditional one type, the pointer to the common
    // base, whatever each factory method returns.
    const std::shared_ptr<DispatchOperation> step =
        operation == u"quit"_s
            ? std::shared_ptr<DispatchOperation>(
                  fixture.m_factory->quitApplicationOperation(fixture.application(), fixture.note(u"quit"_s)))
            : fixture.m_factory->replacePreferencesOperation(
                  fixture.application(), Fixture::pendingFile(pending), 1s, fixture.noteReplace());
    const auto next = fixture.m_factory->readDefaultsOperation(Fixture::gnustep(fixture.application()),
                                                               OperationFactory::Quit::quitFirst);
    next->addDependency(step);
    fixture.run(step, next);

    fixture.m_dispatch.advance(std::chrono::milliseconds(cancelAt));
    // Makes sure that the step is really waiting when it is cancelled; cancelling a step that had
    // not started or had ended would prove nothing.
    QVERIFY(step->isExecuting());
    fixture.m_controller.cancelAllOperations();
    // The timer of the cancelled step comes due in this hour. It must neither finish the step nor
    // call its completion.
    fixture.m_dispatch.advance(1h);

    QVERIFY(step->isCancelled() && !step->isFinished());
    QVERIFY(next->isCancelled());
    QVERIFY(fixture.m_log.isEmpty());
    QCOMPARE(fixture.m_shell.calls(), 0);
}

void tst_OperationFactory::launchReportsWhetherTheApplicationStarted_data() {
    QTest::addColumn<bool>("starts");

    QTest::addRow("starts") << true;
    QTest::addRow("cannot be started") << false;
}

// The same checks run for both rows up to the result itself, because a failed launch must behave
// like a successful one in everything but what it reports.
void tst_OperationFactory::launchReportsWhetherTheApplicationStarted() {
    QFETCH(bool, starts);
    Fixture fixture;
    if (!starts)
        fixture.m_workspace.setFailsLaunch(notes);
    const auto launch =
        fixture.m_factory->launchApplicationOperation(fixture.application(), fixture.noteLaunch());
    fixture.run(launch);
    fixture.m_dispatch.runUntilIdle();

    // The fake lists the request even when the launch fails, so this shows that exactly one
    // attempt was made, without a retry.
    QCOMPARE(fixture.m_workspace.launched(), QStringList{notes});
    // Finished either way: a failed launch holds nothing back.
    QVERIFY(launch->isFinished());
    QCOMPARE(fixture.m_log, QStringList{u"launch@0"_s});
    QCOMPARE(fixture.m_launchResults.size(), 1u);
    if (starts)
        QVERIFY(fixture.m_launchResults.front().has_value());
    else
        QCOMPARE(fixture.m_launchResults.front().error().description, u"no such application"_s);
    QVERIFY(fixture.m_workspace.terminated().isEmpty());
}

void tst_OperationFactory::readDefaultsPassesTheDomainAsOneWord_data() {
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("gnustepDomain");

    QTest::addRow("plain") << notes << u"Notes"_s;
    // Spaces, quotes, a semicolon, a redirection and a command substitution would split the
    // argument or run as commands if the domain were pasted into a command line.
    QTest::addRow("characters special to the shell")
        << notes << u"com.example.A b; echo no > x; $(id) 'x' \"y\""_s;
    // GNUstep's defaults tool knows the domain, the process name, and nothing of the identifier.
    QTest::addRow("GNUstep, identifier made from the domain") << u"gnustep:EdenMath"_s << u"EdenMath"_s;
    QTest::addRow("GNUstep, identifier of its own") << u"org.example.Eden"_s << u"Eden Math"_s;
}

// Gives the application an identifier and a domain that differ, so passing the wrong one of the
// two is caught.
void tst_OperationFactory::readDefaultsPassesTheDomainAsOneWord() {
    QFETCH(QString, identifier);
    QFETCH(QString, gnustepDomain);
    Fixture fixture;
    const Application application = Fixture::gnustep(fixture.application(identifier), gnustepDomain);
    const auto readDefaults =
        fixture.m_factory->readDefaultsOperation(application, OperationFactory::Quit::quitFirst);
    fixture.run(readDefaults);
    fixture.m_dispatch.runUntilIdle();

    QCOMPARE(fixture.m_shell.calls(), 1);
    QCOMPARE(fixture.m_shell.lastCommand(), u"defaults read"_s);
    // Compared as a list with one element: the domain arrives unsplit and without added quoting,
    // apart from the command.
    QCOMPARE(fixture.m_shell.lastArguments(), QStringList{gnustepDomain});
    QCOMPARE(fixture.m_shell.lastPath(), u"."_s);
    QVERIFY(readDefaults->isFinished());
}

// No daemon keeps a domain cached here: only a GNUstep application quit for the file has its domain read,
// by the defaults tool. For any other the step finishes at once, in its place after the step it waits for,
// and starts no process.
void tst_OperationFactory::readDefaultsRunsTheToolOnlyForAGnustepApplicationQuitFirst_data() {
    // Covers all four combinations of the two conditions; only the one where both hold expects a
    // call.
    QTest::addColumn<bool>("gnustep");
    QTest::addColumn<bool>("quitFirst");
    QTest::addColumn<int>("calls");

    QTest::addRow("not running") << false << false << 0;
    QTest::addRow("quit first") << false << true << 0;
    QTest::addRow("GNUstep, not running") << true << false << 0;
    QTest::addRow("GNUstep, quit first") << true << true << 1;
}

void tst_OperationFactory::readDefaultsRunsTheToolOnlyForAGnustepApplicationQuitFirst() {
    QFETCH(bool, gnustep);
    QFETCH(bool, quitFirst);
    QFETCH(int, calls);
    Fixture fixture;
    const QString pending = fixture.writePending();
    const Application application = gnustep ? Fixture::gnustep(fixture.application()) : fixture.application();
    const OperationFactory::Quit quit =
        quitFirst ? OperationFactory::Quit::quitFirst : OperationFactory::Quit::notRunning;
    // The static predicate and the operation must agree, so the same expected value checks both:
    // here the answer, below the calls actually made.
    QCOMPARE(OperationFactory::readsDefaults(application, quit), calls == 1);
    const auto replace = fixture.m_factory->replacePreferencesOperation(
        application, Fixture::pendingFile(pending), 1s, fixture.noteReplace());
    const auto readDefaults = fixture.m_factory->readDefaultsOperation(application, quit);
    readDefaults->addDependency(replace);
    fixture.run(replace, readDefaults);

    // At 999 ms the replacement is still in its delay. Even a read step with nothing to do must
    // not have finished yet, or steps after it could start too early.
    fixture.m_dispatch.advance(1s - 1ms);
    QVERIFY(!readDefaults->isFinished());
    QCOMPARE(fixture.m_shell.calls(), 0);
    fixture.m_dispatch.advance(1ms);
    fixture.m_dispatch.runUntilIdle();
    QVERIFY(replace->isFinished());
    QVERIFY(readDefaults->isFinished());
    QCOMPARE(fixture.m_shell.calls(), calls);
    QVERIFY(!fixture.m_controller.isExecuting());
}

// The second column decides whether the quit has already asked the application to terminate when
// the factory goes away; the other rows lose the factory before any of their work has run.
void tst_OperationFactory::operationOutlivingItsFactoryOnlyCompletes_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("duringQuitWait");

    QTest::addRow("quit") << u"quit"_s << false;
    QTest::addRow("quit, factory gone during the wait") << u"quit"_s << true;
    QTest::addRow("launch") << u"launch"_s << false;
    QTest::addRow("replace") << u"replace"_s << false;
    QTest::addRow("read defaults") << u"readDefaults"_s << false;
}

// Operations can still be queued when their factory is destroyed. They must then finish, so that
// the queue is not held up, but without touching files, workspace or shell and without calling
// their completions.
void tst_OperationFactory::operationOutlivingItsFactoryOnlyCompletes() {
    QFETCH(QString, operation);
    QFETCH(bool, duringQuitWait);
    Fixture fixture;
    fixture.m_workspace.setRunning({notes});
    const QString pending = fixture.writePending();
    const QByteArray localBefore = contents(fixture.localPath());
    const Application application = fixture.application();
    std::shared_ptr<DispatchOperation> built;
    if (operation == u"quit"_s)
        built = fixture.m_factory->quitApplicationOperation(application, fixture.note(u"quit"_s));
    else if (operation == u"launch"_s)
        built = fixture.m_factory->launchApplicationOperation(application, fixture.noteLaunch());
    else if (operation == u"replace"_s)
        built = fixture.m_factory->replacePreferencesOperation(application, Fixture::pendingFile(pending), 1s,
                                                               fixture.noteReplace());
    else
        built = fixture.m_factory->readDefaultsOperation(Fixture::gnustep(application),
                                                         OperationFactory::Quit::quitFirst);
    fixture.run(built);
    if (duringQuitWait) {
        // Lets the quit send its terminate request and enter its first wait, so that the factory
        // disappears between two steps of one operation.
        fixture.m_dispatch.runUntilIdle();
        QCOMPARE(fixture.m_workspace.terminated(), QStringList{notes});
    }

    // In the other rows run() has only queued the operation, so nothing has happened yet; this is
    // why they expect no terminate request at all.
    fixture.m_factory.reset();
    // Longer than any wait of these operations, so a step that still went ahead without its
    // factory would have left its trace by now.
    fixture.m_dispatch.advance(1min);

    QVERIFY(built->isFinished());
    QVERIFY(fixture.m_log.isEmpty());
    QCOMPARE(fixture.m_workspace.terminated().size(), duringQuitWait ? 1 : 0);
    QVERIFY(fixture.m_workspace.launched().isEmpty());
    QCOMPARE(fixture.m_shell.calls(), 0);
    // The pending file stays where it was and can be applied later, and the local file below is
    // unchanged, so the replacement did neither half of its work.
    QVERIFY(QFile::exists(pending));
    QCOMPARE(contents(fixture.localPath()), localBefore);
    QVERIFY(!fixture.m_controller.isExecuting());
}

// Runs with a core application only, so no display is needed. The moc output is included below
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_OperationFactory)
#include "tst_OperationFactory.moc"
