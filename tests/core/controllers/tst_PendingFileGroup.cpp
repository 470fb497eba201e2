#include "core/controllers/PendingFileGroup.h"
#include "core/platform/ConfinedFolder.h"
#include "plist/PropertyListReader.h"
#include "support/TemporaryTree.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <cerrno>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

QString themeOf(const QString& path) {
    const auto read = PropertyListReader::readDictionaryFile(path, {u"Theme"_s});
    if (!read)
        return u"<unreadable>"_s;
    const auto found = read->find(u"Theme"_s);
    return found == read->end() ? u"<no theme>"_s : found->second.string();
}

} // namespace

class tst_PendingFileGroup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { ConfinedFolder::setFlushFaultForTesting({}); }

    // A flush that fails as a failing disk would fails only the files it leaves out of place: a failed flush
    // of the new contents, before any rename, leaves each file as it was and its waiting file back; a failed
    // flush after the renames leaves the new contents in place, and those are applied, their waiting files
    // used up, as a second apply would find them anyway.
    void aFailedFlushFailsOnlyTheFilesNotInPlace_data() {
        QTest::addColumn<int>("files");
        QTest::addColumn<ConfinedFolder::Flush>("failing");
        // Which flush of that kind fails, counted from 1.
        QTest::addColumn<int>("nth");
        QTest::addColumn<bool>("inPlace");
        using enum ConfinedFolder::Flush;
        QTest::addRow("1 file, its content's flush") << 1 << file << 1 << false;
        QTest::addRow("1 file, its folder's flush") << 1 << folder << 1 << true;
        QTest::addRow("3 files, their folder's flush") << 3 << folder << 1 << true;
        QTest::addRow("9 files, the file system's flush before the renames") << 9 << fileSystem << 1 << false;
        QTest::addRow("9 files, the file system's flush after the renames") << 9 << fileSystem << 2 << true;
    }
    void aFailedFlushFailsOnlyTheFilesNotInPlace() {
        QFETCH(int, files);
        QFETCH(ConfinedFolder::Flush, failing);
        QFETCH(int, nth);
        QFETCH(bool, inPlace);
        TemporaryTree tree;
        QStringList names;
        for (int index = 0; index < files; ++index) {
            const QString name = u"com.example.app%1.plist"_s.arg(index);
            tree.writeXmlPlist(u"Library/Preferences/"_s + name, {{u"Theme"_s, u"light"_s}});
            tree.writeXmlPlist(u"Pending/"_s + name, {{u"Theme"_s, u"dark"_s}});
            names.append(name);
        }
        const ConfinedFolder pending = ConfinedFolder::open(tree.path(u"Pending"_s)).value();
        std::vector<PendingFileGroup::Item> items;
        for (const QString& name : names)
            items.push_back({PendingFile(pending, name), tree.path(u"Library/Preferences/"_s + name), {}});
        int made = 0;
        ConfinedFolder::setFlushFaultForTesting(
            [&](ConfinedFolder::Flush flush) { return flush == failing && ++made == nth ? EIO : 0; });

        const auto results = PendingFileGroup::apply(items);
        ConfinedFolder::setFlushFaultForTesting({});
        if (made < nth)
            QSKIP("This file system is flushed file by file, not whole (overlay, tmpfs, a network one)");
        QCOMPARE(results.size(), std::size_t(files));
        for (int index = 0; index < files; ++index) {
            const auto& result = results[std::size_t(index)];
            QVERIFY2(bool(result) == inPlace, result ? "applied" : qPrintable(result.error().description));
            if (!inPlace)
                QCOMPARE(result.error().code, EIO);
            QCOMPARE(themeOf(tree.path(u"Library/Preferences/"_s + names[index])),
                     inPlace ? u"dark"_s : u"light"_s);
        }
        QCOMPARE(QDir(tree.path(u"Library/Preferences"_s)).entryList(QDir::Files | QDir::Hidden), names);
        QCOMPARE(QDir(tree.path(u"Pending"_s)).entryList(QDir::Files | QDir::Hidden),
                 inPlace ? QStringList() : names);
    }
};

QTEST_GUILESS_MAIN(tst_PendingFileGroup)
#include "tst_PendingFileGroup.moc"
