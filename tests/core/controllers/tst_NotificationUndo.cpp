#include "core/controllers/NotificationController.h"
#include "core/controllers/NotificationUndoController.h"
#include "core/controllers/PreferencesRestorer.h"
#include "plist/PropertyListReader.h"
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
const QString notesFile = u"com.example.notes.plist"_s;

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Studio and laptop both sync Notes; a dark file from studio waits on the laptop.
SyncFixture::Computer& receiver(SyncFixture& fixture) {
    for (SyncFixture::Computer* computer : {&fixture.a(), &fixture.b()}) {
        computer->install(notes, u"Notes"_s);
        computer->install(paint, u"Paint"_s);
        if (!computer->sync(notes))
            qFatal("cannot sync");
    }
    fixture.leavePending(fixture.b().name(), notesFile, {{u"Theme"_s, u"Dark"_s}});
    return fixture.b();
}

bool offersUndo(const UserNotification& notification) {
    return notification.actions == QList<UserNotification::Action>{{NotificationController::undoAction,
                                                                    NotificationController::undoTitle}};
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
        PreferencesRestorer restorer({b.operations(), b.operationFactory(), b.workspace(), fixture.dispatch(),
                                      b.history(), &b.defaults()});
        int undone = 0;
        NotificationUndoController undo(
            {b.notificationController(), b.engine(), b.history(), restorer, fixture.dispatch()},
            [&undone] { ++undone; });
        const QByteArray before = contents(b.preferencesPath(notes));
        if (running) {
            b.setRunning({notes});
            b.becomeIdle();
        } else {
            b.bringToFront(paint);
        }
        fixture.run(30s);
        QCOMPARE(SyncFixture::theme(b.preferencesPath(notes)), u"Dark"_s);
        const UserNotification applied = b.userNotifications().notifications().constLast();
        QCOMPARE(applied.identifier, notes);
        QVERIFY(offersUndo(applied));

        QVERIFY(b.userNotifications().press(notes, NotificationController::undoAction));
        fixture.run(30s);
        QCOMPARE(contents(b.preferencesPath(notes)), before);
        QCOMPARE(undone, 1);
        const auto versions = b.history().versions(notes).value();
        QCOMPARE(versions.front().reason, u"undo"_s);
        // The dark file it undid is kept, so the undo can itself be undone.
        const auto kept = PropertyListReader::read(b.history().content(notes, versions.front()).value());
        QVERIFY(kept && kept->isDictionary());
        QCOMPARE(PlistValue::stringEntry(kept->dictionary(), u"Theme"_s), std::optional<QString>(u"Dark"_s));
        const UserNotification said = b.userNotifications().notifications().constLast();
        QCOMPARE(said.identifier, notes);
        QCOMPARE(said.body, NotificationUndoController::undoneNotice(u"Notes"_s));
        QVERIFY(said.actions.isEmpty());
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
        b.bringToFront(paint);
        fixture.run(30s);
        QVERIFY(offersUndo(b.userNotifications().notifications().constLast()));
        b.changePreference(notes, u"Theme"_s, u"Blue"_s);
        const QByteArray changed = contents(b.preferencesPath(notes));
        const qsizetype before = b.userNotifications().notifications().size();
        fixture.leavePending(b.name(), notesFile, {{u"Theme"_s, u"Dark"_s}});
        b.bringToFront(notes);
        b.bringToFront(paint);
        fixture.run(30s);
        QCOMPARE(contents(b.preferencesPath(notes)), changed);
        QVERIFY(fixture.pendingFilesOf(b).isEmpty());
        const QList<UserNotification> shown = b.userNotifications().notifications();
        for (qsizetype index = before; index < shown.size(); ++index)
            QVERIFY(!offersUndo(shown.at(index)));
    }

    // Without anyone to handle it (a one-off command, gone before it could be pressed) no Undo is offered.
    void noUndoIsOfferedWhereNobodyHandlesIt() {
        SyncFixture fixture;
        SyncFixture::Computer& b = receiver(fixture);
        b.bringToFront(paint);
        fixture.run(30s);
        QCOMPARE(SyncFixture::theme(b.preferencesPath(notes)), u"Dark"_s);
        QVERIFY(!b.userNotifications().notifications().isEmpty());
        for (const UserNotification& notification : b.userNotifications().notifications())
            QVERIFY(notification.actions.isEmpty());
    }

    // An Undo for an application that is gone from the catalogue, or with nothing to undo, changes nothing.
    void anUndoWithNothingToPutBackChangesNothing() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        a.install(notes, u"Notes"_s);
        PreferencesRestorer restorer({a.operations(), a.operationFactory(), a.workspace(), fixture.dispatch(),
                                      a.history(), &a.defaults()});
        int undone = 0;
        NotificationUndoController undo(
            {a.notificationController(), a.engine(), a.history(), restorer, fixture.dispatch()},
            [&undone] { ++undone; });
        const QByteArray before = contents(a.preferencesPath(notes));
        undo.undo(u"com.example.gone"_s);
        undo.undo(notes);
        fixture.run(30s);
        QCOMPARE(contents(a.preferencesPath(notes)), before);
        QVERIFY(a.history().versions(notes)->empty());
        QCOMPARE(undone, 0);
        QVERIFY(a.notifications().constLast().contains(u"Nothing was undone: Notes has nothing to undo"_s));
    }
};

QTEST_GUILESS_MAIN(tst_NotificationUndo)
#include "tst_NotificationUndo.moc"
