/*
 * Exercises ConfinedFolder against real files, links, FIFOs and small mounts. Each test builds its
 * own tree, opens a folder in it, acts through that handle by relative names, and then looks at
 * the disk with plain Qt or POSIX calls, so that the class under test does not vouch for itself.
 * The checks come in pairs: what the call returned, and what now stands in the shared folder and
 * outside it, leftovers included. Where a situation has variants, a slot ending in _data supplies
 * rows and the slot of the same name runs once per row.
 */
#include "core/platform/ConfinedFolder.h"
#include "support/MountFixture.h"
#include "support/TemporaryTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

// The macro specialises a template of Qt's own, so it stands at global scope, ahead of the first
// use, and spells the type out in full.
Q_DECLARE_METATYPE(quillory::FileSystem::Refusal)

namespace {

// Gives a marker instead of an empty array when the file can't be opened, so a lost file is never
// taken for an empty one. QFile follows links, so on a link this reads what the link points to.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Hidden and System are asked for so that dot files, FIFOs and dangling links show up too: a
// temporary file left behind makes the list differ. QDir sorts by name and ignores case by
// default, so expected lists are written in that order, "a.plist" before "Info".
QStringList everything(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A shared folder with a computer's folders in it, and a folder outside that a planted link may point to.
struct Fixture {
    // The two records have the same name and different bytes, so a comparison tells which of them
    // was read or overwritten.
    Fixture() {
        tree.writeFile(u"outside/Info/Computer.plist"_s, "outside record");
        tree.writeFile(u"shared/studio/Info/Computer.plist"_s, "record");
    }
    // Opens the folder anew at each call. Tests that need one handle to outlast a change on the
    // disk keep the result in a variable.
    ConfinedFolder shared() const { return ConfinedFolder::open(tree.path(u"shared"_s)).value(); }
    // Replaces the entry at `relative` (under shared/) with a link to `target` (under outside/).
    void plantLink(const QString& relative, const QString& target) const {
        // The old entry has to go first, because QFile::link does not overwrite an existing name.
        // A folder needs the recursive removal; QFile::remove takes files only. The casts to void
        // give both branches of the conditional one type. An empty target links to the outside
        // folder itself.
        const QString path = tree.path(u"shared/"_s + relative);
        QFileInfo(path).isDir() ? (void)QDir(path).removeRecursively() : (void)QFile::remove(path);
        QVERIFY(QFile::link(tree.path(u"outside/"_s + target), path));
    }
    TemporaryTree tree;
};

} // namespace

// The private slots are what Qt Test calls. A QVERIFY or QCOMPARE that fails returns from the
// function it stands in, so the later lines of a test may rely on the earlier checks, such as
// reading error() after the result was found to be empty.
class tst_ConfinedFolder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A link anywhere below the opened folder is refused for every kind of access, and what it points to
    // stays as it was.
    void linksBelowTheFolderAreNeverFollowed_data() {
        QTest::addColumn<QString>("link");   // under shared/
        QTest::addColumn<QString>("target"); // under outside/
        // In all three rows, following the link would turn studio/Info/Computer.plist into the one
        // outside record. Here studio stands for the outside folder, so the rest of the path,
        // Info/Computer.plist, exists there as well.
        QTest::addRow("the computer's folder") << u"studio"_s << QString();
        QTest::addRow("a folder on the way") << u"studio/Info"_s << u"Info"_s;
        QTest::addRow("the file itself") << u"studio/Info/Computer.plist"_s << u"Info/Computer.plist"_s;
    }
    void linksBelowTheFolderAreNeverFollowed() {
        QFETCH(QString, link);
        QFETCH(QString, target);
        Fixture fixture;
        fixture.plantLink(link, target);
        const ConfinedFolder shared = fixture.shared();
        const QString record = u"studio/Info/Computer.plist"_s;

        // The last name of a path is described as it stands, so a link there is reported as a
        // link. With the link higher up, the walk ends before the record is reached, and nothing
        // is found under that name.
        QCOMPARE(shared.kind(record),
                 link == record ? ConfinedFolder::Kind::link : ConfinedFolder::Kind::absent);
        QVERIFY(!shared.readFile(record, 1024));
        QVERIFY(!shared.openFile(record));
        QVERIFY(!shared.modificationDate(record));
        // Skipped when the record itself is the link: studio/Info is then a real folder, which may
        // be opened and extended, and writing or removing the record acts on the link, as the next
        // test shows.
        if (link != record) {
            QVERIFY(!shared.folder(u"studio/Info"_s));
            QVERIFY(!shared.removeFile(record));
            QVERIFY(!shared.createFolderIfNeeded(u"studio/Info/Deeper"_s));
            QVERIFY(!shared.writeFile(record, "planted write"));
        }
        // Bytes and listing are both needed: the bytes show a write or removal that went through
        // the link, the listing shows a Deeper folder or a temporary file created there.
        QCOMPARE(contents(fixture.tree.path(u"outside/Info/Computer.plist"_s)), QByteArray("outside record"));
        QCOMPARE(everything(fixture.tree.path(u"outside/Info"_s)), QStringList{u"Computer.plist"_s});
    }

    // A write over a link replaces the link itself; removing one removes only the link.
    void aLinkAtTheTargetIsReplacedOrRemovedItself() {
        Fixture fixture;
        fixture.plantLink(u"studio/Info/Computer.plist"_s, u"Info/Computer.plist"_s);
        const ConfinedFolder shared = fixture.shared();
        QCOMPARE(shared.writeFile(u"studio/Info/Computer.plist"_s, "new record").value(),
                 ConfinedFolder::WriteResult::written);
        // QFileInfo::isSymLink looks at the entry itself, so this tells a new regular file from a
        // link whose target was rewritten.
        QVERIFY(!QFileInfo(fixture.tree.path(u"shared/studio/Info/Computer.plist"_s)).isSymLink());
        QCOMPARE(contents(fixture.tree.path(u"shared/studio/Info/Computer.plist"_s)),
                 QByteArray("new record"));

        // The write above left a regular file here, so the link is planted again for the removal.
        // The handle opened before stays usable, because only an entry inside the folder changes.
        fixture.plantLink(u"studio/Info/Computer.plist"_s, u"Info/Computer.plist"_s);
        QVERIFY(shared.removeFile(u"studio/Info/Computer.plist"_s));
        QVERIFY(!QFileInfo(fixture.tree.path(u"shared/studio/Info/Computer.plist"_s)).isSymLink());
        // One look at the end covers both steps: neither the write nor the removal reached the
        // file behind the link.
        QCOMPARE(contents(fixture.tree.path(u"outside/Info/Computer.plist"_s)), QByteArray("outside record"));
    }

    // The folder the user chose may itself be a link: it is followed once, when it is opened.
    void theChosenFolderMayBeALink() {
        Fixture fixture;
        const QString chosen = fixture.tree.path(u"chosen"_s);
        QVERIFY(QFile::link(fixture.tree.path(u"shared"_s), chosen));
        // The link lies above the confinement: it is the opened path itself. Names below it are
        // then resolved from the folder it led to, so the read finds the record.
        const auto folder = ConfinedFolder::open(chosen);
        QVERIFY(folder);
        QCOMPARE(folder->readFile(u"studio/Info/Computer.plist"_s, 1024).value(), QByteArray("record"));
    }

    // The text column chooses what is put in the record's place, the other one the reason that the
    // read must report for it.
    void wrongKindsAreRefusedWithoutBlocking_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<FileSystem::Refusal>("refusal");
        QTest::addRow("a FIFO") << u"fifo"_s << FileSystem::Refusal::notARegularFile;
        QTest::addRow("a folder") << u"folder"_s << FileSystem::Refusal::folder;
        QTest::addRow("a dangling link") << u"dangling"_s << FileSystem::Refusal::link;
    }
    void wrongKindsAreRefusedWithoutBlocking() {
        QFETCH(QString, kind);
        QFETCH(FileSystem::Refusal, refusal);
        Fixture fixture;
        const QString path = fixture.tree.path(u"shared/studio/Info/Computer.plist"_s);
        // The name must be free first: mkfifo and link fail on an existing entry, and mkpath can't
        // make a folder where a file stands.
        QFile::remove(path);
        if (kind == u"fifo"_s)
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == u"folder"_s)
            QVERIFY(QDir().mkpath(path));
        else
            QVERIFY(QFile::link(fixture.tree.path(u"nowhere"_s), path));
        // Opening a FIFO to read normally waits for a writer, and there is none here. A read that
        // blocked would hang the run instead of failing a check.
        const auto read = fixture.shared().readFile(u"studio/Info/Computer.plist"_s, 1024);
        QVERIFY(!read);
        QCOMPARE(read.error().refusal, refusal);
        // The error carries the full path although the call was given a relative one, and its
        // description is the text that FileSystem::refused builds for the same reason and path.
        QCOMPARE(read.error().path, path);
        QCOMPARE(read.error().description, FileSystem::refused(refusal, path, 0).description);
        QVERIFY(!fixture.shared().modificationDate(u"studio/Info/Computer.plist"_s));
    }

    // A read that trusts the stamp just taken still refuses what was swapped in since, without blocking.
    void aStampedReadChecksWhatItOpened_data() {
        // The text column says what stands at the name when the read comes; the code is the errno
        // value expected in the error.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("code"); // 0: read
        // The control row: nothing is swapped, so the stamp still fits and the content must come
        // back. Without it, a read that refused everything would pass the other rows.
        QTest::addRow("the same file") << u"file"_s << 0;
        QTest::addRow("a FIFO since") << u"fifo"_s << EINVAL;
        QTest::addRow("a link since") << u"link"_s << ELOOP;
        QTest::addRow("a folder since") << u"folder"_s << EINVAL;
        QTest::addRow("gone since") << u"gone"_s << ENOENT;
    }
    void aStampedReadChecksWhatItOpened() {
        QFETCH(QString, kind);
        QFETCH(int, code);
        Fixture fixture;
        const QString relative = u"studio/Info/Computer.plist"_s;
        const QString path = fixture.tree.path(u"shared/"_s + relative);
        // One handle serves both the stamp and the read, and the swap happens between the two.
        const ConfinedFolder shared = fixture.shared();
        const std::optional<ConfinedFolder::Stamp> stamp = shared.stamp(relative);
        QVERIFY(stamp);
        QCOMPARE(stamp->kind, ConfinedFolder::Kind::file);
        // Four rows start by removing the record. "gone" matches none of the branches that follow,
        // so the name simply stays empty.
        if (kind != u"file"_s)
            QVERIFY(QFile::remove(path));
        if (kind == u"fifo"_s)
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == u"folder"_s)
            QVERIFY(QDir().mkpath(path));
        else if (kind == u"link"_s)
            QVERIFY(QFile::link(fixture.tree.path(u"outside/Info/Computer.plist"_s), path));
        // Passes the stamp that was taken while a regular file stood here. In the link row the new
        // target is a readable file, so ELOOP shows that the link was refused and not that its
        // target was missing.
        const auto read = shared.readFile(relative, 1024, *stamp);
        if (code == 0) {
            QVERIFY(read);
            QCOMPARE(*read, QByteArray("record"));
            // Ends the row here, since error() may not be called on a result that holds a value.
            return;
        }
        QVERIFY(!read);
        QCOMPARE(read.error().code, code);
    }

    // The bound is inclusive: with 64 KiB allowed, 65536 bytes are read and 65537 are refused.
    void readsAreBoundedBeforeAnythingIsRead_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("read");
        QTest::addRow("at the bound") << qint64(64 * 1024) << true;
        QTest::addRow("one byte over") << qint64(64 * 1024 + 1) << false;
        // Growing a file by resize writes no data, so this row costs hardly any disk space where
        // the file system keeps sparse files.
        QTest::addRow("a gigabyte, sparse") << (qint64(1) << 30) << false;
        QTest::addRow("empty") << qint64(0) << true;
    }
    void readsAreBoundedBeforeAnythingIsRead() {
        QFETCH(qint64, size);
        QFETCH(bool, read);
        Fixture fixture;
        // The record starts with 6 bytes. Resizing cuts it to nothing in the empty row and pads it
        // with zero bytes in the others.
        QVERIFY(QFile::resize(fixture.tree.path(u"shared/studio/Info/Computer.plist"_s), size));
        const auto content = fixture.shared().readFile(u"studio/Info/Computer.plist"_s, 64 * 1024);
        QCOMPARE(content.has_value(), read);
        // A refused read has no content to measure. For an accepted one the full length must
        // arrive, which for the empty file is 0 and still a success.
        if (read)
            QCOMPARE(content->size(), size);
    }

    // The parent row names a file that exists, so its refusal can't come from a missing target.
    // The rows with an empty component and with a dot would reach the shared record in an ordinary
    // path lookup: they are refused for their form, not for where they lead.
    void namesThatLeaveTheFolderAreRefused_data() {
        QTest::addColumn<QString>("relative");
        QTest::addRow("parent") << u"../outside/Info/Computer.plist"_s;
        QTest::addRow("absolute") << fixturePath();
        QTest::addRow("empty component") << u"studio//Info/Computer.plist"_s;
        QTest::addRow("dot") << u"./studio/Info/Computer.plist"_s;
    }
    void namesThatLeaveTheFolderAreRefused() {
        QFETCH(QString, relative);
        Fixture fixture;
        const ConfinedFolder shared = fixture.shared();
        QVERIFY(!shared.readFile(relative, 1024));
        QVERIFY(!shared.writeFile(relative, "x"));
        QVERIFY(!shared.removeFile(relative));
        // Matters most for the parent row, where a write or removal that climbed out of the folder
        // would have hit this very file.
        QCOMPARE(contents(fixture.tree.path(u"outside/Info/Computer.plist"_s)), QByteArray("outside record"));
    }

    void keepExistingNeverReplaces() {
        Fixture fixture;
        const ConfinedFolder shared = fixture.shared();
        // The fields are the replacement rule, the mode for a new file and whether the write is
        // durable.
        const ConfinedFolder::WriteOptions keep{ConfinedFolder::Replacement::keepExisting, 0644, false};
        QCOMPARE(shared.writeFile(u"studio/Info/Computer.tiff"_s, "first", keep).value(),
                 ConfinedFolder::WriteResult::written);
        // Finding the name taken is a result here, not an error: value() holds alreadyExisted, and
        // the caller learns that its bytes were not stored.
        QCOMPARE(shared.writeFile(u"studio/Info/Computer.tiff"_s, "second", keep).value(),
                 ConfinedFolder::WriteResult::alreadyExisted);
        QCOMPARE(contents(fixture.tree.path(u"shared/studio/Info/Computer.tiff"_s)), QByteArray("first"));
        // The second write had content to put somewhere; the listing shows that it left no
        // temporary file beside the target.
        QCOMPARE(everything(fixture.tree.path(u"shared/studio/Info"_s)),
                 (QStringList{u"Computer.plist"_s, u"Computer.tiff"_s}));
    }

    // The exclusive moves hold on every file system, with RENAME_NOREPLACE or without it and without hard
    // links (FAT): nothing that stands at the target is ever replaced, and no second name is left behind.
    void exclusiveMovesOnEveryFileSystem_data() {
        QTest::addColumn<bool>("fat");
        QTest::addRow("the test's own file system") << false;
        QTest::addRow("FAT through FUSE, without RENAME_NOREPLACE or hard links") << true;
    }
    void exclusiveMovesOnEveryFileSystem() {
        QFETCH(bool, fat);
        TemporaryTree tree;
        const QString path = tree.makeDirectory(u"disk"_s);
        // Filled only for the FAT row. It is declared after the tree, so it is destroyed before
        // the tree, and the folder opened below goes before both.
        std::optional<MountFixture> mount;
        if (fat) {
            mount.emplace(MountFixture::fat(path, 8 << 20));
            // A machine that doesn't allow the mount skips the row with the reason given, so it
            // does not count as a failure.
            if (!mount->isMounted())
                QSKIP(qPrintable(mount->refusal()));
            // Checks the premise first: on this mount renameat2 with RENAME_NOREPLACE must fail
            // with EINVAL, and link must fail too. If either worked, the row would say nothing
            // about a file system without them.
            const QByteArray base = QFile::encodeName(path);
            QCOMPARE(::close(::open((base + "/probe").constData(), O_CREAT | O_WRONLY, 0600)), 0);
            QCOMPARE(::renameat2(AT_FDCWD, (base + "/probe").constData(), AT_FDCWD,
                                 (base + "/moved").constData(), RENAME_NOREPLACE),
                     -1);
            QCOMPARE(errno, EINVAL);
            QCOMPARE(::link((base + "/probe").constData(), (base + "/linked").constData()), -1);
            // The probe has to go, because the listings below name every entry of the folder.
            QCOMPARE(::unlink((base + "/probe").constData()), 0);
        }
        const ConfinedFolder disk = ConfinedFolder::open(path).value();
        for (const bool durable : {false, true}) {
            const ConfinedFolder::WriteOptions keep{ConfinedFolder::Replacement::keepExisting, 0600, durable};
            // In the first round there is no mark.plist yet, so either result of the removal is
            // accepted: !durable is true. In the second round the first round's file stands there
            // and its removal must succeed, or the next write would report alreadyExisted.
            QVERIFY(disk.removeFile(u"mark.plist"_s) || !durable);
            QCOMPARE(disk.writeFile(u"mark.plist"_s, "first", keep).value(),
                     ConfinedFolder::WriteResult::written);
            QCOMPARE(disk.writeFile(u"mark.plist"_s, "second", keep).value(),
                     ConfinedFolder::WriteResult::alreadyExisted);
            QCOMPARE(contents(path + u"/mark.plist"_s), QByteArray("first"));
        }
        QVERIFY(disk.writeFile(u"pending.plist"_s, "pending"));
        // Unlike writeFile, which reports a taken name as a result, rename reports it as an error
        // with EEXIST.
        const auto refused =
            disk.rename(u"pending.plist"_s, u"mark.plist"_s, ConfinedFolder::Replacement::keepExisting);
        QVERIFY(!refused);
        QCOMPARE(refused.error().code, EEXIST);
        // The same exclusive move to a free name succeeds, which also shows that the refused one
        // left pending.plist where it was.
        QVERIFY(disk.rename(u"pending.plist"_s, u".claimed"_s, ConfinedFolder::Replacement::keepExisting));
        // The old name is gone and the new one is there once. A move that left both names would
        // show three entries.
        QCOMPARE(everything(path), (QStringList{u".claimed"_s, u"mark.plist"_s}));
        QCOMPARE(contents(path + u"/.claimed"_s), QByteArray("pending"));
        // Without options a write replaces, so the exclusive writes before it have not made the
        // name permanent.
        QCOMPARE(disk.writeFile(u"mark.plist"_s, "replaced").value(), ConfinedFolder::WriteResult::written);
        QCOMPARE(contents(path + u"/mark.plist"_s), QByteArray("replaced"));
        QCOMPARE(everything(path), (QStringList{u".claimed"_s, u"mark.plist"_s}));
    }

    // One holder at a time, as long as its descriptor is open; a name that went on to another file is not the
    // file that was locked.
    void aLockedFileHasOneHolder() {
        Fixture fixture;
        const ConfinedFolder shared = fixture.shared();
        QVERIFY(shared.writeFile(u"studio/claim"_s, "claimed"));
        // Kept in an optional so that reset() can destroy the descriptor, and with it the lock, in
        // the middle of the test.
        std::optional<FileDescriptor> held(shared.lockFile(u"studio/claim"_s).value());
        const auto second = shared.lockFile(u"studio/claim"_s);
        QVERIFY(!second);
        // The second attempt comes from the same process and is refused all the same, at once and
        // without waiting: the lock belongs to the opened file, not to the process.
        QCOMPARE(second.error().code, EWOULDBLOCK);
        held.reset();
        // The descriptor returned here is a temporary, destroyed at the end of the statement, so
        // this lock is released again right away.
        QVERIFY(shared.lockFile(u"studio/claim"_s));
        QVERIFY(!shared.lockFile(u"studio/Info"_s));
        // The link leads to a regular file that could be locked, so ELOOP shows that it was not
        // followed.
        fixture.plantLink(u"studio/claim"_s, u"Info/Computer.plist"_s);
        QCOMPARE(shared.lockFile(u"studio/claim"_s).error().code, ELOOP);
    }

    void hiddenEntriesAreTheOthers() {
        Fixture fixture;
        // Written with b before a, so the expected order can't be the order of creation. The
        // folder shows that hidden entries are listed with their kinds, not only files.
        fixture.tree.writeFile(u"shared/.b-hidden"_s, "x");
        fixture.tree.writeFile(u"shared/.a-hidden"_s, "x");
        fixture.tree.makeDirectory(u"shared/.folder"_s);
        QCOMPARE(fixture.shared().hiddenEntries().value(),
                 (std::vector<ConfinedFolder::Entry>{{u".a-hidden"_s, ConfinedFolder::Kind::file},
                                                     {u".b-hidden"_s, ConfinedFolder::Kind::file},
                                                     {u".folder"_s, ConfinedFolder::Kind::folder}}));
        // The same folder seen from the other side: the three dot names are left out and only
        // studio remains, so no entry is in both lists.
        QCOMPARE(fixture.shared().entries().value(),
                 (std::vector<ConfinedFolder::Entry>{{u"studio"_s, ConfinedFolder::Kind::folder}}));
    }

    void aReplacedFileKeepsItsPermissions() {
        Fixture fixture;
        const QString path = fixture.tree.path(u"shared/studio/Info/Computer.plist"_s);
        // Narrows the file to 0600 beforehand. The write is given no mode, so the permissions
        // found afterwards must come from the file that was replaced.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(fixture.shared().writeFile(u"studio/Info/Computer.plist"_s, "new"));
        const QFile::Permissions permissions = QFile::permissions(path);
        QVERIFY(permissions.testFlags(QFile::ReadOwner | QFile::WriteOwner));
        // Checks that nothing was gained: a record that only its owner could read must not be
        // opened to the group or others by a rewrite.
        QVERIFY(
            !(permissions & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther)));
    }

    // A replace of a file that already holds the new bytes keeps that file and only dates it now; anything
    // else, a file with a second name among it, is replaced as always.
    void replaceChangedKeepsOnlyTheSameBytes_data() {
        QTest::addColumn<QByteArray>("old");
        QTest::addColumn<QByteArray>("next");
        QTest::addColumn<bool>("copied"); // from an open file, else from memory
        QTest::addColumn<bool>("secondLink");
        QTest::addColumn<bool>("kept");
        // Large enough that a comparison which looks only at a first small block would miss the
        // difference, as bigButLast departs from it in its last byte alone.
        const QByteArray big(100 * 1024, 'q');
        const QByteArray bigButLast = big.chopped(1) + 'r';
        for (const bool copied : {false, true}) {
            const char* how = copied ? "copied" : "written";
            QTest::addRow("%s: the same bytes", how)
                << QByteArray("record") << QByteArray("record") << copied << false << true;
            QTest::addRow("%s: both empty", how)
                << QByteArray("") << QByteArray("") << copied << false << true;
            QTest::addRow("%s: the same large bytes", how) << big << big << copied << false << true;
            QTest::addRow("%s: the same size, other bytes", how)
                << QByteArray("record") << QByteArray("RECORD") << copied << false << false;
            QTest::addRow("%s: one byte other at the end of a large file", how)
                << big << bigButLast << copied << false << false;
            // "rec" agrees with "record" for all of its 3 bytes, so a comparison that stopped at
            // the end of the new content would wrongly keep the 6-byte file. The next row is the
            // same trap the other way round.
            QTest::addRow("%s: a beginning of the old bytes", how)
                << QByteArray("record") << QByteArray("rec") << copied << false << false;
            QTest::addRow("%s: longer than the old bytes", how)
                << QByteArray("rec") << QByteArray("record") << copied << false << false;
            // Both names share one file, so dating it in place would change the date seen under
            // the other name as well. That is why equal bytes are not enough here.
            QTest::addRow("%s: the same bytes under a second name", how)
                << QByteArray("record") << QByteArray("record") << copied << true << false;
        }
    }
    void replaceChangedKeepsOnlyTheSameBytes() {
        QFETCH(QByteArray, old);
        QFETCH(QByteArray, next);
        QFETCH(bool, copied);
        QFETCH(bool, secondLink);
        QFETCH(bool, kept);
        Fixture fixture;
        const QString path = fixture.tree.writeFile(u"shared/studio/a.plist"_s, old);
        const QString other = fixture.tree.path(u"outside/a.plist"_s);
        if (secondLink)
            QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()) == 0);
        // Differs on purpose from the 0644 in the options below, so the mode check at the end
        // shows that the old file's permissions win, whether the file is kept or replaced.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        const QDateTime long_ago(QDate(2001, 1, 1), QTime(0, 0));
        {
            // ReadWrite opens the file without emptying it, and the block closes it before its
            // state is recorded.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(long_ago, QFileDevice::FileModificationTime));
        }
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
        // A second of slack, since a file system may date files by a coarser clock that lags
        // slightly behind the one read here.
        const QDateTime started = QDateTime::currentDateTime().addSecs(-1);

        const ConfinedFolder::WriteOptions options{ConfinedFolder::Replacement::replaceChanged, 0644, true};
        std::expected<ConfinedFolder::WriteResult, FileSystem::Error> result;
        if (copied) {
            const QString source = fixture.tree.writeFile(u"local/a.plist"_s, next);
            const int descriptor = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
            QVERIFY(descriptor >= 0);
            // Compared from its start, whatever its offset, as it would be copied.
            (void)::lseek(descriptor, 2, SEEK_SET);
            result = fixture.shared().copyFile(descriptor, u"studio/a.plist"_s, options);
            ::close(descriptor);
        } else {
            result = fixture.shared().writeFile(u"studio/a.plist"_s, next, options);
        }
        QVERIFY(result);
        QCOMPARE(*result,
                 kept ? ConfinedFolder::WriteResult::unchanged : ConfinedFolder::WriteResult::written);
        QCOMPARE(contents(path), next);
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
        // The inode number tells a kept file from a replaced one even when the bytes are equal: a
        // new file moved over the name brings its own number.
        QCOMPARE(after.st_ino == before.st_ino, kept);
        // The mask drops the file type bits from st_mode and leaves the permission and special
        // bits.
        QCOMPARE(after.st_mode & 07777, mode_t(0600));
        // Dated now either way, as the time of this write.
        QVERIFY(QFileInfo(path).lastModified() >= started);
        QCOMPARE(everything(fixture.tree.path(u"shared/studio"_s)), (QStringList{u"a.plist"_s, u"Info"_s}));
        // The other name still has its own file, with its bytes and date.
        if (secondLink) {
            // The replacement only took the name a.plist away from the shared file. Reached by its
            // other name, that file must be untouched, down to the date of 2001.
            QCOMPARE(contents(other), old);
            QCOMPARE(QFileInfo(other).lastModified(), long_ago);
        }
    }

    void copiesTheWholeSourceFromItsStart() {
        Fixture fixture;
        // All bytes are alike, so the length is what gives a wrong start away: 307200 bytes copied
        // from offset 1000 would arrive as 306200.
        const QByteArray big(300 * 1024, 'q');
        const QString source = fixture.tree.writeFile(u"local/big.plist"_s, big);
        const int descriptor = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(descriptor >= 0);
        QCOMPARE(::lseek(descriptor, 1000, SEEK_SET), off_t(1000));
        // The descriptor stays the caller's: it is still open after the copy and is closed here,
        // ahead of the checks, so that a failing one doesn't leak it.
        const auto copied = fixture.shared().copyFile(descriptor, u"studio/big.plist"_s, {});
        ::close(descriptor);
        QVERIFY(copied);
        QCOMPARE(contents(fixture.tree.path(u"shared/studio/big.plist"_s)), big);
    }

    // A full disk: the write fails, the old file stays whole and no temporary file is left.
    void aFailedWriteLeavesTheOldFileAndNoTemporary() {
        Fixture fixture;
        const QString folder = fixture.tree.makeDirectory(u"full"_s);
        // The 64 KiB hold the short old record with ease, while the 512 KiB written later are
        // eight times the whole disk and must run out of space.
        const MountFixture mount = MountFixture::tmpfs(folder, 64 * 1024);
        if (!mount.isMounted())
            QSKIP(qPrintable(mount.refusal()));
        const ConfinedFolder full = ConfinedFolder::open(folder).value();
        QVERIFY(full.writeFile(u"record.plist"_s, "old record"));
        const auto written = full.writeFile(u"record.plist"_s, QByteArray(512 * 1024, 'x'));
        QVERIFY(!written);
        QCOMPARE(written.error().code, ENOSPC);
        QCOMPARE(contents(folder + u"/record.plist"_s), QByteArray("old record"));
        // A listing with the record alone shows that the partly written content was cleaned up,
        // which on a full disk also gives its space back.
        QCOMPARE(everything(folder), QStringList{u"record.plist"_s});
    }

    // Staged writes put in place together: each one that can go in place does, whatever the others do; the
    // one that cannot (a folder in its place), and one dropped before the commit, leave no temporary file.
    // Few files are flushed one by one, many through one flush of their file system.
    void aCommitPutsEachStagedFileInPlace_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("durable");
        // Two more writes join each batch below, so 5 or 14 files are committed together.
        for (const int count : {3, 12}) {
            for (const bool durable : {false, true})
                QTest::addRow("%d files%s", count, durable ? ", durable" : "") << count << durable;
        }
    }
    void aCommitPutsEachStagedFileInPlace() {
        QFETCH(int, count);
        QFETCH(bool, durable);
        TemporaryTree tree;
        tree.writeFile(u"folder/kept.plist"_s, "old");
        // Writing a file inside it makes occupied.plist a folder that isn't empty, which a file
        // can't replace.
        tree.writeFile(u"folder/occupied.plist/inside"_s, "x");
        // Only this one of the replaced names exists beforehand, so the batch mixes replacing an
        // old file with creating new ones.
        tree.writeFile(u"folder/replaced0.plist"_s, "old");
        const ConfinedFolder folder = ConfinedFolder::open(tree.path(u"folder"_s)).value();
        const ConfinedFolder::WriteOptions replace{ConfinedFolder::Replacement::replaceExisting, 0600,
                                                   durable};
        const ConfinedFolder::WriteOptions keep{ConfinedFolder::Replacement::keepExisting, 0600, durable};
        std::vector<ConfinedFolder::StagedWrite> staged;
        // The order fixes where each result is found later: the replaced files at 0 to count - 1,
        // kept.plist at count and occupied.plist at count + 1.
        for (int index = 0; index < count; ++index)
            staged.push_back(
                folder
                    .stageFile(u"replaced%1.plist"_s.arg(index), "new " + QByteArray::number(index), replace)
                    .value());
        staged.push_back(folder.stageFile(u"kept.plist"_s, "new", keep).value());
        staged.push_back(folder.stageFile(u"occupied.plist"_s, "new", replace).value());
        {
            // The staged write is destroyed at the end of this block without a commit, so neither
            // dropped.plist nor its temporary file may appear in the final listing.
            const auto dropped = folder.stageFile(u"dropped.plist"_s, "new", replace);
            QVERIFY(dropped);
        }
        // Pointers are taken only once the vector is complete: a push_back may move its elements
        // elsewhere and leave earlier pointers dangling.
        std::vector<ConfinedFolder::StagedWrite*> writes;
        for (ConfinedFolder::StagedWrite& write : staged)
            writes.push_back(&write);

        // Gives one result per write, in the order of the pointers, so a failure of one can be
        // told from the success of its neighbours.
        const auto results = ConfinedFolder::commit(writes);
        QCOMPARE(results.size(), writes.size());
        QStringList expected{u"kept.plist"_s, u"occupied.plist"_s};
        for (int index = 0; index < count; ++index) {
            QCOMPARE(results[std::size_t(index)].value(), ConfinedFolder::WriteResult::written);
            const QString name = u"replaced%1.plist"_s.arg(index);
            QCOMPARE(contents(tree.path(u"folder/"_s + name)), "new " + QByteArray::number(index));
            expected.append(name);
        }
        QCOMPARE(results[std::size_t(count)].value(), ConfinedFolder::WriteResult::alreadyExisted);
        QCOMPARE(contents(tree.path(u"folder/kept.plist"_s)), QByteArray("old"));
        QVERIFY(!results[std::size_t(count) + 1]);
        QCOMPARE(results[std::size_t(count) + 1].error().code, EISDIR);
        // replaced1.plist didn't exist before, so its mode comes from the options: 0600. Qt
        // reports the rights of the current user beside those of the owner, hence the two extra
        // flags.
        QCOMPARE(QFileInfo(tree.path(u"folder/replaced1.plist"_s)).permissions(),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                     QFileDevice::WriteUser);
        // Appending by number isn't the order of names: with 12 files, replaced10.plist comes
        // before replaced2.plist in the listing.
        expected.sort();
        QCOMPARE(everything(tree.path(u"folder"_s)), expected);
    }

    // A durable write that is in place is a success even where the flush of its folder after the rename
    // failed: it is only told (unflushed(), the log) that it may not survive a power cut. One whose content's
    // flush failed is not in place: it fails, and the old file stays.
    void aFailedFlushFailsOnlyAWriteNotInPlace_data() {
        QTest::addColumn<ConfinedFolder::Flush>("failing");
        QTest::addColumn<bool>("inPlace");
        QTest::addRow("its content's flush") << ConfinedFolder::Flush::file << false;
        QTest::addRow("its folder's flush") << ConfinedFolder::Flush::folder << true;
    }
    void aFailedFlushFailsOnlyAWriteNotInPlace() {
        QFETCH(ConfinedFolder::Flush, failing);
        QFETCH(bool, inPlace);
        TemporaryTree tree;
        tree.writeFile(u"folder/staged.plist"_s, "old");
        tree.writeFile(u"folder/written.plist"_s, "old");
        const ConfinedFolder folder = ConfinedFolder::open(tree.path(u"folder"_s)).value();
        const ConfinedFolder::WriteOptions durable{ConfinedFolder::Replacement::replaceExisting, 0600, true};
        // The hook is asked at each flush and returns the errno value to fail with, or 0 to let it
        // pass. It is set on the class and not on one folder, so it covers the staged write and
        // the direct one alike.
        ConfinedFolder::setFlushFaultForTesting(
            [failing](ConfinedFolder::Flush flush) { return flush == failing ? EIO : 0; });
        // Staging succeeds in both rows. A failed flush of the content is therefore reported by
        // the commit, not here.
        auto staged = folder.stageFile(u"staged.plist"_s, "new", durable).value();
        ConfinedFolder::StagedWrite* const writes[] = {&staged};
        const auto committed = ConfinedFolder::commit(writes).front();
        const auto written = folder.writeFile(u"written.plist"_s, "new", durable);
        // Cleared before the first check, because a failing check leaves the function and the
        // fault would stay set for the tests that follow.
        ConfinedFolder::setFlushFaultForTesting({});

        QCOMPARE(bool(committed), inPlace);
        QCOMPARE(bool(written), inPlace);
        // Set only for a write that is in place but whose folder could not be flushed. A write
        // that failed carries the EIO in its own error instead.
        QCOMPARE(staged.unflushed().has_value(), inPlace);
        if (inPlace)
            QCOMPARE(staged.unflushed()->code, EIO);
        else
            QCOMPARE(committed.error().code, EIO);
        for (const QString& name : {u"staged.plist"_s, u"written.plist"_s})
            QCOMPARE(contents(tree.path(u"folder/"_s + name)),
                     inPlace ? QByteArray("new") : QByteArray("old"));
        // Holds in both rows: the write that failed on its content's flush has removed its
        // temporary file too.
        QCOMPARE(everything(tree.path(u"folder"_s)), (QStringList{u"staged.plist"_s, u"written.plist"_s}));
    }

    void renameCanRefuseToReplace() {
        Fixture fixture;
        const ConfinedFolder shared = fixture.shared();
        QVERIFY(shared.writeFile(u"studio/a"_s, "a"));
        QVERIFY(shared.writeFile(u"studio/b"_s, "b"));
        QVERIFY(!shared.rename(u"studio/a"_s, u"studio/b"_s, ConfinedFolder::Replacement::keepExisting));
        QCOMPARE(contents(fixture.tree.path(u"shared/studio/b"_s)), QByteArray("b"));
        // Without a third argument rename replaces, so the very move that was refused above now
        // goes through. That also shows the refusal left studio/a in place.
        QVERIFY(shared.rename(u"studio/a"_s, u"studio/b"_s));
        QCOMPARE(contents(fixture.tree.path(u"shared/studio/b"_s)), QByteArray("a"));
    }

    void entriesAreSortedWithTheirKindsAndHiddenNamesSkipped() {
        Fixture fixture;
        fixture.tree.writeFile(u"shared/b-file"_s, "x");
        fixture.tree.writeFile(u"shared/.hidden"_s, "x");
        // Points to a folder, yet must be listed as a link: the kind describes the entry, not what
        // it leads to.
        QVERIFY(QFile::link(fixture.tree.path(u"outside"_s), fixture.tree.path(u"shared/a-link"_s)));
        QCOMPARE(fixture.shared().entries().value(),
                 (std::vector<ConfinedFolder::Entry>{{u"a-link"_s, ConfinedFolder::Kind::link},
                                                     {u"b-file"_s, ConfinedFolder::Kind::file},
                                                     {u"studio"_s, ConfinedFolder::Kind::folder}}));
    }

    // Our own temporary files are removed once they are older than the age; everything else stays.
    void staleTemporariesAreRemoved() {
        Fixture fixture;
        const QString folder = fixture.tree.path(u"shared/studio"_s);
        const QString stale = ConfinedFolder::temporaryName(u"Notes.plist"_s);
        const QString fresh = ConfinedFolder::temporaryName(u"Paint.plist"_s);
        QVERIFY(ConfinedFolder::isTemporaryName(stale));
        for (const QString& name : {stale, fresh, u".someone-elses"_s, u".Notes.plist.quillory-"_s})
            fixture.tree.writeFile(u"shared/studio/"_s + name, "x");
        // Two hours back, against the limit of one hour used below. Of the two files dated so,
        // only the one with a temporary name of ours may go, hence the count of 1; the fresh
        // temporary is spared by its age.
        const QDateTime old = QDateTime::currentDateTime().addSecs(-2 * 3600);
        for (const QString& name : {stale, u".someone-elses"_s}) {
            QFile file(folder + u'/' + name);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
        QCOMPARE(ConfinedFolder::open(folder)->removeStaleTemporaries(std::chrono::hours(1)), 1);
        const QStringList left = everything(folder);
        // Compared as sets, since the place of a generated temporary name in the sorted listing
        // isn't known beforehand.
        QCOMPARE(QSet(left.begin(), left.end()),
                 (QSet<QString>{u".Notes.plist.quillory-"_s, u".someone-elses"_s, fresh, u"Info"_s}));
    }

    // ELOOP and ENOTDIR each come with a reason of their own. A missing folder is an ordinary
    // failure with ENOENT and no refusal.
    void wrongKindsWhereAFolderBelongs_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<int>("code");
        QTest::addColumn<FileSystem::Refusal>("refusal");
        QTest::addRow("link to a folder") << u"link"_s << ELOOP << FileSystem::Refusal::link;
        QTest::addRow("link on the way") << u"link/inner"_s << ELOOP << FileSystem::Refusal::link;
        QTest::addRow("plain file") << u"file"_s << ENOTDIR << FileSystem::Refusal::notAFolder;
        QTest::addRow("plain file on the way")
            << u"file/inner"_s << ENOTDIR << FileSystem::Refusal::notAFolder;
        QTest::addRow("missing") << u"missing"_s << ENOENT << FileSystem::Refusal::none;
    }
    void wrongKindsWhereAFolderBelongs() {
        QFETCH(QString, relative);
        QFETCH(int, code);
        QFETCH(FileSystem::Refusal, refusal);
        TemporaryTree tree;
        // The inner folder really exists behind the link, so "link/inner" would open if the link
        // were followed.
        tree.makeDirectory(u"outside/inner"_s);
        tree.makeSymlink(u"root/link"_s, tree.path(u"outside"_s));
        tree.writeFile(u"root/file"_s, "plain");
        const auto root = ConfinedFolder::open(tree.path(u"root"_s));
        QVERIFY(root);
        const auto opened = root->folder(relative);
        QVERIFY(!opened);
        // A link is refused as a link, not as "not a folder", so callers and the log can tell them apart.
        QCOMPARE(opened.error().code, code);
        QCOMPARE(opened.error().refusal, refusal);
        // The error names the entry that stopped the walk, not the whole path asked for: for
        // "link/inner" that is root/link, the first component.
        if (refusal != FileSystem::Refusal::none)
            QCOMPARE(opened.error().path, tree.path(u"root/"_s + relative.section(u'/', 0, 0)));
        QCOMPARE(root->writeFile(relative + u"/new"_s, "x").error().refusal, refusal);
        QCOMPARE(root->writeFile(relative + u"/new"_s, "x").error().code, code);
        // A missing folder is just what createFolderIfNeeded is there to create, so that row is
        // left out.
        if (code != ENOENT)
            QCOMPARE(root->createFolderIfNeeded(relative).error().code, code);
        // The two places where the writes above would have landed through the link: outside/new
        // for "link", outside/inner/new for "link/inner".
        QVERIFY(!QFile::exists(tree.path(u"outside/new"_s)));
        QVERIFY(!QFile::exists(tree.path(u"outside/inner/new"_s)));
    }

    // Two threads list through one shared handle. The read position of an open directory belongs
    // to its open file description, so listings that shared one would lose entries to each other;
    // each must come back complete.
    void listsOneHandleFromSeveralThreads() {
        TemporaryTree tree;
        std::vector<ConfinedFolder::Entry> expected;
        for (int index = 0; index < 3000; ++index) {
            // Padded to four digits, so 7 becomes entry-0007 and the order of creation is also the
            // sorted order that entries() returns.
            const QString name = u"entry-%1"_s.arg(index, 4, 10, QChar(u'0'));
            tree.writeFile(u"root/"_s + name, "x");
            expected.push_back({name, ConfinedFolder::Kind::file});
        }
        const auto root = ConfinedFolder::open(tree.path(u"root"_s));
        QVERIFY(root);
        // Mismatches are counted and checked after the threads have ended, since a failing
        // QCOMPARE in the lambda would only return from the lambda. Both threads add to the count,
        // hence the atomic.
        std::atomic<int> wrong = 0;
        const auto listRepeatedly = [&] {
            for (int round = 0; round < 50; ++round) {
                const auto entries = root->entries();
                if (!entries || *entries != expected)
                    ++wrong;
            }
        };
        std::thread first(listRepeatedly);
        std::thread second(listRepeatedly);
        // Both threads use root, expected and wrong by reference, so they must end before the
        // count is read and these go out of scope.
        first.join();
        second.join();
        QCOMPARE(wrong.load(), 0);
    }

private:
    // Stands in a plain private section, outside the slots, so Qt Test doesn't run it as a test.
    static QString fixturePath() { return u"/etc/passwd"_s; }
};

// Provides a main() without a GUI application, so no display is needed. The moc output is included
// after it because a class with Q_OBJECT that is defined in a .cpp file needs its generated code
// in the same translation unit.
QTEST_GUILESS_MAIN(tst_ConfinedFolder)
#include "tst_ConfinedFolder.moc"
