/*
 * Checks how an application's preferences are replaced with other content and how what was
 * replaced is kept for an undo. The callback route goes through a restorer built on one simulated
 * computer, and its answers are gathered while the fixture's time runs; the direct replace and the
 * choice of a version to undo to return their result at once. The tests meet in that computer's
 * history: a replace adds the content it overwrote, and the undo picks from what was added.
 */
#include "core/controllers/PreferencesHistory.h"
#include "core/controllers/PreferencesRestorer.h"
#include "core/controllers/RestoreSource.h"
#include "core/models/ExcludedKeys.h"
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

// An unopenable file gives a marker instead of an empty array, so a vanished file cannot pass for
// an empty one.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The tests compare whole files byte for byte, so expected and restored content both come from
// this one writer and format.
QByteArray themed(const QString& theme) {
    return PropertyListWriter::write(PlistValue::Dictionary{{u"Theme"_s, theme}}, PropertyListFormat::xml);
}

} // namespace

class tst_PreferencesRestorer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // `done` hears once of every restore: how the replace went, or that nothing was replaced because the
    // running application did not quit. Only a replace keeps the file it replaces, and a quit application is
    // started again.
    void everyRestoreEndsInOneAnswer_data() {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("quits");
        // `quits` also decides whether the body expects a replace, so it is true here although
        // there is nothing to quit.
        QTest::addRow("a stopped application") << false << true;
        QTest::addRow("a running application that quits") << true << true;
        QTest::addRow("a running application that does not quit") << true << false;
    }
    void everyRestoreEndsInOneAnswer() {
        QFETCH(bool, running);
        QFETCH(bool, quits);
        SyncFixture fixture;
        SyncFixture::Computer& computer = fixture.a();
        const Application application = computer.install(notes, u"Notes"_s);
        // Read before the restore, as the file is overwritten later and the kept version must
        // equal these bytes.
        const QByteArray before = contents(computer.preferencesPath(notes));
        if (running)
            computer.setRunning({notes});
        if (!quits)
            computer.workspace().setIgnoresTerminate(notes);

        PreferencesRestorer restorer({computer.operations(), computer.operationFactory(),
                                      computer.workspace(), fixture.dispatch(), computer.history()});
        // A list and not a single result, so that a second answer would show up in the count.
        QList<PreferencesRestorer::Result> answers;
        restorer.restore(application, themed(u"Dark"_s), u"undo"_s,
                         [&answers](const PreferencesRestorer::Result& result) { answers.append(result); });
        // Has to outlast the wait for an application that ignores the request to quit, since that
        // row expects its answer by now too.
        fixture.run(30s);

        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers.first().has_value(), quits);
        const auto versions = computer.history().versions(notes).value();
        if (quits) {
            QCOMPARE(contents(computer.preferencesPath(notes)), themed(u"Dark"_s));
            QCOMPARE(versions.size(), std::size_t(1));
            QCOMPARE(versions.front().reason, u"undo"_s);
            QCOMPARE(computer.history().content(notes, versions.front()).value(), before);
            // The answer names the copy it kept of what it replaced.
            QVERIFY(answers.first()->written);
            QCOMPARE(answers.first()->kept, std::optional<HistoryVersion>(versions.front()));
        } else {
            QCOMPARE(answers.first().error().code, PreferencesRestorer::notReplaced);
            QVERIFY(answers.first().error().description.contains(u"Notes did not quit"_s));
            QCOMPARE(contents(computer.preferencesPath(notes)), before);
            // Listing a history that holds nothing succeeds with no versions; it is not an error.
            QVERIFY(versions.empty());
        }
        // An application that ignores the request is listed here as well: this records being asked
        // to quit, not having quit.
        QCOMPARE(computer.workspace().terminated(), running ? QStringList{notes} : QStringList());
        // Only one that was running and did quit is started; a stopped one stays stopped.
        QCOMPARE(computer.workspace().launched(), running && quits ? QStringList{notes} : QStringList());
        QVERIFY(!computer.operations().isExecuting());
    }

    // A restore that differs only in excluded keys writes nothing and keeps nothing, and says so.
    void onlyExcludedKeysDifferingIsNoReplace() {
        SyncFixture fixture;
        SyncFixture::Computer& computer = fixture.a();
        const Application application = computer.install(notes, u"Notes"_s);
        const QByteArray before = contents(computer.preferencesPath(notes));
        // Theme is the only key that could differ, and it is excluded: going from Light to Dark
        // leaves nothing to write, which counts as success with `written` false and `kept` empty.
        const auto replaced = PreferencesRestorer::replace(
            computer.history(), application, ExcludedKeys(PreferenceKind::library, {u"Theme"_s}),
            themed(u"Dark"_s), u"undo"_s);
        QVERIFY(replaced);
        QVERIFY(!replaced->written);
        QVERIFY(!replaced->kept);
        QCOMPARE(contents(computer.preferencesPath(notes)), before);
        QVERIFY(computer.history().versions(notes)->empty());
    }

    // The undo takes the newest version that differs from the file as it is, so a second undo undoes the
    // first.
    void undoTakesTheNewestVersionThatDiffers() {
        SyncFixture fixture;
        SyncFixture::Computer& computer = fixture.a();
        const Application application = computer.install(notes, u"Notes"_s);
        // With no version kept yet there is nothing to go back to.
        QVERIFY(
            !RestoreSource::undo(computer.history(), application, contents(computer.preferencesPath(notes))));
        QVERIFY(computer.history().keep(notes, themed(u"Blue"_s), u"applied from laptop"_s));
        // Sets the two versions apart in time, so that Dark is clearly the newer.
        fixture.run(1s);
        QVERIFY(computer.history().keep(notes, themed(u"Dark"_s), u"applied from laptop"_s));

        // The current content is passed in, so the file itself need not change: Light equals
        // neither version, and the newest, Dark, is taken.
        const auto newest = RestoreSource::undo(computer.history(), application, themed(u"Light"_s));
        QVERIFY(newest);
        QCOMPARE(newest->content, themed(u"Dark"_s));
        // The reason describes the coming restore, not the version found, which was kept as
        // "applied from laptop".
        QCOMPARE(newest->reason, u"undo"_s);
        // The file is the dark version now: the undo goes one further back.
        const auto older = RestoreSource::undo(computer.history(), application, themed(u"Dark"_s));
        QVERIFY(older);
        QCOMPARE(older->content, themed(u"Blue"_s));
        const auto none = RestoreSource::undoVersion({}, themed(u"Dark"_s));
        QVERIFY(!none);
    }
};

QTEST_GUILESS_MAIN(tst_PreferencesRestorer)
#include "tst_PreferencesRestorer.moc"
