#include "core/platform/FileSystem.h"
#include "support/TemporaryTree.h"

#include <QTest>
#include <cerrno>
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
        QTest::addColumn<int>("error"); // 0: opened
        QTest::addRow("plain file") << u"Data/Preferences/a.plist"_s << 0;
        QTest::addRow("the file a link") << u"Data/Preferences/linked.plist"_s << ELOOP;
        QTest::addRow("a folder on the way a link") << u"Linked/Preferences/a.plist"_s << ELOOP;
        QTest::addRow("a link to itself") << u"Data/Preferences/loop.plist"_s << ELOOP;
        QTest::addRow("missing") << u"Data/Preferences/none.plist"_s << ENOENT;
        QTest::addRow("missing folder") << u"Nothing/Preferences/a.plist"_s << ENOENT;
        QTest::addRow("a file for a folder") << u"Data/file/a.plist"_s << ENOTDIR;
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
        tree.makeSymlink(u"folder/Data/Preferences/loop.plist"_s,
                         tree.path(u"folder/Data/Preferences/loop.plist"_s));
        tree.makeSymlink(u"folder/Linked"_s, tree.path(u"folder/Data"_s));
        const FileDescriptor folder = FileSystem::openFolder(tree.path(u"folder"_s));
        QVERIFY(folder.isValid());

        const auto opened = FileSystem::openBelowWithoutLinks(folder, relative);
        if (!opened && opened.error() == ENOSYS)
            QSKIP("this kernel has no openat2");
        QCOMPARE(opened ? 0 : opened.error(), error);
        if (opened) {
            char byte = 0;
            QCOMPARE(::read(opened->get(), &byte, 1), ssize_t(1));
            QCOMPARE(byte, 'a');
        }
    }
};

QTEST_GUILESS_MAIN(tst_FileSystem)
#include "tst_FileSystem.moc"
