/*
 * Follows an applied preferences file from its notification to the Undo that takes it back. A
 * fixture with two computers leaves a file pending on the second one, switching applications lets
 * it be applied, and the resulting notification carries an AppliedReplace that names the history
 * version to put back. Pressing its action leads through NotificationUndoController to
 * PreferencesRestorer, which changes the file and the history, and a second notification reports
 * the outcome. The undo controller has to exist before the apply, or no action is offered. The
 * tests run the fixture before they check what an apply or a press did to the files.
 */
#include "core/controllers/NotificationController.h"
#include "core/controllers/NotificationUndoController.h"
#include "core/controllers/PreferencesRestorer.h"
#include "core/controllers/RestoreSource.h"
#include "core/models/HistoryRetention.h"
#include "core/models/Settings.h"
#include "plist/PropertyListReader.h"
#include "plist/PropertyListWriter.h"
#include "support/SyncFixture.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace quillory;
using namespace quillory::test;

namespace {

const QString notes = u"com.example.notes"_s;
const QString paint = u"com.example.paint"_s;
// The name under which a file for Notes is left pending, as opposed to the identifier used for
// lookups.
const QString notesFile = u"com.example.notes.plist"_s;

// Returns a marker instead of an empty array when the file cannot be opened, so a missing file
// never compares equal to an empty one.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Studio and laptop both sync Notes; a dark file from studio waits on the laptop.
SyncFixture::Computer& receiver(SyncFixture& fixture) {
    // Both computers sync Notes first, which gives them a common starting point for the dark file.
    // Paint is only installed, so that a test can bring it to the front and move Notes to the
    // background.
    for (SyncFixture::Computer* computer : {&fixture.a(), &fixture.b()}) {
        computer->install(notes, u"Notes"_s);
        computer->install(paint, u"Paint"_s);
        // QVERIFY cannot be used here, because it returns without a value and this function has to
        // return a reference.
        if (!computer->sync(notes))
            qFatal("cannot sync");
    }
    // Left only after both syncs, so the dark file is newer than what the two computers already
    // share. It stays pending until a test makes the receiver switch applications or become idle.
    fixture.leavePending(fixture.b().name(), notesFile, {{u"Theme"_s, u"Dark"_s}});
    return fixture.b();
}

// Requires exactly one action, and compares the type of its context too: QVariant::value() would
// quietly give a default AppliedReplace for a context of another type.
bool offersUndo(const UserNotification& notification) {
    return notification.actions.size() == 1 &&
           notification.actions.constFirst().identifier == NotificationController::undoAction &&
           notification.actions.constFirst().title == NotificationController::undoTitle &&
           notification.actions.constFirst().context.metaType() == QMetaType::fromType<AppliedReplace>();
}

// The apply an Undo is about.
AppliedReplace appliedOf(const UserNotification& notification) {
    // With no action, value(0) gives a default one and the result is an empty AppliedReplace
    // rather than a crash. Check offersUndo() first where the difference matters.
    return notification.actions.value(0).context.value<AppliedReplace>();
}

// A whole preferences file with Theme as its only key, used as content to restore or to keep in
// the history.
QByteArray themed(const QString& theme) {
    return PropertyListWriter::write(PlistValue::Dictionary{{u"Theme"_s, theme}}, PropertyListFormat::xml);
}

// The Theme of a version of the history.
QString themeOf(const PreferencesHistory& history, const HistoryVersion& version) {
    // A version whose content cannot be fetched is turned into a read error, so both failures end
    // in the same "<unreadable>" marker. A readable dictionary without the key gives "<no theme>",
    // so a failed comparison shows which of the two happened.
    const auto content = history.content(notes, version);
    const auto read = content ? PropertyListReader::read(*content) : std::unexpected(PropertyListReadError{});
    if (!read || !read->isDictionary())
        return u"<unreadable>"_s;
    return PlistValue::stringEntry(read->dictionary(), u"Theme"_s).value_or(u"<no theme>"_s);
}

// Restores `content` the way the window and `quillory undo` do, and waits for it.
void restore(SyncFixture& fixture, PreferencesRestorer& restorer, const Application& application,
             const QByteArray& content) {
    // The callback writes to this local variable, so the fixture has to run before the function
    // returns. A restore that never reports back leaves it false and fails like one that reports
    // an error.
    bool restored = false;
    restorer.restore(
        application, content, u"restored from the history"_s,
        [&restored](const PreferencesRestorer::Result& result) { restored = result.has_value(); });
    fixture.run(30s);
    // A failure here leaves only this helper. The calling test carries on, though it is already
    // marked as failed.
    QVERIFY(restored);
}

} // namespace

class tst_NotificationUndo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The notification of an applied file offers "Undo" while someone handles it; pressing it puts back what
    // the apply replaced, through the restorer, and says so in a notification without an Undo of its own.
    void undoOnTheNotificationPutsBackWhatTheApplyReplaced_data() {
        QTest::addColumn<bool>("running");
        QTest::addRow("a stopped application") << false;
        QTest::addRow("a running application at idle") << true;
    }
    void undoOnTheNotificationPutsBackWhatTheApplyReplaced() {
        QFETCH(bool, running);
        SyncFixture fixture;
        SyncFixture::Computer& b = receiver(fixture);
        // Declared before the undo controller that is given it, so it is destroyed after it. The
        // other tests keep the same order.
        PreferencesRestorer restorer({b.operations(), b.operationFactory(), b.workspace(), fixture.dispatch(),
                                      b.history(), &b.defaults()});
        int undone = 0;
        NotificationUndoController undo(
            {b.notificationController(), b.engine(), b.history(), restorer, fixture.dispatch()},
            [&undone] { ++undone; });
        // Kept as raw bytes, because the undo has to restore the very same file and not just an
        // equal Theme.
        const QByteArray before = contents(b.preferencesPath(notes));
        // Two ways to get the pending file applied: a running Notes is replaced once the computer
        // is idle, a stopped one when another application comes to the front.
        if (running) {
            b.setRunning({notes});
            b.becomeIdle();
        } else {
            b.bringToFront(paint);
        }
        fixture.run(30s);
        QCOMPARE(SyncFixture::theme(b.preferencesPath(notes)), u"Dark"_s);
        // Copied, so it stays as it was when pressing the action adds further notifications.
        const UserNotification applied = b.userNotifications().notifications().constLast();
        QCOMPARE(applied.identifier, notes);
        QVERIFY(offersUndo(applied));

        // Pressed by application identifier here; later tests pass the notification itself to
        // reach an older one.
        QVERIFY(b.userNotifications().press(notes, NotificationController::undoAction));
        fixture.run(30s);
        QCOMPARE(contents(b.preferencesPath(notes)), before);
        // The callback has to fire once for the one undo, not again for the notification that
        // reports it.
        QCOMPARE(undone, 1);
        const auto versions = b.history().versions(notes).value();
        // Versions come newest first, so the front one is what the undo just put away.
        QCOMPARE(versions.front().reason, u"undo"_s);
        // The dark file it undid is kept, so the undo can itself be undone.
        const auto kept = PropertyListReader::read(b.history().content(notes, versions.front()).value());
        QVERIFY(kept && kept->isDictionary());
        QCOMPARE(PlistValue::stringEntry(kept->dictionary(), u"Theme"_s), std::optional<QString>(u"Dark"_s));
        const UserNotification said = b.userNotifications().notifications().constLast();
        QCOMPARE(said.identifier, notes);
        QCOMPARE(said.body, NotificationUndoController::undoneNotice(u"Notes"_s));
        QVERIFY(said.actions.isEmpty());
        // The expected 2 is one launch after the apply and one after the undo. A stopped
        // application is not covered by this check.
        if (running)
            QCOMPARE(b.workspace().launched().count(notes), 2);
        // Its own notification offers nothing more to press.
        QVERIFY(!b.userNotifications().press(notes, NotificationController::undoAction));
    }

    // A waiting file that leaves the local content as it is (only this computer changed since the last
    // exchange) replaced nothing: its notification offers nothing to undo.
    void anApplyThatKeepsTheLocalFileOffersNoUndo() {
        SyncFixture fixture;
        SyncFixture::Computer& b = receiver(fixture);
        PreferencesRestorer restorer({b.operations(), b.operationFactory(), b.workspace(), fixture.dispatch(),
                                      b.history(), &b.defaults()});
        NotificationUndoController undo(
            {b.notificationController(), b.engine(), b.history(), restorer, fixture.dispatch()});
        // The first apply makes Dark the content of the last exchange. Blue is then a change on
        // this computer only, and the second dark file brings nothing new against it.
        b.bringToFront(paint);
        fixture.run(30s);
        // Shows that an apply does offer Undo in this setup, so its absence further down means
        // something.
        QVERIFY(offersUndo(b.userNotifications().notifications().constLast()));
        b.changePreference(notes, u"Theme"_s, u"Blue"_s);
        const QByteArray changed = contents(b.preferencesPath(notes));
        // The index of the first notification that can come from the second file; the earlier ones
        // may well offer Undo.
        const qsizetype before = b.userNotifications().notifications().size();
        fixture.leavePending(b.name(), notesFile, {{u"Theme"_s, u"Dark"_s}});
        // Paint is already in front from the first apply, so Notes has to come forward before
        // Paint can take over from it again.
        b.bringToFront(notes);
        b.bringToFront(paint);
        fixture.run(30s);
        QCOMPARE(contents(b.preferencesPath(notes)), changed);
        // An empty pending list shows that the file was dealt with. Without this check, a file
        // still waiting would pass the test as well.
        QVERIFY(fixture.pendingFilesOf(b).isEmpty());
        const QList<UserNotification> shown = b.userNotifications().notifications();
        for (qsizetype index = before; index < shown.size(); ++index)
            QVERIFY(!offersUndo(shown.at(index)));
    }

    // Without anyone to handle it (a one-off command, gone before it could be pressed) no Undo is offered.
    void noUndoIsOfferedWhereNobodyHandlesIt() {
        // Differs from the other tests in that no NotificationUndoController is built, and that
        // alone has to remove the action.
        SyncFixture fixture;
        SyncFixture::Computer& b = receiver(fixture);
        b.bringToFront(paint);
        fixture.run(30s);
        QCOMPARE(SyncFixture::theme(b.preferencesPath(notes)), u"Dark"_s);
        // The loop below would pass without checking anything if the list were empty.
        QVERIFY(!b.userNotifications().notifications().isEmpty());
        for (const UserNotification& notification : b.userNotifications().notifications())
            QVERIFY(notification.actions.isEmpty());
    }

    // An Undo for an application that is gone from the catalogue, or whose version the history never had,
    // changes nothing.
    void anUndoWithNothingToPutBackChangesNothing() {
        SyncFixture fixture;
        // No file is applied here and Notes is not synced, so the history holds no version that
        // could match.
        SyncFixture::Computer& a = fixture.a();
        a.install(notes, u"Notes"_s);
        PreferencesRestorer restorer({a.operations(), a.operationFactory(), a.workspace(), fixture.dispatch(),
                                      a.history(), &a.defaults()});
        int undone = 0;
        NotificationUndoController undo(
            {a.notificationController(), a.engine(), a.history(), restorer, fixture.dispatch()},
            [&undone] { ++undone; });
        const QByteArray before = contents(a.preferencesPath(notes));
        // An apply that never took place. The 5 is the length of "light", the content hashed next
        // to it. The second hash is that of the current file, so the file looks unchanged since
        // the apply and only the absent version stands in the way.
        const AppliedReplace never{HistoryVersion{u"20270101T000000000Z-0123456789abcdef.plist"_s,
                                                  QDateTime::currentDateTimeUtc(), u"applied from studio"_s,
                                                  PreferencesHistory::hashOf("light"), 5},
                                   PreferencesHistory::hashOf(before)};
        // Called directly, since no notification exists to press. The first identifier belongs to
        // no installed application; the second belongs to Notes, but with a version its history
        // lacks.
        undo.undo(u"com.example.gone"_s, never);
        undo.undo(notes, never);
        fixture.run(30s);
        QCOMPARE(contents(a.preferencesPath(notes)), before);
        QVERIFY(a.history().versions(notes)->empty());
        QCOMPARE(undone, 0);
        // The undo must not stay silent: Notes gets a notification that gives the reason.
        QCOMPARE(a.userNotifications().lastOf(notes)->body,
                 NotificationUndoController::nothingUndoneNotice(NotificationUndoController::noLongerKept));
    }

    // Undo on an apply's notification puts back the version that apply kept, whatever happened since, and
    // says what it did: the file may have changed since (a restore, the user, a later apply), and what it
    // held then goes into the history; a version no longer in the history changes nothing.
    void undoUndoesThatApply_data() {
        // Selects the step that the test performs between the apply and the press. The theme
        // column is what the file must hold after the press, not before it.
        QTest::addColumn<QString>("since");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("said");
        // The Theme the history keeps of what the undo replaced; empty when it replaced nothing.
        QTest::addColumn<QString>("keptByTheUndo");
        const QString notesName = u"Notes"_s;
        // The plain case: the apply turned Light into Dark, the undo brings back Light, and Dark
        // moves into the history.
        QTest::addRow("nothing") << u"nothing"_s << u"Light"_s
                                 << NotificationUndoController::undoneNotice(notesName) << u"Dark"_s;
        // The file already holds Light when the action is pressed, so there is nothing to replace
        // and nothing to keep.
        QTest::addRow("an undo from the window") << u"undo"_s << u"Light"_s
                                                 << NotificationUndoController::nothingUndoneNotice(
                                                        u"Notes is already as it was before that sync"_s)
                                                 << QString();
        QTest::addRow("a restore of another version")
            << u"restore"_s << u"Light"_s << NotificationUndoController::putBackOverChangesNotice(notesName)
            << u"Green"_s;
        QTest::addRow("a change by the user")
            << u"user"_s << u"Light"_s << NotificationUndoController::putBackOverChangesNotice(notesName)
            << u"Blue"_s;
        // The file goes from Light to Dark to Red. The pressed action belongs to the first apply,
        // so Light comes back rather than Dark, and Red is what the history gains.
        QTest::addRow("a later apply")
            << u"apply"_s << u"Light"_s << NotificationUndoController::putBackOverChangesNotice(notesName)
            << u"Red"_s;
        // The file goes through Green back to Dark, the value the apply wrote. Nothing newer is
        // overwritten, so the notice is not the one about changes, yet it is not the plain undone
        // notice either.
        QTest::addRow("a restore and one back to what the apply wrote")
            << u"restore and back"_s << u"Light"_s << NotificationUndoController::putBackNotice(notesName)
            << u"Dark"_s;
        // Dark and Light differ only in Theme. With that key excluded the undo has nothing left to
        // change, so Dark stays.
        QTest::addRow("the key excluded") << u"excluded"_s << u"Dark"_s
                                          << NotificationUndoController::nothingUndoneNotice(
                                                 u"only keys excluded on this computer differ"_s)
                                          << QString();
        // A version pruned from the history and one whose content is damaged get the same notice,
        // and in both cases the file keeps Dark.
        QTest::addRow("the version pruned")
            << u"pruned"_s << u"Dark"_s
            << NotificationUndoController::nothingUndoneNotice(NotificationUndoController::noLongerKept)
            << QString();
        QTest::addRow("the version damaged")
            << u"damaged"_s << u"Dark"_s
            << NotificationUndoController::nothingUndoneNotice(NotificationUndoController::noLongerKept)
            << QString();
    }
    void undoUndoesThatApply() {
        QFETCH(QString, since);
        QFETCH(QString, theme);
        QFETCH(QString, said);
        QFETCH(QString, keptByTheUndo);
        SyncFixture fixture;
        SyncFixture::Computer& b = receiver(fixture);
        PreferencesRestorer restorer({b.operations(), b.operationFactory(), b.workspace(), fixture.dispatch(),
                                      b.history(), &b.defaults()});
        int undone = 0;
        NotificationUndoController undo(
            {b.notificationController(), b.engine(), b.history(), restorer, fixture.dispatch()},
            [&undone] { ++undone; });
        b.bringToFront(paint);
        fixture.run(30s);
        QCOMPARE(SyncFixture::theme(b.preferencesPath(notes)), u"Dark"_s);
        // Copied before the steps below, because some of them lead to newer notifications for
        // Notes and the press has to use this one.
        const UserNotification applied = *b.userNotifications().lastOf(notes);
        QVERIFY(offersUndo(applied));
        // The action has to carry the very version that the apply added to the history, which is
        // the newest one at this point.
        QCOMPARE(appliedOf(applied).kept, b.history().versions(notes)->front());

        const Application application = b.application(notes);
        if (since == u"undo"_s) {
            // The source is worked out from the history and the current local content, then
            // restored without the notification, so the undo controller plays no part in this
            // step.
            const auto source = RestoreSource::undo(b.history(), application,
                                                    PreferencesRestorer::localContent(application).value());
            QVERIFY(source);
            restore(fixture, restorer, application, source->content);
        } else if (since == u"restore"_s) {
            restore(fixture, restorer, application, themed(u"Green"_s));
        } else if (since == u"restore and back"_s) {
            // Two separate restores, so the history grows although the file ends with the Theme it
            // started from.
            restore(fixture, restorer, application, themed(u"Green"_s));
            restore(fixture, restorer, application, themed(u"Dark"_s));
        } else if (since == u"user"_s) {
            b.changePreference(notes, u"Theme"_s, u"Blue"_s);
        } else if (since == u"apply"_s) {
            // A second file from the other side. Notes comes forward and goes back again, so that
            // the switch to Paint gets it applied.
            fixture.leavePending(b.name(), notesFile, {{u"Theme"_s, u"Red"_s}});
            b.bringToFront(notes);
            b.bringToFront(paint);
            fixture.run(30s);
            QCOMPARE(SyncFixture::theme(b.preferencesPath(notes)), u"Red"_s);
        } else if (since == u"excluded"_s) {
            // Changes the settings only; the file still holds Dark.
            QVERIFY(Settings(b.defaults()).addExcludedKeys(notes, {u"Theme"_s}).has_value());
        } else if (since == u"pruned"_s) {
            // As many new versions as the history may hold push out the one the apply kept. Each
            // has its own Theme, "0", "1" and so on, and the preferences file itself is not
            // touched.
            for (int index = 0; index < HistoryRetention::maxVersions; ++index)
                QVERIFY(b.history().keep(notes, themed(QString::number(index)), u"test"_s));
        } else if (since == u"damaged"_s) {
            // Overwrites the stored version in place, so its name is still there but its content
            // is no longer what was kept. The QFile closes at the end of this block, which gets
            // the bytes to disk before the press.
            QFile entry(b.history().root() + u'/' + notes + u'/' + appliedOf(applied).kept.name);
            QVERIFY(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
            entry.write("not a version");
        }
        // These three are taken after the step above and right before the press, so any difference
        // found later comes from the undo alone.
        const QByteArray beforeUndo = contents(b.preferencesPath(notes));
        const auto versionsBefore = b.history().versions(notes).value();
        const qsizetype launchesBefore = b.workspace().launched().size();

        // The old notification stays on screen; its Undo is pressed now.
        QVERIFY(b.userNotifications().press(applied, NotificationController::undoAction));
        fixture.run(30s);
        QCOMPARE(SyncFixture::theme(b.preferencesPath(notes)), theme);
        QCOMPARE(b.userNotifications().lastOf(notes)->body, said);
        QVERIFY(b.userNotifications().lastOf(notes)->actions.isEmpty());
        const auto versions = b.history().versions(notes).value();
        // An empty value stands for an undo that replaced nothing: file bytes, list of versions
        // and number of launches must all be as before.
        if (keptByTheUndo.isEmpty()) {
            QCOMPARE(contents(b.preferencesPath(notes)), beforeUndo);
            QCOMPARE(versions, versionsBefore);
            QCOMPARE(b.workspace().launched().size(), launchesBefore);
        } else {
            QCOMPARE(undone, 1);
            // Exactly one version is added, holding what the file had just before the press. After
            // a change by the user that is Blue, while the file goes back to Light.
            QCOMPARE(versions.size(), versionsBefore.size() + 1);
            QCOMPARE(versions.front().reason, u"undo"_s);
            QCOMPARE(themeOf(b.history(), versions.front()), keptByTheUndo);
        }
    }

    // Two applies of one application, their notifications pressed in either order: each puts back what it
    // replaced.
    void twoAppliesEachUndoTheirOwn_data() {
        QTest::addColumn<bool>("newerFirst");
        QTest::addRow("the newer one first") << true;
        QTest::addRow("the older one first") << false;
    }
    void twoAppliesEachUndoTheirOwn() {
        QFETCH(bool, newerFirst);
        SyncFixture fixture;
        SyncFixture::Computer& b = receiver(fixture);
        PreferencesRestorer restorer({b.operations(), b.operationFactory(), b.workspace(), fixture.dispatch(),
                                      b.history(), &b.defaults()});
        NotificationUndoController undo(
            {b.notificationController(), b.engine(), b.history(), restorer, fixture.dispatch()});
        b.bringToFront(paint);
        fixture.run(30s);
        // Fetched before the second apply, after which lastOf() returns the newer notification.
        const UserNotification first = *b.userNotifications().lastOf(notes);
        fixture.leavePending(b.name(), notesFile, {{u"Theme"_s, u"Red"_s}});
        b.bringToFront(notes);
        b.bringToFront(paint);
        fixture.run(30s);
        QCOMPARE(SyncFixture::theme(b.preferencesPath(notes)), u"Red"_s);
        const UserNotification second = *b.userNotifications().lastOf(notes);
        QVERIFY(offersUndo(first) && offersUndo(second));
        // The first apply replaced Light and the second replaced Dark. Were the two contexts
        // equal, the undo could not tell which version to put back.
        QVERIFY(!(appliedOf(first) == appliedOf(second)));

        const QString name = u"Notes"_s;
        // A failed QVERIFY in here leaves only the lambda, so the comparisons after the call still
        // run.
        const auto press = [&](const UserNotification& notification) {
            QVERIFY(b.userNotifications().press(notification, NotificationController::undoAction));
            fixture.run(30s);
        };
        // Undoing the second apply turns Red into Dark as a plain undo. The file then holds what
        // the first apply wrote, so undoing that one gives Light without a notice about changes,
        // though not as a plain undo any more.
        if (newerFirst) {
            press(second);
            QCOMPARE(SyncFixture::theme(b.preferencesPath(notes)), u"Dark"_s);
            QCOMPARE(b.userNotifications().lastOf(notes)->body,
                     NotificationUndoController::undoneNotice(name));
            press(first);
            QCOMPARE(SyncFixture::theme(b.preferencesPath(notes)), u"Light"_s);
            QCOMPARE(b.userNotifications().lastOf(notes)->body,
                     NotificationUndoController::putBackNotice(name));
        } else {
            // The first apply's Undo finds Red, which it did not write, and puts Light over it.
            // The second then finds Light instead of its own Red and puts back Dark, so both
            // notices mention changes.
            press(first);
            QCOMPARE(SyncFixture::theme(b.preferencesPath(notes)), u"Light"_s);
            QCOMPARE(b.userNotifications().lastOf(notes)->body,
                     NotificationUndoController::putBackOverChangesNotice(name));
            press(second);
            QCOMPARE(SyncFixture::theme(b.preferencesPath(notes)), u"Dark"_s);
            QCOMPARE(b.userNotifications().lastOf(notes)->body,
                     NotificationUndoController::putBackOverChangesNotice(name));
        }
        // Nothing was lost on the way: every content the file held is in the history.
        QStringList themes;
        // The order of presses changes which versions are added, so only the presence of each
        // Theme is checked, not the order or the number of versions.
        const auto versions = b.history().versions(notes).value();
        for (const HistoryVersion& version : versions)
            themes.append(themeOf(b.history(), version));
        for (const QString& held : {u"Light"_s, u"Dark"_s, u"Red"_s})
            QVERIFY2(themes.contains(held), qPrintable(themes.join(u", "_s)));
    }

    // A merge's notification carries Undo too: it puts back the local file from before the merge, byte for
    // byte.
    void undoOfAMergePutsBackTheFileFromBeforeIt() {
        SyncFixture fixture;
        SyncFixture::Computer& b = receiver(fixture);
        PreferencesRestorer restorer({b.operations(), b.operationFactory(), b.workspace(), fixture.dispatch(),
                                      b.history(), &b.defaults()});
        NotificationUndoController undo(
            {b.notificationController(), b.engine(), b.history(), restorer, fixture.dispatch()});
        b.bringToFront(paint);
        fixture.run(30s);
        // Both sides change another key since the dark file: the next one is merged.
        b.changePreference(notes, u"Font"_s, u"Serif"_s);
        // Taken after the font change, so it holds Dark together with Serif. An undo that went
        // back to the state before the dark file would lose the font.
        const QByteArray beforeMerge = contents(b.preferencesPath(notes));
        // The incoming file has Theme but no Font, so a plain replacement would drop Serif; both
        // values being there afterwards shows a merge.
        fixture.leavePending(b.name(), notesFile, {{u"Theme"_s, u"Red"_s}});
        b.bringToFront(notes);
        b.bringToFront(paint);
        fixture.run(30s);
        const auto merged = b.preferences(notes);
        QVERIFY(merged);
        QCOMPARE(PlistValue::stringEntry(*merged, u"Theme"_s), std::optional<QString>(u"Red"_s));
        QCOMPARE(PlistValue::stringEntry(*merged, u"Font"_s), std::optional<QString>(u"Serif"_s));
        const UserNotification notice = *b.userNotifications().lastOf(notes);
        // Makes sure the notification pressed below comes from the merge and not from the earlier
        // apply.
        QVERIFY(notice.body.startsWith(u"Merged with "_s));
        QVERIFY(offersUndo(notice));

        QVERIFY(b.userNotifications().press(notice, NotificationController::undoAction));
        fixture.run(30s);
        QCOMPARE(contents(b.preferencesPath(notes)), beforeMerge);
        QCOMPARE(b.userNotifications().lastOf(notes)->body,
                 NotificationUndoController::undoneNotice(u"Notes"_s));
    }

    // Two applications applied in one pass: each notification's Undo puts back its own application only.
    void twoApplicationsEachUndoTheirOwn() {
        SyncFixture fixture;
        SyncFixture::Computer& b = receiver(fixture);
        // receiver() syncs only Notes, so Paint needs the same common starting point on both
        // computers before a file for it is left pending.
        for (SyncFixture::Computer* computer : {&fixture.a(), &fixture.b()})
            QVERIFY(computer->sync(paint));
        fixture.leavePending(b.name(), u"com.example.paint.plist"_s, {{u"Theme"_s, u"Red"_s}});
        PreferencesRestorer restorer({b.operations(), b.operationFactory(), b.workspace(), fixture.dispatch(),
                                      b.history(), &b.defaults()});
        NotificationUndoController undo(
            {b.notificationController(), b.engine(), b.history(), restorer, fixture.dispatch()});
        // A third application comes to the front, which leaves both Notes and Paint in the
        // background so that both pending files can be applied in the same run.
        b.install(u"com.example.mail"_s, u"Mail"_s);
        b.bringToFront(u"com.example.mail"_s);
        fixture.run(30s);
        QCOMPARE(SyncFixture::theme(b.preferencesPath(notes)), u"Dark"_s);
        QCOMPARE(SyncFixture::theme(b.preferencesPath(paint)), u"Red"_s);
        QVERIFY(offersUndo(*b.userNotifications().lastOf(notes)));

        // Paint goes first and Notes is checked in between: it must still be Dark, which shows
        // that the press did not reach the other application.
        QVERIFY(b.userNotifications().press(paint, NotificationController::undoAction));
        fixture.run(30s);
        QCOMPARE(SyncFixture::theme(b.preferencesPath(paint)), u"Light"_s);
        QCOMPARE(SyncFixture::theme(b.preferencesPath(notes)), u"Dark"_s);
        QVERIFY(b.userNotifications().press(notes, NotificationController::undoAction));
        fixture.run(30s);
        QCOMPARE(SyncFixture::theme(b.preferencesPath(notes)), u"Light"_s);
        QCOMPARE(SyncFixture::theme(b.preferencesPath(paint)), u"Light"_s);
        // The undo of Notes came later, and the last word on Paint must still be its own notice.
        QCOMPARE(b.userNotifications().lastOf(paint)->body,
                 NotificationUndoController::undoneNotice(u"Paint"_s));
    }

    // A file that was not there before replaced nothing the history could give back: no Undo.
    void anApplyOverNoFileOffersNoUndo() {
        SyncFixture fixture;
        SyncFixture::Computer& b = receiver(fixture);
        PreferencesRestorer restorer({b.operations(), b.operationFactory(), b.workspace(), fixture.dispatch(),
                                      b.history(), &b.defaults()});
        NotificationUndoController undo(
            {b.notificationController(), b.engine(), b.history(), restorer, fixture.dispatch()});
        // Removed while the dark file is still pending, so the apply finds no local content to
        // keep as a version.
        QVERIFY(QFile::remove(b.preferencesPath(notes)));
        b.bringToFront(paint);
        fixture.run(30s);
        QCOMPARE(SyncFixture::theme(b.preferencesPath(notes)), u"Dark"_s);
        const std::optional<UserNotification> applied = b.userNotifications().lastOf(notes);
        QVERIFY(applied);
        // The apply is still announced with the usual notice; only the action is absent.
        QCOMPARE(applied->body, SyncController::syncedNotice);
        QVERIFY(applied->actions.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_NotificationUndo)
#include "tst_NotificationUndo.moc"
