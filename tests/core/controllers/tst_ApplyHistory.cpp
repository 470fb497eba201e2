/*
 * Tests that a preferences file arriving from another computer replaces the local one only after
 * the local one has been kept in the history. The helpers set up two computers in a SyncFixture,
 * leave a file pending for the second and bring about the apply, either with Notes stopped or with
 * Notes running on an idle computer. The tests then look at the local file, the kept versions and
 * the pending files. Time is the fixture's own and moves only when the fixture runs, so exact
 * times can be compared.
 */
#include "core/controllers/OperationFactory.h"
#include "core/controllers/PreferencesHistory.h"
#include "core/controllers/SyncController.h"
#include "core/platform/Log.h"
#include "support/StandardOutputCapture.h"
#include "support/SyncFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace quillory;
using namespace quillory::test;

namespace {

const QString notes = u"com.example.notes"_s;
const QString paint = u"com.example.paint"_s;
// Has to be the identifier plus ".plist", as this is the file that must land on the preferences of
// Notes.
const QString notesFile = u"com.example.notes.plist"_s;
const PlistValue::Dictionary dark{{u"Theme"_s, u"Dark"_s}};

QByteArray contents(const QString& path) {
    QFile file(path);
    // A file that can't be opened gives a marker, so it can't be mistaken for an empty one in a
    // comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Studio and laptop both sync Notes; a file from studio waits on the laptop.
SyncFixture::Computer& receiver(SyncFixture& fixture) {
    // Paint is installed but not synced; it is there so that applyOn has another application to
    // bring to the front.
    for (SyncFixture::Computer* computer : {&fixture.a(), &fixture.b()}) {
        computer->install(notes, u"Notes"_s);
        computer->install(paint, u"Paint"_s);
        // Ends the whole program, because QVERIFY returns without a value and can't be used in a
        // function that returns a reference.
        if (!computer->sync(notes))
            qFatal("cannot sync");
    }
    fixture.leavePending(fixture.b().name(), notesFile, dark);
    return fixture.b();
}

void applyOn(SyncFixture& fixture, SyncFixture::Computer& computer, bool running) {
    if (running) {
        computer.setRunning({notes});
        computer.becomeIdle();
    } else {
        computer.bringToFront(paint);
    }
    // Long enough to take in the two quit waits that a running application costs before its file
    // is replaced.
    fixture.run(30s);
}

} // namespace

class tst_ApplyHistory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void anAppliedFileKeepsTheLocalOneFirst_data() {
        QTest::addColumn<bool>("running");
        QTest::addRow("a stopped application") << false;
        QTest::addRow("a running application at idle") << true;
    }
    void anAppliedFileKeepsTheLocalOneFirst() {
        QFETCH(bool, running);
        SyncFixture fixture;
        SyncFixture::Computer& b = receiver(fixture);
        // Taken after the file was left pending and before anything is applied, so it holds the
        // content that the history must give back byte for byte.
        const QByteArray before = contents(b.preferencesPath(notes));
        const QDateTime start = fixture.now();

        applyOn(fixture, b, running);
        QCOMPARE(SyncFixture::theme(b.preferencesPath(notes)), u"Dark"_s);
        const auto versions = b.history().versions(notes);
        QVERIFY(versions);
        QCOMPARE(versions->size(), std::size_t(1));
        QCOMPARE(versions->front().reason, u"applied from "_s + fixture.a().name());
        // When it was replaced: at once, or once the running application was quit.
        QCOMPARE(versions->front().time, start + (running ? 2 * OperationFactory::libraryQuitWait : 0ms));
        QCOMPARE(b.history().content(notes, versions->front()).value(), before);
        // Beside the program's other data, never in the shared folder.
        QVERIFY(b.history().root().startsWith(b.home() + u"/.local/share/Quillory/History"_s));
        QVERIFY(!b.history().root().startsWith(fixture.destination()));
    }

    // The same content again replaces nothing worth keeping; a different one is kept once more.
    void onlyWhatIsReplacedIsKept() {
        SyncFixture fixture;
        SyncFixture::Computer& b = receiver(fixture);
        applyOn(fixture, b, false);
        fixture.leavePending(b.name(), notesFile, dark);
        applyOn(fixture, b, false);
        // The second apply brought the dark file onto a dark file, so the count stays at the one
        // version from the first.
        QCOMPARE(b.history().versions(notes)->size(), std::size_t(1));
        fixture.leavePending(b.name(), notesFile, {{u"Theme"_s, u"Blue"_s}});
        applyOn(fixture, b, false);
        QCOMPARE(SyncFixture::theme(b.preferencesPath(notes)), u"Blue"_s);
        const auto versions = b.history().versions(notes).value();
        // The original was kept by the first apply and the dark file by the third; the second
        // added nothing.
        QCOMPARE(versions.size(), std::size_t(2));
        // The newest is the dark file that the blue one replaced.
        const QString kept =
            fixture.tree().writeFile(u"kept.plist"_s, b.history().content(notes, versions.front()).value());
        // The kept bytes were written to a file of their own because theme reads from a path.
        QCOMPARE(SyncFixture::theme(kept), u"Dark"_s);
    }

    // No copy, no replace: the local file stays, the pending file waits, the failure is said.
    void aHistoryThatCannotBeWrittenStopsTheApply_data() {
        QTest::addColumn<bool>("running");
        QTest::addRow("a stopped application") << false;
        QTest::addRow("a running application at idle") << true;
    }
    void aHistoryThatCannotBeWrittenStopsTheApply() {
        QFETCH(bool, running);
        SyncFixture fixture;
        SyncFixture::Computer& b = receiver(fixture);
        const QByteArray before = contents(b.preferencesPath(notes));
        // A plain file where the History folder belongs.
        fixture.tree().writeFile(QDir(fixture.tree().root()).relativeFilePath(b.history().root()), "x");

        // Must start before the apply, or the message about the failure would be missed.
        const StandardOutputCapture output;
        applyOn(fixture, b, running);
        QCOMPARE(contents(b.preferencesPath(notes)), before);
        // Still pending, so the file from the other computer isn't lost with the failed apply.
        QCOMPARE(fixture.pendingFilesOf(b), QStringList{notesFile});
        QVERIFY2(
            output.lines().join(u'\n').contains(u"Could not sync Notes: Cannot keep a copy in the history"_s),
            qPrintable(output.lines().join(u'\n')));
        QVERIFY(!b.notifications().contains(u"Notes: Application synced"_s));
        // The failure is also recorded in the engine, once, though the fixture ran for the full
        // thirty seconds.
        QCOMPARE(b.engine().applyFailures().size(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_ApplyHistory)
#include "tst_ApplyHistory.moc"
