/*
 * Checks that an opener kept over many calls answers as a fresh resolve and open of the whole path
 * does. The expected answer comes from FileSystem: links are resolved first, then the resolved
 * path is opened. Both answers go through outcome, which turns path, content, permissions or error
 * into one string, so a single comparison covers them all. One opener serves the whole list twice,
 * so whatever it keeps from earlier calls has to leave later answers unchanged.
 */
#include "core/platform/FileSystem.h"
#include "core/platform/LocalFileOpener.h"
#include "support/TemporaryTree.h"

#include <QFile>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

// What the opener answers, in words: the resolved path, then the file's bytes, "not a regular file" or the
// error's description.
QString outcome(const QString& path,
                std::expected<std::optional<FileSystem::RegularFile>, FileSystem::Error> file) {
    // There are two levels to tell apart: an error means the open failed, while an empty optional
    // inside a success means that something is there but is no regular file. The outer one must be
    // checked first.
    if (!file)
        return path + u" | "_s + file.error().description;
    if (!*file)
        return path + u" | not a regular file"_s;
    QFile opened;
    // QFile does not close a descriptor handed to it this way by default, so file stays its owner
    // and closes it when the call ends.
    if (!opened.open((*file)->descriptor.get(), QIODevice::ReadOnly))
        return path + u" | unreadable"_s;
    // The permissions are written in octal, the usual way to show a file mode, so a failed
    // comparison can be read directly.
    return path + u" | "_s + QString::fromUtf8(opened.readAll()) + u" | "_s +
           QString::number((*file)->permissions, 8);
}

} // namespace

class tst_LocalFileOpener : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The opener answers as resolving the whole path and opening it would, for every kind of path, opened
    // in any order and more than once, with folders shared between them.
    void answersAsTheWholePathResolved() {
        TemporaryTree tree;
        tree.writeFile(u"home/Library/Preferences/a.plist"_s, "a");
        tree.writeFile(u"home/Library/Preferences/b.plist"_s, "b");
        // Owner-only access sets b.plist apart from files made with the usual mode, so permissions
        // carried over from another file would show.
        QVERIFY(QFile::setPermissions(tree.path(u"home/Library/Preferences/b.plist"_s),
                                      QFile::ReadOwner | QFile::WriteOwner));
        tree.writeFile(u"Elsewhere/real.plist"_s, "real");
        tree.makeSymlink(u"home/Library/Preferences/linked.plist"_s, tree.path(u"Elsewhere/real.plist"_s));
        // A link to a link: the path answered must be the end of the chain, Elsewhere/real.plist,
        // not the first target.
        tree.makeSymlink(u"home/Library/Preferences/twice.plist"_s,
                         tree.path(u"home/Library/Preferences/linked.plist"_s));
        tree.makeSymlink(u"home/Library/Preferences/dangling.plist"_s, tree.path(u"Elsewhere/none.plist"_s));
        tree.makeSymlink(u"home/Library/Preferences/loop.plist"_s,
                         tree.path(u"home/Library/Preferences/loop.plist"_s));
        tree.makeSymlink(u"home/Linked"_s, tree.path(u"home/Library"_s));
        tree.makeSymlink(u"home/Library/Preferences/folder.plist"_s, tree.path(u"Elsewhere"_s));
        QCOMPARE(::mkfifo(QFile::encodeName(tree.path(u"home/Library/Preferences/fifo.plist"_s)).constData(),
                          0600),
                 0);
        // The order mixes good and failing paths in the same folders, so a failure must not spoil
        // the next open. The last rows are awkward spellings: a file used as a folder, "..", "."
        // and a closing slash.
        const QStringList paths{
            u"home/Library/Preferences/a.plist"_s,
            u"home/Library/Preferences/b.plist"_s,
            u"home/Library/Preferences/linked.plist"_s,
            u"home/Library/Preferences/twice.plist"_s,
            u"home/Library/Preferences/dangling.plist"_s,
            u"home/Library/Preferences/loop.plist"_s,
            u"home/Library/Preferences/missing.plist"_s,
            u"home/Library/Preferences/fifo.plist"_s,
            u"home/Library/Preferences/folder.plist"_s,
            u"home/Linked/Preferences/a.plist"_s,
            u"home/Linked/Preferences/linked.plist"_s,
            u"home/Missing/Preferences/a.plist"_s,
            u"home/Library/Preferences/a.plist/x"_s,
            u"home/Library/Preferences/../Preferences/a.plist"_s,
            u"home/Library/Preferences/."_s,
            u"home/Library/Preferences/"_s,
        };
        // Made outside both loops on purpose; an opener for each path would have nothing to carry
        // over and the test would prove little.
        LocalFileOpener opener;
        // In the second round each path has been asked for before, the missing ones included, so
        // repeated failures are compared as well.
        for (int round = 0; round < 2; ++round) {
            for (const QString& relative : paths) {
                const QString path = tree.path(relative);
                const QString resolved = FileSystem::resolvingSymlinks(path);
                const QString expected = outcome(resolved, FileSystem::openRegularFile(resolved));
                LocalFileOpener::Opened opened = opener.open(path);
                QCOMPARE(outcome(opened.path, std::move(opened.file)), expected);
            }
        }
    }
};

QTEST_GUILESS_MAIN(tst_LocalFileOpener)
#include "tst_LocalFileOpener.moc"
