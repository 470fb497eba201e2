#include "core/controllers/PendingFile.h"
#include "core/controllers/SyncController.h"
#include "core/platform/FileSystem.h"
#include "core/platform/Log.h"
#include "core/platform/NotificationCenter.h"
#include "plist/PropertyListReader.h"
#include "support/MountFixture.h"
#include "support/StandardOutputCapture.h"
#include "support/SyncFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace quillory;
using namespace quillory::test;

namespace {

// These identifiers name applications to the fixture. An application counts as listed on a
// computer once it has been installed there, so a test that switches to Paint or Mail installs it
// first.
const QString notes = u"com.example.notes"_s;
const QString paint = u"com.example.paint"_s;
const QString mail = u"com.example.mail"_s;
// A plain preferences file is called after its identifier, and the mark in Backup and the copy in
// Pending use the same name.
const QString notesFile = u"com.example.notes.plist"_s;

// A freshly installed application has the theme Light, so Dark shows that a change arrived and
// Stale that a file already waiting was left alone.
const PlistValue::Dictionary dark{{u"Theme"_s, u"Dark"_s}};
const PlistValue::Dictionary stale{{u"Theme"_s, u"Stale"_s}};

// Expected lines go through Log::debugForm because the captured output holds messages in that
// form, with a leading quotation mark for instance. The name is the display name, such as Notes,
// not the identifier.
QString added(const QString& bundleName, const QString& computer) {
    return Log::debugForm(u"🍫 Added "_s + bundleName + u" to "_s + computer + u" (pending)."_s);
}

// This message names no computer, so tests can tell several computers apart only by how many times
// the line appears.
QString nothingChanged(const QString& bundleName) {
    return Log::debugForm(u"🍫 Nothing changed "_s + bundleName);
}

QString tooLargeToPush(const QString& bundleName) {
    return Log::debugForm(u"🍫 Not adding "_s + bundleName +
                          u" to other computers: its preferences file is larger than "_s +
                          QString::number(PendingFile::maxSize) + u" bytes, which no computer applies"_s);
}

// What the log says when Notes, just brought to the front, is left for `next`: a line for each other computer
// that has it synced when this computer follows it as synced here, nothing when it does not.
QStringList linesOfAVisitToNotes(SyncFixture::Computer& computer, const QString& next) {
    computer.bringToFront(notes);
    const StandardOutputCapture output;
    computer.bringToFront(next);
    return output.lines();
}

// What an application writes when it keeps a lot: a preferences file of exactly `size` bytes, its theme and a
// long string that fills it up.
bool writePreferencesOfSize(const QString& path, const QString& theme, qint64 size) {
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                            "<key>Theme</key><string>" +
                            theme.toUtf8() + "</string><key>Filler</key><string>";
    const QByteArray tail = "</string></dict></plist>\n";
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(head + QByteArray(qsizetype(size) - head.size() - tail.size(), 'x') + tail) == size;
}

// Computer A uses Notes with another listed application, Paint, to switch to; both computers have Notes
// synced and A's engine has taken its snapshot.
void useNotesOnA(SyncFixture& fixture) {
    // The order matters: the snapshot is taken when a synced application comes to the front, so
    // syncing must come first. A test changes the preference after this call, which makes the file
    // differ from the snapshot. A QVERIFY that fails in here returns from this helper only, and
    // the calling test runs on.
    SyncFixture::Computer& a = fixture.a();
    a.install(notes, u"Notes"_s);
    a.install(paint, u"Paint"_s);
    QVERIFY(a.sync(notes).has_value());
    a.bringToFront(notes);
}

} // namespace

// Registers the type with Qt's meta-type system, through which two data-driven tests below keep it
// in a column. An empty optional there means that no application is in front.
Q_DECLARE_METATYPE(std::optional<QString>)

class tst_SyncController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Marking.

    void syncCopiesTheLinkTargetNamedAfterIt() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        a.install(notes, u"Notes"_s);
        const QString link = a.preferencesPath(notes);
        const QString target =
            fixture.tree().writeXmlPlist(u"homes/studio/Dotfiles/notes-real.plist"_s, dark);
        QVERIFY(QFile::remove(link));
        QVERIFY(QFile::link(target, link));

        QVERIFY(a.sync(notes).has_value());
        const QString backup = a.syncFolder() + u"/Backup"_s;
        QCOMPARE(QDir(backup).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{u"notes-real.plist"_s});
        QVERIFY(!QFileInfo(backup + u"/notes-real.plist"_s).isSymLink());
        QCOMPARE(SyncFixture::theme(backup + u"/notes-real.plist"_s), u"Dark"_s);
        QVERIFY(QFileInfo(a.syncFolder() + u"/Pending"_s).isDir());

        // Syncing takes no snapshot and is no use of the application: a change made without it coming to
        // the front goes nowhere.
        a.install(paint, u"Paint"_s);
        fixture.markSynced(fixture.b().name(), notesFile);
        a.changePreference(notes, u"Theme"_s, u"Sepia"_s);
        const StandardOutputCapture output;
        a.bringToFront(paint);
        QVERIFY(output.lines().isEmpty());
        QVERIFY(fixture.pendingFilesOf(fixture.b()).isEmpty());
    }

    void syncTwiceKeepsTheFirstCopy() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        a.install(notes, u"Notes"_s);
        QVERIFY(a.sync(notes).has_value());
        a.changePreference(notes, u"Theme"_s, u"Dark"_s);
        // The second sync succeeds without touching the mark: the file is copied while the theme
        // is Light, then changed to Dark, and Backup must still say Light.
        QVERIFY(a.sync(notes).has_value());
        QCOMPARE(SyncFixture::theme(a.syncFolder() + u"/Backup/"_s + notesFile), u"Light"_s);
    }

    // Only a regular file marks an application synced: whatever else stands at the mark's name is replaced by
    // a copy, never written through, or the sync fails with the reason.
    void syncReplacesWhatIsNoMark_data() {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<bool>("synced");
        QTest::addRow("a link to a file outside") << u"link"_s << true;
        QTest::addRow("a dangling link") << u"dangling link"_s << true;
        QTest::addRow("a FIFO") << u"fifo"_s << true;
        QTest::addRow("a folder") << u"folder"_s << false;
    }
    void syncReplacesWhatIsNoMark() {
        QFETCH(QString, planted);
        QFETCH(bool, synced);
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        a.install(notes, u"Notes"_s);
        a.changePreference(notes, u"Theme"_s, u"Dark"_s);
        const QString outside = fixture.tree().writeXmlPlist(u"Outside/"_s + notesFile, stale);
        const QString mark = a.syncFolder() + u"/Backup/"_s + notesFile;
        const QString relative = QDir(fixture.tree().root()).relativeFilePath(mark);
        fixture.tree().makeDirectory(QFileInfo(relative).path());
        if (planted == u"link"_s)
            fixture.tree().makeSymlink(relative, outside);
        else if (planted == u"dangling link"_s)
            fixture.tree().makeSymlink(relative, fixture.tree().path(u"nowhere/"_s + notesFile));
        else if (planted == u"fifo"_s)
            QCOMPARE(::mkfifo(QFile::encodeName(mark).constData(), 0600), 0);
        else
            fixture.tree().writeFile(relative + u"/inside"_s, "someone's file");

        const auto result = a.sync(notes);
        QCOMPARE(result.has_value(), synced);
        QCOMPARE(a.engine().isSynced(a.application(notes), a.name()), synced);
        QCOMPARE(a.engine().syncedFileNames().value().contains(notesFile), synced);
        QCOMPARE(SyncFixture::theme(outside), u"Stale"_s);
        QVERIFY(!QFileInfo::exists(fixture.tree().path(u"nowhere"_s)));
        QCOMPARE(QDir(QFileInfo(mark).path())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{notesFile}); // nothing half-written beside it
        if (synced) {
            QVERIFY(!QFileInfo(mark).isSymLink());
            QCOMPARE(SyncFixture::theme(mark), u"Dark"_s);
        } else {
            QCOMPARE(result.error().refusal, FileSystem::Refusal::folder);
            QCOMPARE(result.error().path, mark);
            QVERIFY(QFileInfo::exists(mark + u"/inside"_s));
        }
        // Followed as synced here only with a mark: a visit is compared when it ends.
        a.install(paint, u"Paint"_s);
        fixture.markSynced(fixture.b().name(), notesFile);
        QCOMPARE(linesOfAVisitToNotes(a, paint),
                 synced ? QStringList{nothingChanged(u"Notes"_s)} : QStringList());
    }

    void syncStopsWhenAFolderCannotBeMade_data() {
        QTest::addColumn<QString>("blocked"); // relative to this computer's sync folder
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("backupMade");
        QTest::addRow("a file as the computer's folder") << QString() << u"file"_s << false;
        // The mark cannot be written into a file; that is a failure, not a success without a mark.
        QTest::addRow("a file as the Backup folder") << u"/Backup"_s << u"file"_s << false;
        QTest::addRow("a dangling link as the Pending folder") << u"/Pending"_s << u"dangling link"_s << true;
        QTest::addRow("a link to a folder elsewhere as the Backup folder")
            << u"/Backup"_s << u"link outside"_s << false;
        QTest::addRow("a link to a folder elsewhere as the computer's folder")
            << QString() << u"link outside"_s << false;
        QTest::addRow("a link to a folder elsewhere as the Sync folder")
            << u"/.."_s << u"link outside"_s << false;
    }
    void syncStopsWhenAFolderCannotBeMade() {
        QFETCH(QString, blocked);
        QFETCH(QString, what);
        QFETCH(bool, backupMade);
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        a.install(notes, u"Notes"_s);
        const QString relative =
            QDir::cleanPath(QDir(fixture.tree().root()).relativeFilePath(a.syncFolder() + blocked));
        const QString outside = fixture.tree().path(u"Outside"_s);
        QVERIFY(QDir().mkpath(outside));
        if (what == u"dangling link"_s) {
            fixture.tree().makeSymlink(relative, fixture.tree().path(u"nowhere"_s));
        } else if (what == u"link outside"_s) {
            QDir().mkpath(QFileInfo(fixture.tree().path(relative)).path());
            fixture.tree().makeSymlink(relative, outside);
        } else {
            fixture.tree().writeFile(relative, "in the way");
        }

        QVERIFY(!a.sync(notes).has_value());
        QCOMPARE(a.hasSynced(notes), backupMade);
        QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        // The failed sync follows nothing; a mark it did leave is followed, as any mark is.
        a.install(paint, u"Paint"_s);
        fixture.markSynced(fixture.b().name(), notesFile);
        QCOMPARE(linesOfAVisitToNotes(a, paint),
                 backupMade ? QStringList{nothingChanged(u"Notes"_s)} : QStringList());
    }

    void unsync() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        SyncFixture::Computer& b = fixture.b();
        a.install(notes, u"Notes"_s);
        a.install(paint, u"Paint"_s);
        QVERIFY(a.sync(notes).has_value());

        QVERIFY(!a.engine().unsync(a.application(paint)).has_value());
        // Notes is still synced: a visit is compared when it ends.
        fixture.markSynced(b.name(), notesFile);
        QCOMPARE(linesOfAVisitToNotes(a, paint), QStringList{nothingChanged(u"Notes"_s)});

        fixture.leavePending(b.name(), notesFile, dark);
        a.bringToFront(notes);
        QVERIFY(a.engine().unsync(a.application(notes)).has_value());
        QVERIFY(!a.hasSynced(notes));
        // Unsynced while in use: leaving it after a change offers nothing.
        a.changePreference(notes, u"Theme"_s, u"Sepia"_s);
        const StandardOutputCapture output;
        a.bringToFront(paint);
        QVERIFY(output.lines().isEmpty());
        // What was already offered to others stays offered.
        QCOMPARE(fixture.pendingFilesOf(b), QStringList{notesFile});
        QCOMPARE(SyncFixture::theme(fixture.pendingFile(b.name(), notesFile)), u"Dark"_s);
        QVERIFY(!a.engine().unsync(a.application(notes)).has_value());
    }

    void syncedFileNamesListTheMarksOfThisComputer() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        SyncFixture::Computer& b = fixture.b();
        a.install(notes, u"Notes"_s);
        a.install(paint, u"Paint"_s);
        // Nothing in the Sync folder yet: nothing is synced, and that is no failure.
        QCOMPARE(a.engine().syncedFileNames().value(), QSet<QString>());

        QVERIFY(a.sync(notes).has_value());
        // Paint is marked on the other computer only. The checks below need each engine to read
        // its own Backup folder and not the whole Sync folder.
        fixture.markSynced(b.name(), u"com.example.paint.plist"_s);
        // Only regular files mark: a folder, a link or our own half-written copy under a name does not.
        const QString backup = a.syncFolder() + u"/Backup/"_s;
        QVERIFY(QDir().mkpath(backup + u"com.example.folder.plist"_s));
        // The link leads to an existing preferences file, so a check that followed links would
        // wrongly list Paint for this computer.
        QVERIFY(QFile::link(a.preferencesPath(paint), backup + u"com.example.paint.plist"_s));
        fixture.tree().writeFile(QDir(fixture.tree().root()).relativeFilePath(backup) + u"/"_s +
                                     ConfinedFolder::temporaryName(u"com.example.mail.plist"_s),
                                 "partial");
        QCOMPARE(a.engine().syncedFileNames().value(), QSet{notesFile});
        QCOMPARE(b.engine().syncedFileNames().value(), QSet{u"com.example.paint.plist"_s});

        QVERIFY(a.engine().unsync(a.application(notes)).has_value());
        QCOMPARE(a.engine().syncedFileNames().value(), QSet<QString>());

        // A Backup folder that is a link is refused, not followed.
        QVERIFY(QDir(backup).removeRecursively());
        // The other computer's Backup is a proper folder with a mark in it, so following the link
        // would return Paint's file name. The call must return an error instead, which callers can
        // tell from the empty set of a computer with nothing synced.
        QVERIFY(QFile::link(b.syncFolder() + u"/Backup"_s, a.syncFolder() + u"/Backup"_s));
        QVERIFY(!a.engine().syncedFileNames().has_value());
    }

    void modificationDateFollowsTheLink() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        a.install(notes, u"Notes"_s);
        const QString target = fixture.tree().writeXmlPlist(u"homes/studio/Dotfiles/notes.plist"_s, dark);
        // A fixed time in whole seconds, far from the moment the link is created, so returning the
        // link's own date could not pass by accident.
        const QDateTime when = QDateTime::fromSecsSinceEpoch(1'600'000'000);
        {
            // setFileTime needs an open file. The inner block closes it again before the link is
            // made and the date is read.
            QFile file(target);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
        }
        QVERIFY(QFile::remove(a.preferencesPath(notes)));
        QVERIFY(QFile::link(target, a.preferencesPath(notes)));
        QCOMPARE(a.engine().modificationDate(a.application(notes)), when);

        // The link itself still exists, but without its target there is no date to report, so the
        // result is empty and does not fall back to the link's own date.
        QVERIFY(QFile::remove(target));
        QCOMPARE(a.engine().modificationDate(a.application(notes)), std::nullopt);
    }

    void isSyncedAsksTheComputersBackupFolder_data() {
        // The engine asked is always that of studio. The column gives the folder name passed to
        // isSynced, which may belong to another computer.
        QTest::addColumn<QString>("computer");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<bool>("synced");
        QTest::addRow("this computer's file") << u"studio"_s << u"file"_s << true;
        QTest::addRow("another computer's file") << u"laptop"_s << u"file"_s << true;
        QTest::addRow("nothing there") << u"laptop"_s << u"none"_s << false;
        QTest::addRow("a link to a file") << u"laptop"_s << u"link"_s << false;
        QTest::addRow("a folder of that name") << u"laptop"_s << u"folder"_s << false;
        QTest::addRow("the Backup folder is a link") << u"laptop"_s << u"linked folder"_s << false;
        // Here a matching file does exist at the place the name leads to, so the expected false
        // comes from refusing the name.
        QTest::addRow("a folder name that climbs out") << u".."_s << u"file"_s << false;
    }
    void isSyncedAsksTheComputersBackupFolder() {
        QFETCH(QString, computer);
        QFETCH(QString, mark);
        QFETCH(bool, synced);
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        a.install(notes, u"Notes"_s);
        const QString sync = QDir(fixture.tree().root()).relativeFilePath(fixture.syncFolder());
        const QString backup = sync + u'/' + computer + u"/Backup"_s;
        // The file elsewhere has the same name as the mark. When the whole Backup folder is a link
        // to its folder, following that link would find a regular file with the right name.
        const QString elsewhere = fixture.tree().writeXmlPlist(u"Elsewhere/"_s + notesFile, dark);
        if (mark == u"file"_s)
            fixture.tree().writeXmlPlist(backup + u'/' + notesFile, dark);
        else if (mark == u"link"_s)
            fixture.tree().makeSymlink(backup + u'/' + notesFile, elsewhere);
        else if (mark == u"folder"_s)
            fixture.tree().makeDirectory(backup + u'/' + notesFile);
        else if (mark == u"linked folder"_s)
            fixture.tree().makeSymlink(backup, QFileInfo(elsewhere).path());
        // From the Sync folder, "../Backup" means the Backup folder beside it. Writing the file
        // there by its direct path makes sure the climbing name would reach something.
        if (computer == u".."_s)
            fixture.tree().writeXmlPlist(QFileInfo(sync).path() + u"/Backup/"_s + notesFile, dark);

        QCOMPARE(a.engine().isSynced(a.application(notes), computer), synced);
    }

    // The frontmost application.

    void becomingFrontmostTakesTheSnapshotOfASyncedApplication() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        a.install(notes, u"Notes"_s);
        QVERIFY(a.sync(notes).has_value());
        a.changePreference(notes, u"Theme"_s, u"Dark"_s);

        // The snapshot holds the preferences as they are when it comes to the front: left unchanged since,
        // nothing goes out; changed while in front, the change does.
        a.install(paint, u"Paint"_s);
        SyncFixture::Computer& b = fixture.b();
        b.install(notes, u"Notes"_s);
        QVERIFY(b.sync(notes).has_value());
        QCOMPARE(linesOfAVisitToNotes(a, paint), QStringList{nothingChanged(u"Notes"_s)});
        QVERIFY(fixture.pendingFilesOf(b).isEmpty());

        a.bringToFront(notes);
        a.changePreference(notes, u"Theme"_s, u"Sepia"_s);
        const StandardOutputCapture output;
        a.bringToFront(paint);
        QCOMPARE(output.lines(), QStringList{added(u"Notes"_s, b.name())});
        QCOMPARE(SyncFixture::theme(fixture.pendingFile(b.name(), notesFile)), u"Sepia"_s);
    }

    void becomingFrontmostWithoutASyncedApplicationStartsNoUse_data() {
        QTest::addColumn<std::optional<QString>>("frontmost");
        QTest::addRow("listed but not synced here") << std::optional(paint);
        QTest::addRow("not listed") << std::optional(u"com.example.unknown"_s);
        QTest::addRow("nothing in front") << std::optional<QString>();
    }
    void becomingFrontmostWithoutASyncedApplicationStartsNoUse() {
        QFETCH(std::optional<QString>, frontmost);
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        SyncFixture::Computer& b = fixture.b();
        a.install(notes, u"Notes"_s);
        a.install(paint, u"Paint"_s);
        b.install(paint, u"Paint"_s);
        QVERIFY(b.sync(paint).has_value()); // synced elsewhere does not count
        QVERIFY(a.sync(notes).has_value());

        const QStringList before = fixture.pendingFilesOf(b);
        const StandardOutputCapture output;
        a.bringToFront(frontmost);
        QCOMPARE(fixture.pendingFilesOf(b), before);
        // Notes was not used: changed and left behind for another listed application, it goes nowhere.
        fixture.markSynced(b.name(), notesFile);
        a.install(mail, u"Mail"_s);
        a.changePreference(notes, u"Theme"_s, u"Dark"_s);
        a.bringToFront(mail);
        QCOMPARE(fixture.pendingFilesOf(b), before);
        QVERIFY(output.lines().isEmpty());
    }

    void anApplicationOutsideTheCatalogueInFrontAppliesNothing_data() {
        QTest::addColumn<std::optional<QString>>("frontmost");
        QTest::addRow("not listed") << std::optional(u"com.example.unknown"_s);
        QTest::addRow("nothing in front") << std::optional<QString>();
    }
    void anApplicationOutsideTheCatalogueInFrontAppliesNothing() {
        QFETCH(std::optional<QString>, frontmost);
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        a.install(notes, u"Notes"_s);
        a.install(paint, u"Paint"_s);
        // A waiting file in this computer's own Pending folder is one that it should apply to its
        // own preferences.
        fixture.leavePending(a.name(), notesFile, dark);

        a.bringToFront(frontmost);
        // Running on for ten seconds gives delayed work time to happen. Without it, an unchanged
        // file would prove nothing.
        fixture.run(10s);
        QCOMPARE(fixture.pendingFilesOf(a), QStringList{notesFile});
        QCOMPARE(SyncFixture::theme(a.preferencesPath(notes)), u"Light"_s);
        QVERIFY(a.notifications().isEmpty());

        // A listed application in front does apply it: the file was waiting for a trigger, nothing else.
        a.bringToFront(paint);
        // Applying the file replaces the theme Light with Dark and takes the file out of Pending.
        // Paint is enough as a trigger although the file belongs to Notes.
        fixture.run(10s);
        QCOMPARE(SyncFixture::theme(a.preferencesPath(notes)), u"Dark"_s);
        QVERIFY(fixture.pendingFilesOf(a).isEmpty());
    }

    // Pushing.

    void aChangeGoesToTheComputersThatHaveTheApplicationSynced() {
        SyncFixture fixture({u"studio"_s, u"laptop"_s, u"mini"_s});
        SyncFixture::Computer& a = fixture.a();
        SyncFixture::Computer& laptop = fixture.b();
        SyncFixture::Computer& mini = fixture.computer(2);
        a.install(notes, u"Notes"_s);
        a.install(paint, u"Paint"_s);
        laptop.install(notes, u"Notes"_s);
        mini.install(notes, u"Notes"_s);
        mini.install(paint, u"Paint"_s);
        QVERIFY(a.sync(notes).has_value());
        QVERIFY(laptop.sync(notes).has_value());
        QVERIFY(mini.sync(paint).has_value()); // mini has a Pending folder, but not Notes synced

        a.bringToFront(notes);
        a.changePreference(notes, u"Theme"_s, u"Dark"_s);
        const StandardOutputCapture output;
        a.bringToFront(paint);

        QCOMPARE(output.lines(), QStringList{added(u"Notes"_s, u"laptop"_s)});
        QCOMPARE(fixture.pendingFilesOf(laptop),
                 QStringList{notesFile}); // and nothing half-written beside it
        QCOMPARE(SyncFixture::theme(fixture.pendingFile(u"laptop"_s, notesFile)), u"Dark"_s);
        QVERIFY(fixture.pendingFilesOf(mini).isEmpty());
        QVERIFY(fixture.pendingFilesOf(a).isEmpty());

        // Pushed once: leaving another application does not offer it again, nor a change made since Notes
        // was last in front.
        a.install(mail, u"Mail"_s);
        a.changePreference(notes, u"Theme"_s, u"Sepia"_s);
        const QStringList before = output.lines();
        a.bringToFront(mail);
        QCOMPARE(output.lines(), before);
        QCOMPARE(SyncFixture::theme(fixture.pendingFile(u"laptop"_s, notesFile)), u"Dark"_s);
    }

    void leavingAnUnchangedApplicationLogsOncePerComputerThatHasItSynced() {
        SyncFixture fixture({u"studio"_s, u"laptop"_s, u"mini"_s, u"tower"_s});
        SyncFixture::Computer& a = fixture.a();
        a.install(notes, u"Notes"_s);
        a.install(paint, u"Paint"_s);
        QVERIFY(a.sync(notes).has_value());
        for (std::size_t index : {1u, 2u}) {
            fixture.computer(index).install(notes, u"Notes"_s);
            QVERIFY(fixture.computer(index).sync(notes).has_value());
        }
        fixture.computer(3).install(notes, u"Notes"_s); // tower does not sync it

        a.bringToFront(notes);
        const StandardOutputCapture output;
        a.bringToFront(paint);
        QCOMPARE(output.lines(), QStringList(2, nothingChanged(u"Notes"_s)));
        QVERIFY(fixture.pendingFilesOf(u"laptop"_s).isEmpty());
        QVERIFY(fixture.pendingFilesOf(u"mini"_s).isEmpty());
        // It was handled, so a change made after it was left waits for its next time in front.
        a.install(mail, u"Mail"_s);
        a.changePreference(notes, u"Theme"_s, u"Dark"_s);
        a.bringToFront(mail);
        QCOMPARE(output.lines(), QStringList(2, nothingChanged(u"Notes"_s)));
        QVERIFY(fixture.pendingFilesOf(u"laptop"_s).isEmpty());
        QVERIFY(fixture.pendingFilesOf(u"mini"_s).isEmpty());
    }

    void aFileAlreadyWaitingIsReplacedOnlyWhenItDiffers_data() {
        QTest::addColumn<QString>("waiting");
        QTest::addColumn<bool>("replaced");
        QTest::addRow("the same preferences") << u"Dark"_s << false;
        QTest::addRow("older preferences") << u"Sepia"_s << true;
    }
    void aFileAlreadyWaitingIsReplacedOnlyWhenItDiffers() {
        QFETCH(QString, waiting);
        QFETCH(bool, replaced);
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        SyncFixture::Computer& b = fixture.b();
        b.install(notes, u"Notes"_s);
        QVERIFY(b.sync(notes).has_value());
        useNotesOnA(fixture);
        fixture.leavePending(b.name(), notesFile, {{u"Theme"_s, waiting}});
        const QString pending = fixture.pendingFile(b.name(), notesFile);
        const auto identity = FileSystem::identity(pending);
        QVERIFY(identity.has_value());

        a.changePreference(notes, u"Theme"_s, u"Dark"_s);
        const StandardOutputCapture output;
        a.bringToFront(paint);

        QCOMPARE(FileSystem::identity(pending) != identity, replaced);
        QCOMPARE(SyncFixture::theme(pending), u"Dark"_s);
        QCOMPARE(fixture.pendingFilesOf(b), QStringList{notesFile});
        QCOMPARE(output.lines(), replaced ? QStringList{added(u"Notes"_s, b.name())} : QStringList());

        // Handled either way: a change made after it was left goes nowhere.
        a.install(mail, u"Mail"_s);
        a.changePreference(notes, u"Theme"_s, u"Mauve"_s);
        a.bringToFront(mail);
        QCOMPARE(output.lines(), replaced ? QStringList{added(u"Notes"_s, b.name())} : QStringList());
        QCOMPARE(SyncFixture::theme(pending), u"Dark"_s);
    }

    void aChangeReachesEveryComputer_data() {
        QTest::addColumn<QStringList>("waitingAt");
        QTest::addColumn<QStringList>("receivers");
        QTest::addColumn<QStringList>("lines");
        QTest::addRow("none waiting")
            << QStringList() << QStringList{u"laptop"_s, u"mini"_s}
            << QStringList{added(u"Notes"_s, u"laptop"_s), added(u"Notes"_s, u"mini"_s)};
        QTest::addRow("one waiting at the second")
            << QStringList{u"mini"_s} << QStringList{u"laptop"_s, u"mini"_s}
            << QStringList{added(u"Notes"_s, u"laptop"_s), added(u"Notes"_s, u"mini"_s)};
        QTest::addRow("one waiting at the first")
            << QStringList{u"laptop"_s} << QStringList{u"laptop"_s, u"mini"_s}
            << QStringList{added(u"Notes"_s, u"laptop"_s), added(u"Notes"_s, u"mini"_s)};
    }
    void aChangeReachesEveryComputer() {
        QFETCH(QStringList, waitingAt);
        QFETCH(QStringList, receivers);
        QFETCH(QStringList, lines);
        SyncFixture fixture({u"studio"_s, u"laptop"_s, u"mini"_s});
        for (std::size_t index : {1u, 2u}) {
            fixture.computer(index).install(notes, u"Notes"_s);
            QVERIFY(fixture.computer(index).sync(notes).has_value());
        }
        for (const QString& folder : waitingAt)
            fixture.leavePending(folder, notesFile, stale);
        useNotesOnA(fixture);

        fixture.a().changePreference(notes, u"Theme"_s, u"Dark"_s);
        const StandardOutputCapture output;
        fixture.a().bringToFront(paint);
        QCOMPARE(output.lines(), lines);
        for (const QString& folder : {u"laptop"_s, u"mini"_s}) {
            const QString theme = SyncFixture::theme(fixture.pendingFile(folder, notesFile));
            QCOMPARE(theme, receivers.contains(folder)   ? u"Dark"_s
                            : waitingAt.contains(folder) ? u"Stale"_s
                                                         : u"<unreadable>"_s);
        }
    }

    // No computer applies a file larger than PendingFile::maxSize, so none is offered one: the file at the
    // limit still goes; one byte more is refused before it is read, said once until the file fits again,
    // and its content is never held as the snapshot.
    void aPreferencesFileNoComputerAppliesIsNotPushed_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("pushed");
        QTest::addRow("at the limit") << PendingFile::maxSize << true;
        QTest::addRow("one byte more") << PendingFile::maxSize + 1 << false;
    }
    void aPreferencesFileNoComputerAppliesIsNotPushed() {
        QFETCH(qint64, size);
        QFETCH(bool, pushed);
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        SyncFixture::Computer& b = fixture.b();
        b.install(notes, u"Notes"_s);
        QVERIFY(b.sync(notes).has_value());
        useNotesOnA(fixture);
        const QString pending = fixture.pendingFile(b.name(), notesFile);

        QVERIFY(writePreferencesOfSize(a.preferencesPath(notes), u"Dark"_s, size));
        a.install(mail, u"Mail"_s);
        const StandardOutputCapture output;
        a.bringToFront(paint);
        const QStringList said =
            pushed ? QStringList{added(u"Notes"_s, b.name())} : QStringList{tooLargeToPush(u"Notes"_s)};
        QCOMPARE(output.lines(), said);
        // Handled either way: a smaller file written after it was left waits for its next time in front.
        QVERIFY(writePreferencesOfSize(a.preferencesPath(notes), u"Sepia"_s, 4096));
        a.bringToFront(mail);
        QCOMPARE(output.lines(), said);
        if (pushed) {
            QCOMPARE(QFileInfo(pending).size(), size);
            QCOMPARE(SyncFixture::theme(pending), u"Dark"_s);
            return;
        }
        QVERIFY(fixture.pendingFilesOf(b).isEmpty());
        QVERIFY(writePreferencesOfSize(a.preferencesPath(notes), u"Dark"_s, size));

        // In front again, the big file is no snapshot to hold; left again, not a word more.
        a.bringToFront(notes);
        a.bringToFront(paint);
        QCOMPARE(output.lines(), QStringList{tooLargeToPush(u"Notes"_s)});
        QVERIFY(fixture.pendingFilesOf(b).isEmpty());

        // Back within the limit while in front, the file has changed from one that could not go out: it
        // travels. Too large again, it is said again.
        a.bringToFront(notes);
        QVERIFY(writePreferencesOfSize(a.preferencesPath(notes), u"Sepia"_s, 4096));
        a.bringToFront(paint);
        QCOMPARE(SyncFixture::theme(pending), u"Sepia"_s);
        a.bringToFront(notes);
        QVERIFY(writePreferencesOfSize(a.preferencesPath(notes), u"Dark"_s, size));
        a.bringToFront(paint);
        QCOMPARE(output.lines(), (QStringList{tooLargeToPush(u"Notes"_s), added(u"Notes"_s, b.name()),
                                              tooLargeToPush(u"Notes"_s)}));
        QCOMPARE(SyncFixture::theme(pending), u"Sepia"_s);
    }

    void anIdleComputerPushesNothingUntilItIsActiveAgain() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        SyncFixture::Computer& b = fixture.b();
        b.install(notes, u"Notes"_s);
        QVERIFY(b.sync(notes).has_value());
        useNotesOnA(fixture);
        a.install(mail, u"Mail"_s);
        a.changePreference(notes, u"Theme"_s, u"Dark"_s);

        a.becomeIdle();
        QCOMPARE(a.machines().machine().state(), Machine::State::idle);
        const StandardOutputCapture output;
        a.bringToFront(paint);
        QVERIFY(fixture.pendingFilesOf(b).isEmpty());
        QVERIFY(output.lines().isEmpty());

        // Still to go out: active again, the next change of application pushes it, once.
        a.becomeActive();
        a.bringToFront(mail);
        QCOMPARE(output.lines(), QStringList{added(u"Notes"_s, b.name())});
        QCOMPARE(SyncFixture::theme(fixture.pendingFile(b.name(), notesFile)), u"Dark"_s);
        a.changePreference(notes, u"Theme"_s, u"Sepia"_s);
        a.bringToFront(paint);
        QCOMPARE(output.lines(), QStringList{added(u"Notes"_s, b.name())});
        QCOMPARE(SyncFixture::theme(fixture.pendingFile(b.name(), notesFile)), u"Dark"_s);
    }

    void thisComputersOwnFoldersNeverReceive_data() {
        QTest::addColumn<QString>("hostName");
        QTest::addColumn<QString>("destination");
        // The rows follow from looking for this computer's name in a folder's URL. "studio" occurs
        // in "studio-old", which is skipped, but not in "Studio-old", which receives.
        QTest::addColumn<QStringList>("otherFolders"); // besides laptop, each with Notes synced
        QTest::addColumn<QStringList>("receivers");
        QTest::addRow("another computer")
            << u"studio"_s << u"Cloud"_s << QStringList() << QStringList{u"laptop"_s};
        QTest::addRow("a folder that extends this name")
            << u"studio"_s << u"Cloud"_s << QStringList{u"studio-old"_s} << QStringList{u"laptop"_s};
        QTest::addRow("the name in other letter case is another computer")
            << u"studio"_s << u"Cloud"_s << QStringList{u"Studio-old"_s}
            << QStringList{u"Studio-old"_s, u"laptop"_s};
        QTest::addRow("a capitalised name's own folder")
            << u"HostA"_s << u"Cloud"_s << QStringList() << QStringList{u"laptop"_s};
        // The name is also looked for in lower case: HostA becomes "hosta", which occurs in
        // "hosta-old", so that folder is skipped.
        QTest::addRow("a capitalised name in lower case")
            << u"HostA"_s << u"Cloud"_s << QStringList{u"hosta-old"_s} << QStringList{u"laptop"_s};
        // Here the name occurs in the path above the computers' folders, so it is found for laptop
        // as well and no folder receives anything.
        QTest::addRow("the Sync folder's own path holds the name")
            << u"studio"_s << u"studio-share"_s << QStringList() << QStringList();
        // The test runs on the percent-encoded URL, which holds a name with a space or beyond ASCII only
        // in its encoded form.
        QTest::addRow("a non-ASCII name's own folder")
            << u"bjørn"_s << u"Cloud"_s << QStringList() << QStringList{u"laptop"_s};
        // In the URL ø becomes %C3%B8, so "bjørn" is not found in "bj%C3%B8rn-old" and the folder
        // receives. The computer's own folder must therefore be kept out even when its name is not
        // found this way.
        QTest::addRow("a folder that extends a non-ASCII name is another computer's")
            << u"bjørn"_s << u"Cloud"_s << QStringList{u"bjørn-old"_s}
            << QStringList{u"bjørn-old"_s, u"laptop"_s};
        // The space is encoded as %20, so "mac mini" is not found in "mac%20mini-old" and that
        // folder receives.
        QTest::addRow("a folder that extends a name with a space is another computer's")
            << u"mac mini"_s << u"Cloud"_s << QStringList{u"mac mini-old"_s}
            << QStringList{u"mac mini-old"_s, u"laptop"_s};
        QTest::addRow("a Sync folder path holding a non-ASCII name does not stop pushes")
            << u"bjørn"_s << u"bjørn-share"_s << QStringList() << QStringList{u"laptop"_s};
    }
    void thisComputersOwnFoldersNeverReceive() {
        QFETCH(QString, hostName);
        QFETCH(QString, destination);
        QFETCH(QStringList, otherFolders);
        QFETCH(QStringList, receivers);
        // The first name is the computer that pushes, and the second argument names the folder
        // that holds the Sync folder, so a row can put the computer's name into the path.
        SyncFixture fixture({hostName, u"laptop"_s}, destination);
        SyncFixture::Computer& b = fixture.b();
        b.install(notes, u"Notes"_s);
        QVERIFY(b.sync(notes).has_value());
        // A stale file everywhere, so that every folder is compared through the file it has waiting.
        const QStringList folders = otherFolders + QStringList{b.name()};
        for (const QString& folder : folders) {
            fixture.markSynced(folder, notesFile);
            fixture.leavePending(folder, notesFile, stale);
        }
        useNotesOnA(fixture);
        fixture.a().changePreference(notes, u"Theme"_s, u"Dark"_s);
        fixture.a().bringToFront(paint);

        for (const QString& folder : folders)
            QCOMPARE(SyncFixture::theme(fixture.pendingFile(folder, notesFile)),
                     receivers.contains(folder) ? u"Dark"_s : u"Stale"_s);
        // A's own folder carries a mark for Notes as well, because useNotesOnA syncs it. It had no
        // file waiting, so an empty list shows that it was skipped.
        QVERIFY(fixture.pendingFilesOf(fixture.a()).isEmpty());
    }

    // What other computers plant in the Sync folder is never followed.
    void pushesNeverLeaveTheSyncFolder_data() {
        QTest::addColumn<QString>("planted"); // relative to the Sync folder; a link to a folder outside
        QTest::addColumn<bool>("pushFails");
        QTest::addRow("another computer's folder is a link") << u"tower"_s << false;
        // That computer alone is refused; laptop still gets the change.
        QTest::addRow("another computer's Pending folder is a link") << u"tower/Pending"_s << false;
        QTest::addRow("another computer's Backup folder is a link") << u"tower/Backup"_s << false;
    }
    void pushesNeverLeaveTheSyncFolder() {
        QFETCH(QString, planted);
        QFETCH(bool, pushFails);
        SyncFixture fixture({u"studio"_s, u"laptop"_s});
        // Outside the destination, laid out as a computer that has Notes synced.
        const QString outside = fixture.tree().path(u"Outside"_s);
        fixture.tree().writeFile(u"Outside/Backup/"_s + notesFile, "mark");
        QVERIFY(QDir().mkpath(outside + u"/Pending"_s));
        const QString link = fixture.syncFolder() + u'/' + planted;
        if (planted == u"tower/Pending"_s)
            fixture.markSynced(u"tower"_s, notesFile);
        QVERIFY(QDir().mkpath(QFileInfo(link).path()));
        QVERIFY(QFile::link(planted == u"tower"_s ? outside : outside + u'/' + QFileInfo(planted).fileName(),
                            link));
        fixture.b().install(notes, u"Notes"_s);
        QVERIFY(fixture.b().sync(notes).has_value());

        useNotesOnA(fixture);
        fixture.a().changePreference(notes, u"Theme"_s, u"Dark"_s);
        fixture.a().bringToFront(paint);

        QCOMPARE(
            QDir(outside + u"/Pending"_s).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
        QCOMPARE(SyncFixture::theme(fixture.pendingFile(u"laptop"_s, notesFile)), u"Dark"_s);
        // Done with unless it failed: a change made after it was left goes out only to be tried again.
        fixture.a().install(mail, u"Mail"_s);
        fixture.a().changePreference(notes, u"Theme"_s, u"Sepia"_s);
        fixture.a().bringToFront(mail);
        QCOMPARE(SyncFixture::theme(fixture.pendingFile(u"laptop"_s, notesFile)),
                 pushFails ? u"Sepia"_s : u"Dark"_s);
        QCOMPARE(
            QDir(outside + u"/Pending"_s).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
    }

    // A conflict copy or a link where a computer's Pending folder belongs, or a folder where the file goes:
    // that computer is refused, once in the log, and the computers after it in the listing still get every
    // change.
    void aRefusedComputerDoesNotStopTheOthers_data() {
        QTest::addColumn<QString>("planted"); // relative to desk's folder in the Sync folder
        QTest::addColumn<QString>("what");
        QTest::addRow("the Pending folder is a plain file") << u"Pending"_s << u"file"_s;
        QTest::addRow("the Pending folder is a link to a folder outside") << u"Pending"_s << u"link"_s;
        QTest::addRow("the Pending folder is a dangling link") << u"Pending"_s << u"dangling link"_s;
        QTest::addRow("the pending file is a folder") << u"Pending/"_s + notesFile << u"folder"_s;
    }
    void aRefusedComputerDoesNotStopTheOthers() {
        QFETCH(QString, planted);
        QFETCH(QString, what);
        // desk lists before laptop and mini.
        SyncFixture fixture({u"studio"_s, u"laptop"_s, u"mini"_s});
        for (std::size_t index : {1u, 2u}) {
            fixture.computer(index).install(notes, u"Notes"_s);
            QVERIFY(fixture.computer(index).sync(notes).has_value());
        }
        fixture.markSynced(u"desk"_s, notesFile);
        // With a file waiting, mini is compared through it rather than through the snapshot, which serves
        // only the first computer without one.
        fixture.leavePending(u"mini"_s, notesFile, stale);
        const QString sync = QDir(fixture.tree().root()).relativeFilePath(fixture.syncFolder());
        const QString outside = fixture.tree().path(u"Outside"_s);
        QVERIFY(QDir().mkpath(outside));
        const QString relative = sync + u"/desk/"_s + planted;
        if (what == u"file"_s)
            fixture.tree().writeFile(relative, "a conflict copy");
        else if (what == u"link"_s)
            fixture.tree().makeSymlink(relative, outside);
        else if (what == u"dangling link"_s)
            fixture.tree().makeSymlink(relative, fixture.tree().path(u"nowhere"_s));
        else
            fixture.tree().makeDirectory(relative);
        useNotesOnA(fixture);
        SyncFixture::Computer& a = fixture.a();
        a.install(mail, u"Mail"_s);

        const StandardOutputCapture output;
        for (const QString& theme : {u"Dark"_s, u"Sepia"_s}) {
            a.bringToFront(notes);
            a.changePreference(notes, u"Theme"_s, theme);
            a.bringToFront(theme == u"Dark"_s ? paint : mail);
            for (const QString& receiver : {u"laptop"_s, u"mini"_s})
                QCOMPARE(SyncFixture::theme(fixture.pendingFile(receiver, notesFile)), theme);
        }
        // The refusal is no failure: the change was handled, and one made after it was left goes nowhere.
        const QStringList before = output.lines();
        a.changePreference(notes, u"Theme"_s, u"Mauve"_s);
        a.bringToFront(paint);
        QCOMPARE(output.lines(), before);
        for (const QString& receiver : {u"laptop"_s, u"mini"_s})
            QCOMPARE(SyncFixture::theme(fixture.pendingFile(receiver, notesFile)), u"Sepia"_s);
        // Once in the log for both pushes, and never as a failure to add.
        const QStringList refusals = output.lines().filter(u"/desk/"_s);
        QCOMPARE(refusals.size(), 1);
        QVERIFY2(refusals.first().startsWith(u"\"Refused "_s), qPrintable(refusals.first()));
        QCOMPARE(output.lines().filter(u"Could not add"_s), QStringList());
        QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        const QFileInfo left(fixture.tree().path(relative));
        QCOMPARE(left.isSymLink(), what.endsWith(u"link"_s));
        if (what == u"file"_s) {
            QFile copy(left.filePath());
            QVERIFY(copy.open(QIODevice::ReadOnly));
            QCOMPARE(copy.readAll(), QByteArray("a conflict copy"));
        }
        if (what == u"folder"_s)
            QVERIFY(left.isDir());
    }

    // A full disk on the other side: the push is reported, and kept for the next change of application.
    void aFailedPushIsReportedAndKept() {
        SyncFixture fixture({u"studio"_s, u"laptop"_s});
        fixture.b().install(notes, u"Notes"_s);
        QVERIFY(fixture.b().sync(notes).has_value());
        const QString pending = fixture.syncFolder() + u"/laptop/Pending"_s;
        const MountFixture mount = MountFixture::tmpfs(pending, 8 * 1024);
        if (!mount.isMounted())
            QSKIP(qPrintable(mount.refusal()));
        fixture.tree().writeFile(QDir(fixture.tree().root()).relativeFilePath(pending + u"/filler"_s),
                                 QByteArray(8 * 1024, 'x'));
        useNotesOnA(fixture);
        fixture.a().changePreference(notes, u"Theme"_s,
                                     PlistValue(QString(16 * 1024, u'd'))); // larger than what is left

        const StandardOutputCapture output;
        fixture.a().bringToFront(paint);
        QCOMPARE(output.lines().size(), 1);
        QVERIFY2(output.lines().first().startsWith(u"\"🍫 Could not add Notes to laptop: "_s),
                 qPrintable(output.lines().first()));
        QCOMPARE(fixture.pendingFilesOf(fixture.b()), QStringList{u"filler"_s});

        // Kept: with room made there, the next change of application offers it again, as it is by then.
        QVERIFY(QFile::remove(pending + u"/filler"_s));
        fixture.a().changePreference(notes, u"Theme"_s, u"Dark"_s);
        fixture.a().install(mail, u"Mail"_s);
        fixture.a().bringToFront(mail);
        QCOMPARE(output.lines().size(), 2);
        QCOMPARE(output.lines().last(), added(u"Notes"_s, u"laptop"_s));
        QCOMPARE(SyncFixture::theme(fixture.pendingFile(u"laptop"_s, notesFile)), u"Dark"_s);
    }

    // The badge.

    void theBadgeCountsTheWaitingFilesOneSecondAfterTheWindowBecomesKey_data() {
        QTest::addColumn<QStringList>("entries"); // in this computer's Pending folder; "/" ends a folder
        QTest::addColumn<bool>("makeFolder");
        QTest::addColumn<QString>("label");
        // With nothing waiting the label is empty rather than "0", whether or not the Pending
        // folder exists.
        QTest::addRow("no Pending folder") << QStringList() << false << QString();
        QTest::addRow("an empty Pending folder") << QStringList() << true << QString();
        // The files are counted by name alone. No application is installed in this test, so a file
        // need not belong to a listed one.
        QTest::addRow("three files") << QStringList{u"a.plist"_s, u"b.plist"_s, u"unknown.plist"_s} << true
                                     << u"3"_s;
        QTest::addRow("a hidden file is not counted")
            << QStringList{u"a.plist"_s, u".a.plist.part"_s} << true << u"1"_s;
        // One file and one folder give 2, since any visible entry counts.
        QTest::addRow("a sub-folder is counted") << QStringList{u"a.plist"_s, u"folder/"_s} << true << u"2"_s;
    }
    void theBadgeCountsTheWaitingFilesOneSecondAfterTheWindowBecomesKey() {
        QFETCH(QStringList, entries);
        QFETCH(bool, makeFolder);
        QFETCH(QString, label);
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        const QString pending = QDir(fixture.tree().root()).relativeFilePath(a.syncFolder() + u"/Pending"_s);
        if (makeFolder)
            fixture.tree().makeDirectory(pending);
        for (const QString& entry : entries) {
            // A trailing slash in the row asks for a folder, and other entries become small files
            // whose content does not matter.
            if (entry.endsWith(u'/'))
                fixture.tree().makeDirectory(pending + u'/' + entry);
            else
                fixture.tree().writeFile(pending + u'/' + entry, "waiting");
        }

        a.notificationCenter().post(NotificationCenter::becomeKey);
        // Stopping one millisecond short shows that the label is not set early, and the last
        // millisecond then reaches the delay exactly. Using the controller's own constant keeps
        // the test in step with it.
        fixture.run(SyncController::badgeRefreshDelay - 1ms);
        QVERIFY(a.dockTile().labels().isEmpty());
        fixture.run(1ms);
        // Exactly one label is set, including in the rows where it is empty: the badge is cleared
        // by setting an empty label, not by leaving it as it was.
        QCOMPARE(a.dockTile().labels(), QStringList{label});
    }

    void aDestroyedEngineHearsNothingMore() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        a.install(notes, u"Notes"_s);
        // A waiting file gives an engine that was still listening something to apply, so a missed
        // disconnection would show as a change in Pending.
        fixture.leavePending(a.name(), notesFile, dark);
        QCOMPARE(a.workspace().observerCount(), 1u);

        // Both requests are made before the shutdown, so a refresh is still outstanding when the
        // engine goes. It must not reach the dock tile afterwards.
        a.notificationCenter().post(NotificationCenter::becomeKey);
        a.engine().updateBadgeCounter();
        a.shutDown();
        QCOMPARE(a.workspace().observerCount(), 0u);
        // The same events are sent again without an engine. The ten seconds that follow cover the
        // badge delay many times over, for the old requests and the new one.
        a.notificationCenter().post(NotificationCenter::becomeKey);
        a.bringToFront(notes);
        fixture.run(10s);
        QVERIFY(a.dockTile().labels().isEmpty());
        QCOMPARE(fixture.pendingFilesOf(a), QStringList{notesFile});
    }
};

// The guiless main creates a QCoreApplication, so the test runs without a display. The moc file
// has to be included here because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_GUILESS_MAIN(tst_SyncController)
#include "tst_SyncController.moc"
