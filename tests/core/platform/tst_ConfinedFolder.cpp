#include "core/platform/ConfinedFolder.h"
#include "support/TemporaryTree.h"

#include <QTest>
#include <cerrno>
#include <thread>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

class tst_ConfinedFolder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void wrongKindsWhereAFolderBelongs_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<int>("code");
        QTest::addRow("link to a folder") << u"link"_s << ELOOP;
        QTest::addRow("link on the way") << u"link/inner"_s << ELOOP;
        QTest::addRow("plain file") << u"file"_s << ENOTDIR;
        QTest::addRow("plain file on the way") << u"file/inner"_s << ENOTDIR;
        QTest::addRow("missing") << u"missing"_s << ENOENT;
    }
    void wrongKindsWhereAFolderBelongs() {
        QFETCH(QString, relative);
        QFETCH(int, code);
        TemporaryTree tree;
        tree.makeDirectory(u"outside/inner"_s);
        tree.makeSymlink(u"root/link"_s, tree.path(u"outside"_s));
        tree.writeFile(u"root/file"_s, "plain");
        const auto root = ConfinedFolder::open(tree.path(u"root"_s));
        QVERIFY(root);
        const auto opened = root->folder(relative);
        QVERIFY(!opened);
        // A link is refused as a link, not as "not a folder", so callers and the log can tell them apart.
        QCOMPARE(opened.error().code, code);
        QCOMPARE(root->writeFile(relative + u"/new"_s, "x").error().code, code);
        if (code != ENOENT)
            QCOMPARE(root->createFolderIfNeeded(relative).error().code, code);
        QVERIFY(!QFile::exists(tree.path(u"outside/new"_s)));
        QVERIFY(!QFile::exists(tree.path(u"outside/inner/new"_s)));
    }

    void listsOneHandleFromSeveralThreads() {
        TemporaryTree tree;
        std::vector<ConfinedFolder::Entry> expected;
        for (int index = 0; index < 3000; ++index) {
            const QString name = u"entry-%1"_s.arg(index, 4, 10, QChar(u'0'));
            tree.writeFile(u"root/"_s + name, "x");
            expected.push_back({name, ConfinedFolder::Kind::file});
        }
        const auto root = ConfinedFolder::open(tree.path(u"root"_s));
        QVERIFY(root);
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
        first.join();
        second.join();
        QCOMPARE(wrong.load(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_ConfinedFolder)
#include "tst_ConfinedFolder.moc"
