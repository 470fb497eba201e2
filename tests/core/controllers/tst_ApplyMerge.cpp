/*
 * Runs complete apply passes between two simulated computers and checks how a waiting preferences
 * file is combined with the local one by means of a remembered base. A test installs the same
 * dictionary on both computers, plants a base, a local change and a waiting file, then changes the
 * frontmost application and lets the fixture's time run. The outcome is read back from the
 * preferences file, the pending folder, the log, the notifications, the history and the stored
 * bases. An applied file is used up, so a test that compares its bytes has to read them before the
 * pass.
 */
#include "core/controllers/MergeBase.h"
#include "core/controllers/PreferencesHistory.h"
#include "core/controllers/SyncController.h"
#include "plist/PropertyListReader.h"
#include "plist/PropertyListWriter.h"
#include "support/StandardOutputCapture.h"
#include "support/SyncFixture.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace quillory;
using namespace quillory::test;

// QTest keeps table cells by their meta type, so the type of the dictionary columns has to be
// known to it. The macro specialises a Qt template and therefore stands outside the anonymous
// namespace.
Q_DECLARE_METATYPE(quillory::PlistValue)

namespace {

using Dictionary = PlistValue::Dictionary;

const QString notes = u"com.example.notes"_s;
const QString paint = u"com.example.paint"_s;
const QString notesFile = u"com.example.notes.plist"_s;
// The common ancestor of the merges. The counts in the expected messages are differences from
// these three values: a local Size of 14 and Font of Mono make two changes.
const Dictionary original{
    {u"Theme"_s, u"Light"_s}, {u"Size"_s, PlistValue::fromInteger(12)}, {u"Font"_s, u"Serif"_s}};

// Overlays the changes on a copy of the original. A key the original lacks is added, and no key
// can be removed this way. For example, Theme set to Dark gives Dark, 12 and Serif.
Dictionary with(std::initializer_list<std::pair<const QString, PlistValue>> changes) {
    Dictionary result = original;
    for (const auto& [key, value] : changes)
        result.insert_or_assign(key, value);
    return result;
}

// A file that cannot be opened yields a marker instead of empty bytes, so a failed comparison
// tells a missing file from an empty one.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A plain function cannot end the calling test through QVERIFY, so a failure aborts the program. A
// short write counts as a failure too. The file is closed on return, which puts the bytes on disk
// before the pass reads them.
void write(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Unreadable content and a root that is no dictionary both give an empty optional. That compares
// unequal to any dictionary, so callers can compare the result directly without checking it first.
std::optional<Dictionary> dictionaryOf(const QByteArray& content) {
    const auto read = PropertyListReader::read(content);
    if (!read || !read->isDictionary())
        return std::nullopt;
    return read->dictionary();
}

QString logOf(const StandardOutputCapture& output) {
    return output.lines().join(u'\n');
}

// Studio and laptop both sync Notes, each with the original preferences.
void syncNotes(SyncFixture& fixture) {
    for (SyncFixture::Computer* computer : {&fixture.a(), &fixture.b()}) {
        computer->install(notes, u"Notes"_s, PreferenceKind::library, original);
        // Paint is installed but not synced; it is there to take the front from Notes.
        computer->install(paint, u"Paint"_s);
        if (!computer->sync(notes))
            qFatal("cannot sync");
    }
}

// A focus change on the computer: its waiting files of applications that are not running are applied, and
// its changes of applications that left the front are pushed.
void leaveFor(SyncFixture& fixture, SyncFixture::Computer& computer, const QString& identifier) {
    computer.bringToFront(identifier);
    // Long enough for the pass to move its files and announce them, so callers can check the
    // results right afterwards.
    fixture.run(30s);
}

} // namespace

// A slot whose name ends in _data fills the table for the slot without that ending, which QTest
// then runs once per row, with a new fixture each time.
class tst_ApplyMerge : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A waiting file against the local file and what both computers last had in common.
    void applyPaths_data() {
        QTest::addColumn<bool>("hasBase");
        QTest::addColumn<PlistValue>("local");
        QTest::addColumn<bool>("binary");
        QTest::addColumn<PlistValue>("incoming");
        // Empty: the incoming file byte for byte; the local file itself: it stays as it was.
        QTest::addColumn<PlistValue>("result");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("notification");
        QTest::addColumn<QString>("logLine");

        // The two sides touch different keys: dark changes Theme, mine changes Size and Font. Put
        // together they merge without a conflict.
        const Dictionary dark = with({{u"Theme"_s, u"Dark"_s}});
        const Dictionary mine = with({{u"Size"_s, PlistValue::fromInteger(14)}, {u"Font"_s, u"Mono"_s}});
        // Without a base nothing tells which side changed a key, so the local Size and Font are
        // not kept; they survive in the history.
        QTest::addRow("no base: the incoming file as it came")
            << false << PlistValue(mine) << false << PlistValue(dark) << PlistValue()
            << u"applied from studio"_s << u"Notes: Application synced"_s << QString();
        QTest::addRow("the local file equals the base: the incoming file as it came")
            << true << PlistValue(original) << false << PlistValue(dark) << PlistValue()
            << u"applied from studio"_s << u"Notes: Application synced"_s << QString();
        // The incoming file equals the base, so there is nothing to take over. It is used up
        // without a write, a notification or a history entry, and leaves just the log line.
        QTest::addRow("only the local side changed: the local file stays")
            << true << PlistValue(mine) << false << PlistValue(original) << PlistValue(mine) << QString()
            << QString()
            << u"🍫 Kept the preferences of Notes as they are: the file from studio brings no change they do not hold"_s;
        // Against Light, 12 and Serif the local file brings 14 and Mono and the incoming one
        // brings Dark. The result takes all three; Font and Size are the two changes kept, named
        // in alphabetical order.
        QTest::addRow("both changed other keys: merged")
            << true << PlistValue(mine) << false << PlistValue(dark)
            << PlistValue(with({{u"Size"_s, PlistValue::fromInteger(14)},
                                {u"Font"_s, u"Mono"_s},
                                {u"Theme"_s, u"Dark"_s}}))
            << u"merged with studio"_s << u"Notes: Merged with studio; 2 of your changes kept"_s
            << u"🍫 Merged Notes with studio: kept Font, Size; replaced nothing (in the history)"_s;
        // The same merge as in the row before, from a binary local file: the format of the result
        // follows the file being replaced.
        QTest::addRow("both changed, a binary local file stays binary")
            << true << PlistValue(mine) << true << PlistValue(dark)
            << PlistValue(with({{u"Size"_s, PlistValue::fromInteger(14)},
                                {u"Font"_s, u"Mono"_s},
                                {u"Theme"_s, u"Dark"_s}}))
            << u"merged with studio"_s << u"Notes: Merged with studio; 2 of your changes kept"_s
            << u"🍫 Merged Notes with studio: kept Font, Size; replaced nothing (in the history)"_s;
        // Theme was Light and is now Blue here and Dark there, so Dark wins and Blue counts as
        // replaced. Size changed from 12 on the local side alone and is kept. That makes one kept
        // and one replaced.
        QTest::addRow("both changed one key differently: incoming wins")
            << true << PlistValue(with({{u"Theme"_s, u"Blue"_s}, {u"Size"_s, PlistValue::fromReal(14.0)}}))
            << false << PlistValue(dark)
            << PlistValue(with({{u"Theme"_s, u"Dark"_s}, {u"Size"_s, PlistValue::fromInteger(14)}}))
            << u"merged with studio"_s
            << u"Notes: Merged with studio; 1 of your changes kept, 1 replaced (in History)"_s
            << u"🍫 Merged Notes with studio: kept Size; replaced Theme (in the history)"_s;
        // The frame differs on both sides and would go to the incoming file if it were an ordinary
        // key. Being excluded, it stays local and counts neither as kept nor as replaced, which
        // leaves Size as the one change kept.
        QTest::addRow("an excluded key keeps its local value in a merge")
            << true
            << PlistValue(with(
                   {{u"Size"_s, PlistValue::fromInteger(14)}, {u"NSWindow Frame Main"_s, u"0 0 10 10"_s}}))
            << false
            << PlistValue(with({{u"Theme"_s, u"Dark"_s}, {u"NSWindow Frame Main"_s, u"5 5 20 20"_s}}))
            << PlistValue(with({{u"Size"_s, PlistValue::fromInteger(14)},
                                {u"Theme"_s, u"Dark"_s},
                                {u"NSWindow Frame Main"_s, u"0 0 10 10"_s}}))
            << u"merged with studio"_s << u"Notes: Merged with studio; 1 of your changes kept"_s
            << u"🍫 Merged Notes with studio: kept Size; replaced nothing (in the history)"_s;
        // The one local change loses its conflict, so the merged content equals the incoming file
        // and its bytes are expected unchanged. It is still reported as a merge, because a local
        // value was replaced.
        QTest::addRow("nothing of the local side survives: the incoming file as it came")
            << true << PlistValue(with({{u"Theme"_s, u"Blue"_s}})) << false << PlistValue(dark)
            << PlistValue() << u"merged with studio"_s
            << u"Notes: Merged with studio; 0 of your changes kept, 1 replaced (in History)"_s
            << u"🍫 Merged Notes with studio: kept nothing; replaced Theme (in the history)"_s;
    }
    // Notes is not running here, so a change of the frontmost application is enough to have its
    // file applied.
    void applyPaths() {
        QFETCH(bool, hasBase);
        QFETCH(PlistValue, local);
        QFETCH(bool, binary);
        QFETCH(PlistValue, incoming);
        QFETCH(PlistValue, result);
        QFETCH(QString, reason);
        QFETCH(QString, notification);
        QFETCH(QString, logLine);

        SyncFixture fixture;
        syncNotes(fixture);
        SyncFixture::Computer& b = fixture.b();
        // The row without a base relies on syncNotes leaving none behind; the other rows plant the
        // original as if it had come in from the other computer.
        if (hasBase)
            QVERIFY(b.bases().rememberReceived(notes,
                                               PropertyListWriter::write(original, PropertyListFormat::xml)));
        // Kept as bytes, because both an untouched local file and the version in the history are
        // compared byte for byte.
        const QByteArray localBytes = PropertyListWriter::write(
            local.dictionary(), binary ? PropertyListFormat::binary : PropertyListFormat::xml);
        write(b.preferencesPath(notes), localBytes);
        fixture.leavePending(b.name(), notesFile, incoming.dictionary());
        const QByteArray incomingBytes = contents(fixture.pendingFile(b.name(), notesFile));

        // Capturing starts after the setup, so the log lines of the first sync do not count.
        const StandardOutputCapture output;
        leaveFor(fixture, b, paint);
        const QByteArray now = contents(b.preferencesPath(notes));
        // An incoming file taken whole and a local file left alone must match to the byte. A
        // merged file is written anew, so its content is compared, and its format by the signature
        // with which a binary property list begins.
        if (result.isDictionary() && result.dictionary().empty()) {
            QCOMPARE(now, incomingBytes);
        } else if (result == local) {
            QCOMPARE(now, localBytes);
        } else {
            QVERIFY(dictionaryOf(now) == result.dictionary());
            QCOMPARE(now.startsWith("bplist"), binary);
        }
        QCOMPARE(fixture.pendingFilesOf(b), QStringList());
        // Only what was written is announced.
        QCOMPARE(logOf(output).contains(u"🍫 Synced Notes"_s), !notification.isEmpty());
        if (logLine.isEmpty())
            QVERIFY2(!logOf(output).contains(u"🍫 Merged"_s) && !logOf(output).contains(u"🍫 Kept"_s),
                     qPrintable(logOf(output)));
        else
            QVERIFY2(logOf(output).contains(logLine), qPrintable(logOf(output)));
        QCOMPARE(b.notifications(), notification.isEmpty() ? QStringList() : QStringList{notification});

        // What it replaced is in the history under its reason, byte for byte.
        const auto versions = b.history().versions(notes).value();
        if (reason.isEmpty()) {
            // Nothing was overwritten, so there is nothing to bring back.
            QCOMPARE(versions.size(), std::size_t(0));
        } else {
            QCOMPARE(versions.size(), std::size_t(1));
            QCOMPARE(versions.front().reason, reason);
            QCOMPARE(b.history().content(notes, versions.front()).value(), localBytes);
        }
        // What came in is the base from now on.
        QCOMPARE(b.bases().contents(notes).received, incomingBytes);
        // Notes was not in front in this test, so its preferences were not pushed and no pushed
        // base stands beside the received one.
        QVERIFY(b.bases().contents(notes).pushed.empty());
    }

    // Both computers change other keys while neither has the other's file yet; each ends with both changes,
    // and an undo on one brings back its own file from before the merge.
    void twoComputersApartEndWithBothChanges() {
        SyncFixture fixture;
        syncNotes(fixture);
        SyncFixture::Computer& a = fixture.a();
        SyncFixture::Computer& b = fixture.b();
        // A first exchange: studio's change is applied on the laptop.
        a.bringToFront(notes);
        fixture.run();
        a.changePreference(notes, u"Size"_s, PlistValue::fromInteger(13));
        leaveFor(fixture, a, paint);
        leaveFor(fixture, b, paint);
        // Size 13 is now common to both computers and forms the ground for the merges below.
        QCOMPARE(b.preferences(notes)->at(u"Size"_s), PlistValue::fromInteger(13));

        // Apart: Notes runs on the laptop, and each computer changes another key and leaves Notes.
        b.setRunning({notes});
        b.bringToFront(notes);
        a.bringToFront(notes);
        fixture.run();
        a.changePreference(notes, u"Theme"_s, u"Dark"_s);
        b.changePreference(notes, u"Font"_s, u"Mono"_s);
        const QByteArray laptopBefore = contents(b.preferencesPath(notes));
        // Studio leaves first, when the laptop has sent nothing yet, so its pass finds no file.
        // The laptop then pushes its own change while studio's file waits for Notes to quit. In
        // the other order studio would merge at once.
        leaveFor(fixture, a, paint);
        leaveFor(fixture, b, paint);
        QCOMPARE(fixture.pendingFilesOf(a), QStringList{notesFile});
        QCOMPARE(fixture.pendingFilesOf(b), QStringList{notesFile});

        // Once Notes has quit on the laptop, each computer merges the other's file.
        b.setRunning({});
        // Bringing Notes to the front is a focus change like any other here: the fixture does not
        // count Notes as running, so the waiting file is applied.
        leaveFor(fixture, b, notes);
        leaveFor(fixture, a, notes);
        // From 13, Light and Serif studio went to Dark and the laptop to Mono. Both merges reach
        // the same dictionary, each keeping one change of its own and replacing none.
        const Dictionary both =
            with({{u"Size"_s, PlistValue::fromInteger(13)}, {u"Theme"_s, u"Dark"_s}, {u"Font"_s, u"Mono"_s}});
        QVERIFY(a.preferences(notes) == both);
        QVERIFY(b.preferences(notes) == both);
        QVERIFY2(a.notifications().contains(u"Notes: Merged with laptop; 1 of your changes kept"_s),
                 qPrintable(a.notifications().join(u'\n')));
        QVERIFY2(b.notifications().contains(u"Notes: Merged with studio; 1 of your changes kept"_s),
                 qPrintable(b.notifications().join(u'\n')));
        // What each merge kept goes out as a change; the other already holds it, so nothing changes more.
        leaveFor(fixture, a, paint);
        leaveFor(fixture, b, paint);
        leaveFor(fixture, a, notes);
        leaveFor(fixture, b, notes);
        QVERIFY(a.preferences(notes) == both);
        QVERIFY(b.preferences(notes) == both);
        // Empty folders on both sides show that the exchange comes to rest instead of sending the
        // same content back and forth.
        QCOMPARE(fixture.pendingFilesOf(a), QStringList());
        QCOMPARE(fixture.pendingFilesOf(b), QStringList());

        // The laptop's file before the merge is the newest version in its history.
        const auto versions = b.history().versions(notes).value();
        // Taking the front of an empty list is undefined, so this has to be checked first.
        QVERIFY(!versions.empty());
        QCOMPARE(versions.front().reason, u"merged with studio"_s);
        QCOMPARE(b.history().content(notes, versions.front()).value(), laptopBefore);
    }

    // A merge's changes that the other computer lacks go out at the next push pass, even when nothing
    // changes locally after it.
    void whatAMergeKeptGoesToTheOtherComputer() {
        SyncFixture fixture;
        syncNotes(fixture);
        SyncFixture::Computer& b = fixture.b();
        QVERIFY(
            b.bases().rememberReceived(notes, PropertyListWriter::write(original, PropertyListFormat::xml)));
        b.changePreference(notes, u"Font"_s, u"Mono"_s);
        fixture.leavePending(b.name(), notesFile, with({{u"Theme"_s, u"Dark"_s}}));
        leaveFor(fixture, b, paint);
        const Dictionary both = with({{u"Theme"_s, u"Dark"_s}, {u"Font"_s, u"Mono"_s}});
        QVERIFY(b.preferences(notes) == both);
        // The pass that merged does not push as well: studio has nothing waiting yet.
        QCOMPARE(fixture.pendingFilesOf(fixture.a()), QStringList());
        // Notes has to come to the front and leave it again, since its changes are pushed when it
        // leaves.
        leaveFor(fixture, b, notes);
        leaveFor(fixture, b, paint);
        QCOMPARE(fixture.pendingFilesOf(fixture.a()), QStringList{notesFile});
        // The push carries the whole merged dictionary, including the Theme that studio had sent
        // itself.
        QVERIFY(dictionaryOf(contents(fixture.pendingFile(fixture.a().name(), notesFile))) == both);
        // The push is a base beside what came in.
        QCOMPARE(b.bases().contents(notes).pushed.size(), std::size_t(1));
    }

    // A running application quit for a merge at idle is announced once it is back, with what the merge did.
    void aRunningApplicationIsMergedAtIdle() {
        SyncFixture fixture;
        syncNotes(fixture);
        SyncFixture::Computer& b = fixture.b();
        QVERIFY(
            b.bases().rememberReceived(notes, PropertyListWriter::write(original, PropertyListFormat::xml)));
        b.changePreference(notes, u"Font"_s, u"Mono"_s);
        fixture.leavePending(b.name(), notesFile, with({{u"Theme"_s, u"Dark"_s}}));
        // Were Notes stopped, the file could be applied without quitting anything; running, it has
        // to wait until the computer is idle.
        b.setRunning({notes});
        b.becomeIdle();
        fixture.run(30s);
        QVERIFY(b.preferences(notes) == with({{u"Theme"_s, u"Dark"_s}, {u"Font"_s, u"Mono"_s}}));
        // The whole list is compared, so a separate message for the applied file would fail the
        // test: the merge and the restart share one.
        QCOMPARE(b.notifications(),
                 (QStringList{u"Notes: Quit Notes"_s,
                              u"Notes: Merged with studio; 1 of your changes kept; Notes was restarted"_s}));
    }

    // A base that cannot be used is no base: the file comes in as it is, and the reason is logged once.
    void aBadBaseIsNoBase_data() {
        QTest::addColumn<QString>("kind");
        QTest::addRow("a link") << u"link"_s;
        QTest::addRow("damaged") << u"damaged"_s;
        QTest::addRow("huge") << u"huge"_s;
    }
    void aBadBaseIsNoBase() {
        QFETCH(QString, kind);
        SyncFixture fixture;
        syncNotes(fixture);
        SyncFixture::Computer& b = fixture.b();
        QVERIFY(
            b.bases().rememberReceived(notes, PropertyListWriter::write(original, PropertyListFormat::xml)));
        const QString path = b.bases().pathOf(notes);
        const QByteArray good = contents(path);
        // The name has to be free first, because QFile::link does not replace an existing file.
        QVERIFY(QFile::remove(path));
        if (kind == u"link"_s) {
            // The link leads to a complete, readable base, so being a link is the one thing that
            // can rule it out.
            QVERIFY(QFile::link(fixture.tree().writeFile(u"elsewhere.plist"_s, good), path));
        } else if (kind == u"damaged"_s) {
            write(path, good.left(good.size() / 2));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Setting the size gives the file its length without writing that much content.
            QVERIFY(file.resize(3 * MergeBase::maxContentSize));
        }
        // With a usable base this change would survive the merge. That the incoming bytes replace
        // it shows the base was ignored.
        b.changePreference(notes, u"Font"_s, u"Mono"_s);
        fixture.leavePending(b.name(), notesFile, with({{u"Theme"_s, u"Dark"_s}}));
        const QByteArray incomingBytes = contents(fixture.pendingFile(b.name(), notesFile));

        const StandardOutputCapture output;
        leaveFor(fixture, b, paint);
        QCOMPARE(contents(b.preferencesPath(notes)), incomingBytes);
        QCOMPARE(logOf(output).count(u"Ignored the merge base "_s + path), 1);
        QCOMPARE(b.history().versions(notes).value().front().reason, u"applied from studio"_s);
        // The next one that comes in replaces it.
        QCOMPARE(b.bases().contents(notes).received, incomingBytes);
    }
};

QTEST_GUILESS_MAIN(tst_ApplyMerge)
#include "tst_ApplyMerge.moc"
