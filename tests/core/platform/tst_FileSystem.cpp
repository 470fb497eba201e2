/*
 * Checks file access relative to an open folder against access by whole path, on a small tree
 * built anew for each data row. The first test opens a path below the folder and compares the
 * error code, which tells a link on the way from a missing part or a step out of the folder. The
 * second holds a folder open that was reached through a link, then looks the same name up by
 * descriptor and by path, and expects identity, folder flag, listing and error to agree. The tree
 * must stand complete before the folder is listed, since the listing is taken once.
 */
#include "core/platform/FileSystem.h"
#include "support/TemporaryTree.h"

#include <QFile>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

class tst_FileSystem : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A path below an open folder opens relative to it only where no component of it is a link, so that its
    // resolved path is the folder's followed by it; what is missing says so as a path lookup would.
    void openBelowWithoutLinks_data() {
        QTest::addColumn<QString>("relative");
        // The errno value itself is compared, so a row fails when the open is refused for another
        // reason than the one it names.
        QTest::addColumn<int>("error"); // 0: opened
        QTest::addRow("plain file") << u"Data/Preferences/a.plist"_s << 0;
        // This link leads to a.plist in the same folder, so following it would do no harm to the
        // result; it is refused for being a link, not for where it leads.
        QTest::addRow("the file a link") << u"Data/Preferences/linked.plist"_s << ELOOP;
        QTest::addRow("a folder on the way a link") << u"Linked/Preferences/a.plist"_s << ELOOP;
        QTest::addRow("a link to itself") << u"Data/Preferences/loop.plist"_s << ELOOP;
        QTest::addRow("missing") << u"Data/Preferences/none.plist"_s << ENOENT;
        QTest::addRow("missing folder") << u"Nothing/Preferences/a.plist"_s << ENOENT;
        QTest::addRow("a file for a folder") << u"Data/file/a.plist"_s << ENOTDIR;
        // outside.plist does exist beside the folder, so EXDEV here comes from leaving the folder
        // and cannot be a disguised ENOENT.
        QTest::addRow("out of the folder") << u"../outside.plist"_s << EXDEV;
    }
    void openBelowWithoutLinks() {
        QFETCH(QString, relative);
        QFETCH(int, error);
        TemporaryTree tree;
        tree.writeFile(u"outside.plist"_s, "outside");
        tree.writeFile(u"folder/Data/Preferences/a.plist"_s, "a");
        tree.writeFile(u"folder/Data/file"_s, "not a folder");
        tree.makeSymlink(u"folder/Data/Preferences/linked.plist"_s,
                         tree.path(u"folder/Data/Preferences/a.plist"_s));
        // The target is the link's own path, so following it never ends; a lookup that follows
        // links gives up with ELOOP as well.
        tree.makeSymlink(u"folder/Data/Preferences/loop.plist"_s,
                         tree.path(u"folder/Data/Preferences/loop.plist"_s));
        tree.makeSymlink(u"folder/Linked"_s, tree.path(u"folder/Data"_s));
        const FileDescriptor folder = FileSystem::openFolder(tree.path(u"folder"_s));
        QVERIFY(folder.isValid());

        const auto opened = FileSystem::openBelowWithoutLinks(folder, relative);
        // ENOSYS means the kernel does not know the system call, which says nothing about the
        // path, so the row is skipped and not failed.
        if (!opened && opened.error() == ENOSYS)
            QSKIP("this kernel has no openat2");
        QCOMPARE(opened ? 0 : opened.error(), error);
        if (opened) {
            // One byte is enough to tell the files apart: a.plist starts with 'a', outside.plist
            // with 'o' and Data/file with 'n'.
            char byte = 0;
            QCOMPARE(::read(opened->get(), &byte, 1), ssize_t(1));
            QCOMPARE(byte, 'a');
        }
    }

    // An entry looked up relative to its open folder is what its whole path names: the same identity, the
    // same kind, the same refusal; the listing tells links from what they point to.
    void relativeLookupsAgreeWithPaths_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<FileSystem::Listed::Kind>("listedAs");
        // Whether the name leads to a folder once links are followed. It differs from the kind in
        // the listing: "Linked Sub" is listed as a link, yet this is true for it.
        QTest::addColumn<bool>("folder");
        QTest::addRow("file") << u"file"_s << FileSystem::Listed::Kind::file << false;
        QTest::addRow("folder") << u"Sub"_s << FileSystem::Listed::Kind::folder << true;
        QTest::addRow("link to a folder") << u"Linked Sub"_s << FileSystem::Listed::Kind::link << true;
        QTest::addRow("link to a file") << u"linked file"_s << FileSystem::Listed::Kind::link << false;
        QTest::addRow("link out of the folder") << u"Out"_s << FileSystem::Listed::Kind::link << true;
        QTest::addRow("dangling link") << u"dangling"_s << FileSystem::Listed::Kind::link << false;
        QTest::addRow("link to itself") << u"loop"_s << FileSystem::Listed::Kind::link << false;
        QTest::addRow("FIFO") << u"fifo"_s << FileSystem::Listed::Kind::other << false;
    }
    void relativeLookupsAgreeWithPaths() {
        QFETCH(QString, name);
        QFETCH(FileSystem::Listed::Kind, listedAs);
        QFETCH(bool, folder);
        TemporaryTree tree;
        tree.writeFile(u"folder/file"_s, "a");
        tree.writeFile(u"folder/Sub/Inner/file"_s, "b");
        tree.writeFile(u"outside/Inner/file"_s, "c");
        tree.writeFile(u"folder/.hidden"_s, "hidden");
        tree.makeSymlink(u"folder/Linked Sub"_s, tree.path(u"folder/Sub"_s));
        tree.makeSymlink(u"folder/linked file"_s, tree.path(u"folder/file"_s));
        tree.makeSymlink(u"folder/Out"_s, tree.path(u"outside"_s));
        tree.makeSymlink(u"folder/dangling"_s, tree.path(u"nowhere"_s));
        tree.makeSymlink(u"folder/loop"_s, tree.path(u"folder/loop"_s));
        // mkfifo takes the raw bytes of the file name, hence encodeName; the FIFO stands for what
        // is neither file, folder nor link.
        QCOMPARE(::mkfifo(QFile::encodeName(tree.path(u"folder/fifo"_s)).constData(), 0644), 0);
        // The folder itself reached through a link.
        tree.makeSymlink(u"through"_s, tree.path(u"folder"_s));
        const FileDescriptor open = FileSystem::openDirectory(tree.path(u"through"_s));
        QVERIFY(open.isValid());
        // The descriptor came by way of the link "through" and the path names the folder directly;
        // equal identities show that the link was followed on opening.
        QCOMPARE(FileSystem::identity(open), FileSystem::identity(tree.path(u"folder"_s)));

        // Listing by descriptor gives entries with a kind, listing by path gives bare names; this
        // drops the kinds so that the two compare, order included.
        const auto namesOf = [](const std::vector<FileSystem::Listed>& listed) {
            std::vector<QString> names;
            for (const FileSystem::Listed& entry : listed)
                names.push_back(entry.name);
            return names;
        };
        const auto listed = FileSystem::listDirectory(open);
        QVERIFY(listed);
        QCOMPARE(namesOf(*listed), *FileSystem::listDirectory(tree.path(u"folder"_s)));
        // Nine entries were made in the folder. The eight are file, Sub, Linked Sub, linked file,
        // Out, dangling, loop and fifo; .hidden is left out by both listings.
        QCOMPARE(namesOf(*listed).size(), size_t(8));
        // Every name, the hidden one too, also of a folder opened only for lookups.
        QSet<QByteArray> every{".hidden"};
        for (const QString& each : namesOf(*listed))
            every.insert(QFile::encodeName(each));
        QCOMPARE(FileSystem::namesIn(FileSystem::openFolder(tree.path(u"through"_s))), every);
        // An invalid descriptor gives no set at all, which a caller can tell from the empty set of
        // an empty folder.
        QCOMPARE(FileSystem::namesIn(FileDescriptor()), std::nullopt);
        const auto entry = std::ranges::find(*listed, name, &FileSystem::Listed::name);
        QVERIFY(entry != listed->end());
        QCOMPARE(entry->kind, listedAs);

        const QString path = tree.path(u"through/"_s + name);
        const std::optional<FileSystem::Entry> relative = FileSystem::entryAt(open, name);
        // The dangling link and the link to itself have no identity by path, so the relative
        // lookup must find nothing for them either, although both names are in the listing.
        QCOMPARE(relative.has_value(), FileSystem::identity(path).has_value());
        QCOMPARE(FileSystem::entry(path).has_value(), relative.has_value());
        if (relative) {
            QCOMPARE(relative->identity, *FileSystem::identity(path));
            QCOMPARE(relative->isFolder, folder);
            QCOMPARE(FileSystem::entry(path)->isFolder, folder);
        }
        const FileDescriptor inner = FileSystem::openDirectoryAt(open, name);
        // Opening as a directory follows a link in the name: Linked Sub and Out open, while the
        // file, the FIFO and the broken links give an invalid descriptor.
        QCOMPARE(inner.isValid(), folder);
        if (folder)
            QCOMPARE(namesOf(*FileSystem::listDirectory(inner)), *FileSystem::listDirectory(path));
        // The same tail is put behind each name. Below Sub and Linked Sub it reaches the file
        // holding "b", below Out the one holding "c"; elsewhere both routes must fail with the
        // same code, whichever it is.
        const auto read = FileSystem::openForReadingAt(open, name + u"/Inner/file"_s);
        const auto byPath = FileSystem::openForReading(path + u"/Inner/file"_s);
        QCOMPARE(read ? 0 : read.error(), byPath ? 0 : byPath.error());
        if (read)
            QCOMPARE(FileSystem::identity(*read), FileSystem::identity(path + u"/Inner/file"_s));
    }
};

QTEST_GUILESS_MAIN(tst_FileSystem)
#include "tst_FileSystem.moc"
