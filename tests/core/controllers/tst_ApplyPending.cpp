/*
 * Checks the passes that move waiting preferences files into place, on simulated computers whose
 * workspace, shell, notifications and dock tile record what is asked of them. Two triggers lead to
 * such a pass: a change of the frontmost application serves stopped applications, and idleness
 * also quits running ones, moves their files and starts them again through a chain of queued
 * operations. A test installs applications, leaves a file waiting, fires a trigger and lets the
 * fixture's time run before it compares the records. The checks depend on how far that time has
 * come, so the durations passed to the fixture are part of what is tested.
 */
#include "core/controllers/OperationFactory.h"
#include "core/controllers/PendingClaim.h"
#include "core/controllers/SyncController.h"
#include "core/platform/Log.h"
#include "core/platform/NotificationCenter.h"
#include "core/platform/ProgramBundle.h"
#include "plist/PropertyListReader.h"
#include "support/StandardOutputCapture.h"
#include "support/SyncFixture.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace quillory;
using namespace quillory::test;

namespace {

const QString notes = u"com.example.notes"_s;
const QString paint = u"com.example.paint"_s;
const QString mail = u"com.example.mail"_s;
const QString notesFile = u"com.example.notes.plist"_s;
const QString paintFile = u"com.example.paint.plist"_s;

// One key is enough: the installed preferences have the theme Light, so the theme alone tells
// whether a waiting file was applied.
const PlistValue::Dictionary dark{{u"Theme"_s, u"Dark"_s}};

// Computer B with Notes, Paint and Mail installed, and a file for Notes that another computer left waiting.
SyncFixture::Computer& receiver(SyncFixture& fixture, PreferenceKind notesKind = PreferenceKind::library,
                                BundleLayout notesLayout = BundleLayout::contents) {
    // The reference leads to the fixture's own computer, so callers must keep the fixture for as
    // long as they use it.
    SyncFixture::Computer& b = fixture.b();
    b.install(notes, u"Notes"_s, notesKind, SyncFixture::Computer::defaultPreferences(), notesLayout);
    b.install(paint, u"Paint"_s);
    b.install(mail, u"Mail"_s);
    fixture.leavePending(b.name(), notesFile, dark);
    return b;
}

// Keeps the order in which the messages were posted. The colon and space belong to the prefix, so
// a name that merely begins with the wanted one does not match. It serves tests in which messages
// about several applications may interleave.
QStringList notificationsAbout(const SyncFixture::Computer& computer, const QString& bundleName) {
    QStringList result;
    for (const QString& notification : computer.notifications()) {
        if (notification.startsWith(bundleName + u": "_s))
            result.append(notification);
    }
    return result;
}

} // namespace

// These types appear as columns in the tables below, and QTest finds a cell's type through the
// meta-type system.
Q_DECLARE_METATYPE(PreferenceKind)
Q_DECLARE_METATYPE(BundleLayout)
Q_DECLARE_METATYPE(Machine::State)
Q_DECLARE_METATYPE(std::chrono::milliseconds)

class tst_ApplyPending : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Follows one change all the way: made on A, pushed when Notes leaves the front there, counted
    // on B's badge, applied, announced, and the badge cleared.
    void aStoppedApplicationsFileIsAppliedAtTheNextChangeOfTheFrontmostApplication() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        SyncFixture::Computer& b = fixture.b();
        for (SyncFixture::Computer* computer : {&a, &b}) {
            computer->install(notes, u"Notes"_s);
            computer->install(paint, u"Paint"_s);
            QVERIFY(computer->sync(notes).has_value());
        }
        // The change has to fall between Notes coming to the front and leaving it, because leaving
        // is what sends it to the other computer.
        a.bringToFront(notes);
        a.changePreference(notes, u"Theme"_s, u"Dark"_s);
        a.bringToFront(paint);
        QCOMPARE(fixture.pendingFilesOf(b), QStringList{notesFile});

        // The badge is not refreshed by the file's arrival in this test; the window becoming key
        // asks for it, and the count follows after a delay.
        b.notificationCenter().post(NotificationCenter::becomeKey);
        fixture.run(SyncController::badgeRefreshDelay);
        QCOMPARE(b.dockTile().current(), u"1"_s);

        const StandardOutputCapture output;
        b.bringToFront(paint); // Notes is not running on B
        // The file is in place at once, while the log line and the notification come after the
        // replace delay. Hence the second run below.
        fixture.run();
        QVERIFY(fixture.pendingFilesOf(b).isEmpty());
        QCOMPARE(SyncFixture::theme(b.preferencesPath(notes)), u"Dark"_s);
        fixture.run(SyncController::replaceDelay);
        QCOMPARE(output.lines(), QStringList{Log::debugForm(u"🍫 Synced Notes"_s)});
        QCOMPARE(b.notifications(), QStringList{u"Notes: Application synced"_s});
        // The labels are recorded in order: one for the waiting file, then an empty one that
        // clears the badge. A needless refresh in between would show up here.
        QCOMPARE(b.dockTile().labels(), (QStringList{u"1"_s, QString()}));
        // Not running, it reads the file when it starts: no tool is run to have the domain read.
        QVERIFY(b.shell().commands().isEmpty());
        QVERIFY(b.workspace().terminated().isEmpty());
        QVERIFY(b.workspace().launched().isEmpty());
        QVERIFY(!b.operations().isExecuting());
    }

    // What an apply wrote is no change of this computer's user: the store's change it causes, once settled,
    // is not offered back to the computer it came from, whatever baseline was held from before.
    void anAppliedFileIsNotOfferedBack() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        SyncFixture::Computer& b = fixture.b();
        for (SyncFixture::Computer* computer : {&a, &b}) {
            computer->install(notes, u"Notes"_s);
            computer->install(paint, u"Paint"_s);
            QVERIFY(computer->sync(notes).has_value());
        }
        a.bringToFront(notes);
        a.changePreference(notes, u"Theme"_s, u"Dark"_s);
        a.bringToFront(paint);
        QCOMPARE(fixture.pendingFilesOf(b), QStringList{notesFile});
        // B has held a baseline of its own Notes since before the file came.
        b.engine().takeBaseline(b.application(notes));

        b.bringToFront(paint);
        fixture.run(SyncController::replaceDelay);
        QVERIFY(fixture.pendingFilesOf(b).isEmpty());
        QCOMPARE(SyncFixture::theme(b.preferencesPath(notes)), u"Dark"_s);

        const StandardOutputCapture output;
        // Called directly, in the place of the event that follows when the written preferences
        // have settled.
        b.engine().preferencesDidSettle(b.application(notes));
        b.bringToFront(paint);
        fixture.run();
        QVERIFY(fixture.pendingFilesOf(a).isEmpty());
        // Looks for the log line of a push to A as well, so an attempt is noticed apart from what
        // A's folder holds.
        QVERIFY(
            !output.lines().contains(Log::debugForm(u"🍫 Added Notes to "_s + a.name() + u" (pending)."_s)));
    }

    // Every application whose file was moved into place is told apart, whatever else the pass held; a file
    // that could not be moved is told by no notification. An application quit and started again for its file
    // is announced by its own chain.
    void aPassAnnouncesEachFileItMoved_data() {
        QTest::addColumn<QStringList>("waiting");
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<QStringList>("running");
        QTest::addColumn<QStringList>("notifications");
        QTest::addRow("one file") << QStringList{notes} << QStringList() << QStringList()
                                  << QStringList{u"Notes: Application synced"_s};
        QTest::addRow("three files") << QStringList{notes, paint, mail} << QStringList() << QStringList()
                                     << QStringList{u"Mail: Application synced"_s,
                                                    u"Notes: Application synced"_s,
                                                    u"Paint: Application synced"_s};
        // The failed Mail file does not hold back the others, and nothing is posted about it.
        QTest::addRow("two moved, one failed")
            << QStringList{notes, paint, mail} << QStringList{mail} << QStringList()
            << QStringList{u"Notes: Application synced"_s, u"Paint: Application synced"_s};
        QTest::addRow("one moved, one failed")
            << QStringList{notes, mail} << QStringList{mail} << QStringList()
            << QStringList{u"Notes: Application synced"_s};
        QTest::addRow("all failed") << QStringList{notes, mail} << QStringList{notes, mail} << QStringList()
                                    << QStringList();
        // The idle pass serves both kinds: Notes goes through its chain and the stopped Paint gets
        // its file directly. The expected list is in sorted order, so the restart message stands
        // before the quit message although it is posted later.
        QTest::addRow("one quit and restarted beside one stopped")
            << QStringList{notes, paint} << QStringList() << QStringList{notes}
            << QStringList{u"Notes: Notes was updated and restarted"_s, u"Notes: Quit Notes"_s,
                           u"Paint: Application synced"_s};
    }
    void aPassAnnouncesEachFileItMoved() {
        QFETCH(QStringList, waiting);
        QFETCH(QStringList, failing);
        QFETCH(QStringList, running);
        QFETCH(QStringList, notifications);
        SyncFixture fixture;
        SyncFixture::Computer& b = fixture.b();
        b.install(notes, u"Notes"_s);
        b.install(paint, u"Paint"_s);
        b.install(mail, u"Mail"_s);
        for (const QString& identifier : waiting)
            fixture.leavePending(b.name(), identifier + u".plist"_s, dark);
        // A folder where the preferences file should be: nothing can be moved over it.
        for (const QString& identifier : failing) {
            // The tree takes paths relative to its root, so the absolute preferences path is
            // converted. Writing a file below that path turns the path itself into a folder that
            // is not empty.
            const QString preferences = b.preferencesPath(identifier);
            QVERIFY(QFile::remove(preferences));
            fixture.tree().writeFile(
                QDir(fixture.tree().root()).relativeFilePath(preferences) + u"/occupied"_s, "x");
        }
        b.setRunning(running);

        // Stopped applications need just a focus change. Once one of them is running, the computer
        // has to be idle for its file to be applied.
        if (running.isEmpty())
            b.bringToFront(paint);
        else
            b.becomeIdle();
        fixture.run(30s);
        // The files of a pass are moved side by side: their notifications come in no fixed order.
        QStringList posted = b.notifications();
        // Sorted by text to match the table, since the order of posting is not fixed.
        posted.sort();
        QCOMPARE(posted, notifications);
        // A file that could not be moved keeps waiting, so the number left equals the number of
        // failures; the badge shows the same number.
        QCOMPARE(fixture.pendingFilesOf(b).size(), failing.size());
        // The badge was refreshed after the last file.
        QCOMPARE(b.dockTile().current(), failing.isEmpty() ? QString() : QString::number(failing.size()));
        QVERIFY(!b.operations().isExecuting());
    }

    // Only a GNUstep application has its domain read by the defaults tool before it starts again.
    void aRunningApplicationIsQuitAppliedAndRestartedOnceIdle_data() {
        // The kind decides how long the quit step waits, and the layout decides whether the
        // defaults tool runs.
        QTest::addColumn<PreferenceKind>("kind");
        QTest::addColumn<BundleLayout>("layout");
        QTest::addColumn<std::chrono::milliseconds>("quitWait");
        QTest::addRow("library") << PreferenceKind::library << BundleLayout::contents
                                 << OperationFactory::libraryQuitWait;
        QTest::addRow("container") << PreferenceKind::container << BundleLayout::contents
                                   << OperationFactory::containerQuitWait;
        QTest::addRow("GNUstep") << PreferenceKind::library << BundleLayout::gnustep
                                 << OperationFactory::libraryQuitWait;
    }
    // Steps through the chain by time: the quit step takes two quit waits, the move follows at
    // once, and the restart comes one replace delay later. Each boundary is checked on its own, so
    // a changed delay fails here.
    void aRunningApplicationIsQuitAppliedAndRestartedOnceIdle() {
        QFETCH(PreferenceKind, kind);
        QFETCH(BundleLayout, layout);
        QFETCH(std::chrono::milliseconds, quitWait);
        SyncFixture fixture;
        SyncFixture::Computer& b = receiver(fixture, kind, layout);
        b.setRunning({notes});

        // A focus change must leave a running application alone: the file keeps waiting and
        // nothing is quit.
        b.bringToFront(paint);
        fixture.run(30s);
        QCOMPARE(fixture.pendingFilesOf(b), QStringList{notesFile});
        QCOMPARE(SyncFixture::theme(b.preferencesPath(notes)), u"Light"_s);
        QVERIFY(b.workspace().terminated().isEmpty());

        const StandardOutputCapture output;
        b.becomeIdle();
        fixture.run();
        QCOMPARE(b.workspace().terminated(), QStringList{notes});
        // One millisecond before the second wait ends, Notes has been asked to quit but nothing
        // has been moved or announced.
        fixture.run(2 * quitWait - 1ms);
        QCOMPARE(fixture.pendingFilesOf(b), QStringList{notesFile});
        QVERIFY(b.notifications().isEmpty());

        // The last millisecond completes the quit. The file is moved at the same moment, so the
        // theme is Dark before Notes is started again.
        fixture.run(1ms);
        QCOMPARE(b.notifications(), QStringList{u"Notes: Quit Notes"_s});
        QVERIFY(fixture.pendingFilesOf(b).isEmpty());
        QCOMPARE(SyncFixture::theme(b.preferencesPath(notes)), u"Dark"_s);
        QVERIFY(b.workspace().launched().isEmpty());

        fixture.run(SyncController::replaceDelay);
        // Announced once it is back, with both what happened to it and that it runs again.
        QCOMPARE(b.notifications(),
                 (QStringList{u"Notes: Quit Notes"_s, u"Notes: Notes was updated and restarted"_s}));
        // The tool gets the identifier of the application as its argument. For the other layout no
        // command at all may have been run.
        QCOMPARE(b.shell().commands(), layout == BundleLayout::gnustep
                                           ? QStringList{OperationFactory::readDefaultsCommand + u' ' + notes}
                                           : QStringList());
        QCOMPARE(b.workspace().launched(), QStringList{notes});
        QCOMPARE(b.dockTile().current(), QString());
        QVERIFY(output.lines().isEmpty()); // the log line belongs to the other path
        QVERIFY(!b.operations().isExecuting());
    }

    // Each step starts only once the one before it has finished: quit, move the file into place, have the
    // domain read, start the application again. Every request notes the time, the preferences file as the
    // step finds it and what the queue holds then.
    // The step that has the domain read keeps its place for every application; only for a GNUstep one does it
    // run the tool.
    void theIdleChainRunsItsStepsOneAfterAnother_data() {
        QTest::addColumn<PreferenceKind>("kind");
        QTest::addColumn<BundleLayout>("layout");
        QTest::addColumn<std::chrono::milliseconds>("quitWait");
        QTest::addRow("library") << PreferenceKind::library << BundleLayout::contents
                                 << OperationFactory::libraryQuitWait;
        QTest::addRow("container") << PreferenceKind::container << BundleLayout::contents
                                   << OperationFactory::containerQuitWait;
        QTest::addRow("GNUstep, library")
            << PreferenceKind::library << BundleLayout::gnustep << OperationFactory::libraryQuitWait;
        QTest::addRow("GNUstep, container")
            << PreferenceKind::container << BundleLayout::gnustep << OperationFactory::containerQuitWait;
    }
    void theIdleChainRunsItsStepsOneAfterAnother() {
        QFETCH(PreferenceKind, kind);
        QFETCH(BundleLayout, layout);
        QFETCH(std::chrono::milliseconds, quitWait);
        SyncFixture fixture;
        SyncFixture::Computer& b = receiver(fixture, kind, layout);
        b.setRunning({notes});
        QStringList requests;
        // The workspace and the shell call this at the moment of a request, so it sees the state
        // the step starts from. It captures by reference, so the list, the fixture and the
        // computer have to outlive the last request.
        const auto note = [&](const QString& request) {
            int running = 0;
            int waiting = 0;
            // The conditional picks one of the two counters and the increment applies to it, so
            // the step making the request counts as running and the ones behind it as waiting.
            for (const auto& operation : b.operations().operationQueue().operations())
                ++(operation->isExecuting() ? running : waiting);
            requests << u"%1 at %2: %3, %4 running, %5 waiting"_s.arg(request)
                            .arg(fixture.dispatch().now().count())
                            .arg(SyncFixture::theme(b.preferencesPath(notes)))
                            .arg(running)
                            .arg(waiting);
        };
        b.workspace().setHook(note);
        b.shell().setHook(note);

        b.becomeIdle();
        fixture.run(30s);
        // The time of the requests after the move, in milliseconds: two quit waits for the quit
        // step and then the replace delay. With a quit wait of 100 and a delay of 50 it would be
        // 250.
        const qint64 moved = (2 * quitWait + SyncController::replaceDelay).count();
        // At the start the quit step itself runs, and three steps wait behind it: the move, the
        // reading of the domain and the restart. The file still has the old theme.
        QStringList expected{u"terminate %1 at 0: Light, 1 running, 3 waiting"_s.arg(notes)};
        // By now the quit and the move are done, so the theme is Dark and just the restart waits.
        if (layout == BundleLayout::gnustep)
            expected << u"%1 %2 at %3: Dark, 1 running, 1 waiting"_s
                            .arg(OperationFactory::readDefaultsCommand, notes)
                            .arg(moved);
        // The restart comes last with nothing behind it. Its time equals that of the reading,
        // since that step takes no time of the fixture.
        expected << u"launch %1 at %2: Dark, 1 running, 0 waiting"_s.arg(notes).arg(moved);
        QCOMPARE(requests, expected);
        QVERIFY(!b.operations().isExecuting());
    }

    // The file was moved before the restart failed, so the user hears that Notes was synced, but
    // not that it runs again.
    void aFailedRestartIsLoggedAndNotAnnounced() {
        SyncFixture fixture;
        SyncFixture::Computer& b = receiver(fixture);
        b.setRunning({notes});
        b.workspace().setFailsLaunch(notes);

        const StandardOutputCapture output;
        b.becomeIdle();
        fixture.run(30s);
        // The attempt is recorded even though it fails, which shows that the restart was tried,
        // and tried once.
        QCOMPARE(b.workspace().launched(), QStringList{notes});
        QCOMPARE(b.notifications(), (QStringList{u"Notes: Quit Notes"_s, u"Notes: Application synced"_s}));
        QCOMPARE(output.lines(),
                 QStringList{Log::debugForm(u"🍫 Could not restart Notes: no such application"_s)});
        QCOMPARE(SyncFixture::theme(b.preferencesPath(notes)), u"Dark"_s);
        QVERIFY(!b.operations().isExecuting());
    }

    void aStateOtherThanIdleDoesNothing_data() {
        QTest::addColumn<Machine::State>("state");
        QTest::addRow("active") << Machine::State::active;
        QTest::addRow("turned off") << Machine::State::turnedOff;
    }
    void aStateOtherThanIdleDoesNothing() {
        QFETCH(Machine::State, state);
        SyncFixture fixture;
        SyncFixture::Computer& b = receiver(fixture);
        fixture.leavePending(b.name(), paintFile, dark); // for a stopped application: idle would apply it
        b.setRunning({notes});

        // The state goes straight to the engine, so the test does not depend on how the computer
        // comes to report it.
        b.engine().applyPendingWhenIdle(state);
        fixture.run(30s);
        // Both files stay, the one for the running Notes and the one for the stopped Paint, so
        // neither way of applying was taken.
        QCOMPARE(fixture.pendingFilesOf(b), (QStringList{notesFile, paintFile}));
        QVERIFY(b.workspace().terminated().isEmpty());
        QVERIFY(b.notifications().isEmpty());
        QVERIFY(b.shell().commands().isEmpty());
    }

    void aTriggerDuringARunDoesNothing() {
        SyncFixture fixture;
        SyncFixture::Computer& b = receiver(fixture);
        b.setRunning({notes});
        b.becomeIdle();
        // One second is less than the quit takes: Notes has been told to quit, its file is not
        // moved yet and the queue is busy.
        fixture.run(1s);
        QCOMPARE(b.workspace().terminated(), QStringList{notes});
        QVERIFY(b.operations().isExecuting());

        // Arrives in the middle of the run, after that run has looked at what is waiting.
        fixture.leavePending(b.name(), paintFile, dark);
        // A focus change and a fresh turn to idle, either of which would normally apply Paint's
        // file. While the queue is busy they are dropped and not remembered, so the file still
        // waits after the run.
        b.bringToFront(mail);
        b.becomeActive();
        b.becomeIdle();
        fixture.run(30s);
        // Notes was quit once, so the second turn to idle started no second chain for it.
        QCOMPARE(b.workspace().terminated(), QStringList{notes});
        QCOMPARE(notificationsAbout(b, u"Notes"_s),
                 (QStringList{u"Notes: Quit Notes"_s, u"Notes: Notes was updated and restarted"_s}));
        QCOMPARE(fixture.pendingFilesOf(b), QStringList{paintFile});
        QCOMPARE(SyncFixture::theme(b.preferencesPath(paint)), u"Light"_s);
        QVERIFY(!b.operations().isExecuting());

        // Once the run is over, the next trigger takes the file that arrived meanwhile.
        b.bringToFront(mail);
        fixture.run(SyncController::replaceDelay);
        QCOMPARE(SyncFixture::theme(b.preferencesPath(paint)), u"Dark"_s);
        QVERIFY(fixture.pendingFilesOf(b).isEmpty());
    }

    void twoRunningApplicationsGetIndependentChains_data() {
        QTest::addColumn<bool>("paintIgnoresTerminate");
        QTest::addRow("both quit") << false;
        QTest::addRow("paint refuses to quit") << true;
    }
    void twoRunningApplicationsGetIndependentChains() {
        QFETCH(bool, paintIgnoresTerminate);
        SyncFixture fixture;
        SyncFixture::Computer& b = receiver(fixture);
        fixture.leavePending(b.name(), paintFile, dark);
        b.setRunning({notes, paint});
        // Paint then stays running after the request, which is how an application behaves that
        // refuses to quit.
        if (paintIgnoresTerminate)
            b.workspace().setIgnoresTerminate(paint);

        b.becomeIdle();
        fixture.run();
        const QStringList terminated = b.workspace().terminated();
        // Compared as sets, because the order of the two chains is not fixed.
        QCOMPARE(QSet(terminated.cbegin(), terminated.cend()), (QSet{notes, paint}));
        // Side by side: both quits end after the same two waits, not one after the other.
        fixture.run(2 * OperationFactory::libraryQuitWait);
        QCOMPARE(notificationsAbout(b, u"Notes"_s), QStringList{u"Notes: Quit Notes"_s});
        QCOMPARE(notificationsAbout(b, u"Paint"_s),
                 paintIgnoresTerminate ? QStringList() : QStringList{u"Paint: Quit Paint"_s});

        fixture.run(30s);
        QCOMPARE(notificationsAbout(b, u"Notes"_s),
                 (QStringList{u"Notes: Quit Notes"_s, u"Notes: Notes was updated and restarted"_s}));
        QCOMPARE(SyncFixture::theme(b.preferencesPath(notes)), u"Dark"_s);
        // The chain of an application that does not quit ends there: its file keeps waiting, its
        // preferences stay Light and it is not started again. Notes next to it is not held up.
        if (paintIgnoresTerminate) {
            QVERIFY(notificationsAbout(b, u"Paint"_s).isEmpty());
            QCOMPARE(fixture.pendingFilesOf(b), QStringList{paintFile});
            QCOMPARE(SyncFixture::theme(b.preferencesPath(paint)), u"Light"_s);
            QCOMPARE(b.workspace().launched(), QStringList{notes});
            QVERIFY(b.shell().commands().isEmpty());
        } else {
            QCOMPARE(notificationsAbout(b, u"Paint"_s),
                     (QStringList{u"Paint: Quit Paint"_s, u"Paint: Paint was updated and restarted"_s}));
            QVERIFY(fixture.pendingFilesOf(b).isEmpty());
            QCOMPARE(SyncFixture::theme(b.preferencesPath(paint)), u"Dark"_s);
            const QStringList launched = b.workspace().launched();
            // Both are started again, in no fixed order.
            QCOMPARE(QSet(launched.cbegin(), launched.cend()), (QSet{notes, paint}));
        }
        QVERIFY(!b.operations().isExecuting());
    }

    void nothingWaitingMeansNothingHappens_data() {
        QTest::addColumn<bool>("pendingFolder");
        QTest::addRow("an empty Pending folder") << true;
        QTest::addRow("no Pending folder") << false;
    }
    // Both triggers run with Notes running and Paint stopped, so either way of applying has a
    // candidate and still finds nothing to do.
    void nothingWaitingMeansNothingHappens() {
        QFETCH(bool, pendingFolder);
        SyncFixture fixture;
        SyncFixture::Computer& b = fixture.b();
        b.install(notes, u"Notes"_s);
        b.install(paint, u"Paint"_s);
        b.setRunning({notes});
        // The first sync creates the Pending folder; without it there is no such folder for this
        // computer.
        if (pendingFolder)
            QVERIFY(b.sync(notes).has_value());

        // An empty folder is a pass with nothing to do and returns a value, while a missing one is
        // reported as an error. The triggers below have to take both without any effect the user
        // can see.
        QCOMPARE(b.engine().applyPendingForStoppedApplications().has_value(), pendingFolder);
        b.becomeIdle();
        b.bringToFront(paint);
        fixture.run(30s);
        QVERIFY(b.workspace().terminated().isEmpty());
        QVERIFY(b.notifications().isEmpty());
        QVERIFY(b.shell().commands().isEmpty());
        QVERIFY(!b.operations().isExecuting());
    }

    void aFileOfNoKnownApplicationStaysAndIsCounted() {
        SyncFixture fixture;
        SyncFixture::Computer& b = fixture.b();
        b.install(paint, u"Paint"_s);
        // No installed application has this identifier, so neither trigger can find a place for
        // the file.
        fixture.leavePending(b.name(), u"com.example.unknown.plist"_s, dark);

        b.bringToFront(paint);
        b.becomeIdle();
        fixture.run(30s);
        QCOMPARE(fixture.pendingFilesOf(b), QStringList{u"com.example.unknown.plist"_s});
        QVERIFY(b.notifications().isEmpty());
        QVERIFY(b.shell().commands().isEmpty());

        // The badge counts the files that wait, including one that cannot be applied on this
        // computer.
        b.notificationCenter().post(NotificationCenter::becomeKey);
        fixture.run(SyncController::badgeRefreshDelay);
        QCOMPARE(b.dockTile().current(), u"1"_s);
    }

    // The window frame is this computer's: the rest of the file comes, the local frame stays; a file that
    // differs only there is used up without writing the preferences, quitting the application or announcing
    // anything.
    void excludedKeysKeepTheirLocalValues_data() {
        QTest::addColumn<bool>("running");
        QTest::addRow("a stopped application") << false;
        QTest::addRow("a running application at idle") << true;
    }
    void excludedKeysKeepTheirLocalValues() {
        QFETCH(bool, running);
        const QString frame = u"NSWindow Frame Main"_s;
        SyncFixture fixture;
        SyncFixture::Computer& b = fixture.b();
        b.install(notes, u"Notes"_s, PreferenceKind::library,
                  {{u"Theme"_s, u"Light"_s}, {frame, u"0 0 800 600"_s}});
        b.install(paint, u"Paint"_s);
        // Applies whatever waits by the trigger that suits the row. It runs twice, so the second
        // file meets the same conditions as the first.
        const auto apply = [&] {
            if (running) {
                b.setRunning({notes});
                b.becomeIdle();
            } else {
                b.bringToFront(paint);
            }
            fixture.run(30s);
        };

        // Theme and frame both differ from the local file. Just the theme may come over: Dark with
        // the local 0 0 800 600.
        fixture.leavePending(b.name(), notesFile, {{u"Theme"_s, u"Dark"_s}, {frame, u"0 0 1920 1080"_s}});
        apply();
        QVERIFY(fixture.pendingFilesOf(b).isEmpty());
        const auto applied = PropertyListReader::readFile(b.preferencesPath(notes));
        QVERIFY(applied.has_value());
        QVERIFY(*applied ==
                PlistValue(PlistValue::Dictionary{{u"Theme"_s, u"Dark"_s}, {frame, u"0 0 800 600"_s}}));
        // The theme is a real difference, so a running Notes is quit for it; a stopped one needs
        // no quitting.
        QCOMPARE(b.workspace().terminated(), running ? QStringList{notes} : QStringList());
        QVERIFY(!b.notifications().isEmpty());

        // State before the second file. Local theme and incoming theme are both Dark by then,
        // which leaves the frame as the one difference.
        const QStringList notificationsBefore = b.notifications();
        const QStringList terminatedBefore = b.workspace().terminated();
        QFile file(b.preferencesPath(notes));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        // The modification time also gives away a rewrite with the same bytes, which comparing the
        // content would miss.
        const QDateTime modified = QFileInfo(b.preferencesPath(notes)).lastModified();
        // Leaves the idle state, so that the second call of apply enters it anew.
        b.becomeActive();
        fixture.leavePending(b.name(), notesFile, {{u"Theme"_s, u"Dark"_s}, {frame, u"5 5 640 480"_s}});
        const StandardOutputCapture output;
        apply();
        QVERIFY(fixture.pendingFilesOf(b).isEmpty());
        QFile after(b.preferencesPath(notes));
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before);
        QCOMPARE(QFileInfo(b.preferencesPath(notes)).lastModified(), modified);
        QCOMPARE(b.workspace().terminated(), terminatedBefore);
        QCOMPARE(b.notifications(), notificationsBefore);
        // The one trace of the second file is this line: the file is gone from the pending folder,
        // but the user is told nothing.
        QCOMPARE(output.lines(),
                 QStringList{
                     Log::debugForm(u"🍫 Kept Notes as it is: only keys excluded on this computer differ"_s)});
        QVERIFY(!b.operations().isExecuting());
    }

    void aDamagedFileStaysAndQuitsNothing_data() {
        QTest::addColumn<QByteArray>("contents");
        // The length is passed because the data begins with a zero byte, at which a constructor
        // that looks for the end of the text would stop. Two control bytes and seven letters make
        // nine.
        QTest::addRow("not a property list") << QByteArray("\x00\x01garbage", 9);
        QTest::addRow("empty, still arriving") << QByteArray();
        QTest::addRow("half written") << QByteArray(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n<key>Theme</key>");
        // A complete, readable property list whose root is an array: it is refused for its type
        // and not for its syntax.
        QTest::addRow("an array") << QByteArray(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
            "<array><string>Dark</string></array></plist>");
    }
    void aDamagedFileStaysAndQuitsNothing() {
        QFETCH(QByteArray, contents);
        SyncFixture fixture;
        SyncFixture::Computer& b = receiver(fixture);
        const QString pending = fixture.pendingFile(b.name(), notesFile);
        // Overwrites the intact file that receiver left waiting, under the same name.
        fixture.tree().writeFile(QDir(fixture.tree().root()).relativeFilePath(pending), contents);
        b.setRunning({notes});

        // First with Notes running: the file has to be checked before the quit, or the user would
        // lose a running application for nothing.
        b.becomeIdle();
        fixture.run(30s);
        QVERIFY(b.workspace().terminated().isEmpty());
        // Then with Notes stopped, where the focus change would move the file if it were readable.
        b.setRunning({});
        b.bringToFront(paint);
        fixture.run(30s);
        QCOMPARE(fixture.pendingFilesOf(b), QStringList{notesFile});
        QCOMPARE(SyncFixture::theme(b.preferencesPath(notes)), u"Light"_s);
        QVERIFY(b.notifications().isEmpty());
        QVERIFY(b.shell().commands().isEmpty());

        // Tried again at the next trigger, once the whole file is there.
        fixture.leavePending(b.name(), notesFile, dark);
        b.bringToFront(mail);
        fixture.run(SyncController::replaceDelay);
        QCOMPARE(SyncFixture::theme(b.preferencesPath(notes)), u"Dark"_s);
        // The failed attempts have posted nothing, so the success is the single message.
        QCOMPARE(b.notifications(), QStringList{u"Notes: Application synced"_s});
    }

    void aFailedMoveAnnouncesNoSuccess_data() {
        QTest::addColumn<bool>("running");
        QTest::addColumn<QStringList>("notifications");
        QTest::addRow("a stopped application") << false << QStringList();
        // Notes had been quit before the move failed, so it is started again all the same. The
        // message says that it was restarted and leaves out any update.
        QTest::addRow("a running application at idle")
            << true << QStringList{u"Notes: Quit Notes"_s, u"Notes: Restarted Notes"_s};
    }
    void aFailedMoveAnnouncesNoSuccess() {
        QFETCH(bool, running);
        QFETCH(QStringList, notifications);
        SyncFixture fixture;
        SyncFixture::Computer& b = receiver(fixture);
        // A folder where the preferences file should be: nothing can be moved over it.
        const QString preferences = b.preferencesPath(notes);
        QVERIFY(QFile::remove(preferences));
        fixture.tree().writeFile(QDir(fixture.tree().root()).relativeFilePath(preferences) + u"/occupied"_s,
                                 "x");
        if (running)
            b.setRunning({notes});

        const StandardOutputCapture output;
        if (running)
            b.becomeIdle();
        else
            b.bringToFront(paint);
        fixture.run(30s);
        const QStringList lines = output.lines();
        // One line for one failure, whichever trigger led to it.
        QCOMPARE(lines.size(), 1);
        // The reason after the colon is left open. The debug form puts a closing character at the
        // end, which has to be cut off for the rest to serve as a prefix.
        QVERIFY2(lines.first().startsWith(Log::debugForm(u"🍫 Could not sync Notes: "_s).chopped(1)),
                 qPrintable(lines.first()));
        QCOMPARE(b.notifications(), notifications);
        QCOMPARE(fixture.pendingFilesOf(b), QStringList{notesFile});
        // The obstacle is still there, so the failed move has not cleared it away to make room.
        QVERIFY(QFileInfo(preferences).isDir());
    }

    // Another run (an `apply` on the command line, say) takes the file between this run's look and its
    // move: that is no failure of this run, and nothing of it is logged or announced here. Had the other run
    // died holding its claim, the next pass finds the claim and applies the file.
    void aFileTakenByAnotherRunIsNoFailure() {
        SyncFixture fixture;
        SyncFixture::Computer& b = receiver(fixture);
        const StandardOutputCapture output;
        b.bringToFront(paint);
        // The trigger has fired but the fixture's time has not moved on, so this run has seen the
        // file and not yet moved it.
        const ConfinedFolder pending = b.engine().pendingListing().value().folder;
        // Held in an optional so that the claim can be let go in the middle of the test, as when
        // its run ends.
        std::optional<PendingClaim> otherRun(PendingClaim::take(pending, notesFile).value());
        fixture.run(SyncController::replaceDelay);
        QVERIFY(b.engine().applyFailures().isEmpty());
        // The engine keeps such files apart from its failures, under the name the file had while
        // it was waiting.
        QCOMPARE(b.engine().takenByAnotherRun(), QSet{notesFile});
        QVERIFY(output.lines().isEmpty());
        QVERIFY(b.notifications().isEmpty());
        QCOMPARE(SyncFixture::theme(b.preferencesPath(notes)), u"Light"_s);

        // Still held: the next pass leaves it to its run.
        b.bringToFront(mail);
        fixture.run(SyncController::replaceDelay);
        QCOMPARE(SyncFixture::theme(b.preferencesPath(notes)), u"Light"_s);
        // The claim has renamed the file, so the folder lists it under its claimed name.
        QCOMPARE(fixture.pendingFilesOf(b), QStringList{otherRun->claimedName()});

        // Gives up the claim without the file having been applied. The next pass has to recognise
        // the claimed name as a file for Notes.
        otherRun.reset(); // its run dies
        b.bringToFront(paint);
        fixture.run(SyncController::replaceDelay);
        QCOMPARE(SyncFixture::theme(b.preferencesPath(notes)), u"Dark"_s);
        QVERIFY(fixture.pendingFilesOf(b).isEmpty());
        QCOMPARE(b.notifications(), QStringList{u"Notes: Application synced"_s});
        QVERIFY(b.engine().applyFailures().isEmpty());
    }

    // A run killed while writing beside a preferences file leaves a temporary file there; the first pass
    // removes ours once they are old, in every folder that holds the catalogue's preferences, and nothing
    // else.
    void oldTemporariesBesideThePreferencesGo() {
        SyncFixture fixture;
        SyncFixture::Computer& b = fixture.b();
        b.install(notes, u"Notes"_s);
        // A container application keeps its preferences in another folder than a library one, so
        // two folders have to be cleaned.
        b.install(paint, u"Paint"_s, PreferenceKind::container);
        const QString library = QFileInfo(b.preferencesPath(notes)).path();
        const QString container = QFileInfo(b.preferencesPath(paint)).path();
        // Two calls for the same file give different names, so an old and a fresh temporary can
        // lie side by side in the library folder.
        const QString oldOne = ConfinedFolder::temporaryName(notesFile);
        const QString oldInContainer = ConfinedFolder::temporaryName(paintFile);
        const QString fresh = ConfinedFolder::temporaryName(notesFile);
        // Begins like one of ours and is old enough, but does not have the form of our temporary
        // names, so it has to stay.
        const QString someoneElses = u".com.example.notes.plist.swp"_s;
        // QVERIFY inside the lambda returns from the lambda alone; the failure is still recorded
        // for the test.
        const auto write = [&](const QString& folder, const QString& name, bool old) {
            const QString path = fixture.tree().writeFile(
                QDir(fixture.tree().root()).relativeFilePath(folder) + u'/' + name, "partial");
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            if (old)
                QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-2 * 3600),
                                         QFileDevice::FileModificationTime));
        };
        write(library, oldOne, true);
        write(library, fresh, false);
        write(library, someoneElses, true);
        write(container, oldInContainer, true);
        QVERIFY(b.sync(notes).has_value());

        b.bringToFront(paint);
        fixture.run();
        // Asks for hidden entries too, because names with a leading dot would otherwise be left
        // out and the comparison would prove less.
        const auto everything = [](const QString& folder) {
            const QStringList names =
                QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            return QSet(names.cbegin(), names.cend());
        };
        // The old temporary is gone; the preferences file itself, the fresh temporary and the
        // foreign file remain.
        QCOMPARE(everything(library), (QSet{notesFile, fresh, someoneElses}));
        QCOMPARE(everything(container), QSet{paintFile});
    }

    void anEngineDestroyedDuringARunPostsNothing() {
        SyncFixture fixture;
        SyncFixture::Computer& b = receiver(fixture);
        b.setRunning({notes});
        b.becomeIdle();
        // Stops inside the quit wait: Notes has been told to quit, and the move and the restart
        // still lie ahead.
        fixture.run(1s);
        QCOMPARE(b.workspace().terminated(), QStringList{notes});

        // Takes the engine away while its chain is in the queue, so steps that finish later must
        // not reach back into it.
        b.shutDown();
        fixture.run(30s);
        // The queue finishes the chain it was given; only the engine's announcements are gone with it.
        QCOMPARE(SyncFixture::theme(b.preferencesPath(notes)), u"Dark"_s);
        QCOMPARE(b.workspace().launched(), QStringList{notes});
        // Not even the quit is announced, because it finished after the engine was gone.
        QVERIFY(b.notifications().isEmpty());
        QVERIFY(b.dockTile().labels().isEmpty());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The class with Q_OBJECT is
// defined in this source file, so the generated meta-object code is included after it.
QTEST_GUILESS_MAIN(tst_ApplyPending)
#include "tst_ApplyPending.moc"
