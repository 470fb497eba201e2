/*
 * A table test for ApplicationBundleFinder::isFiltered, which tells by the words in the path of an
 * Info.plist whether it is filtered. The rows vary where the word stands, its letter case, the
 * characters around it and the length of the path.
 */
#include "core/platform/ApplicationBundleFinder.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillory;

class tst_ApplicationBundleFinder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A filter word anywhere in the Info.plist path, in any letter case, ASCII or not, in a path of any
    // length.
    void isFiltered_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("filtered");
        // Ends every path in the table. It holds no filter word itself, or the rows expecting
        // false would fail.
        const QString info = u"/Contents/Info.plist"_s;
        QTest::addRow("plain") << u"/Applications/Editor.app"_s + info << false;
        QTest::addRow("in the bundle's name") << u"/Applications/Sync Agent.app"_s + info << true;
        QTest::addRow("upper case") << u"/Applications/SYNC AGENT.app"_s + info << true;
        QTest::addRow("in a folder") << u"/Applications/Setup Things/Editor.app"_s + info << true;
        QTest::addRow("two words") << u"/System/System Image Utility.app"_s + info << true;
        // The phrase needs exactly one space. "System" alone does not filter, as this row has it
        // twice.
        QTest::addRow("two words apart") << u"/System/System  Image.app"_s + info << false;
        QTest::addRow("word cut by a slash") << u"/Applications/Ag/ent.app"_s + info << false;
        QTest::addRow("not ASCII, with a word") << u"/Programme/Überwachungs-Agent.app"_s + info << true;
        QTest::addRow("not ASCII, upper case") << u"/Programme/ÜBER INSTALLER.app"_s + info << true;
        QTest::addRow("not ASCII, no word") << u"/Programme/Überwachung.app"_s + info << false;
        // Lowered, a dotted capital I is "i" and a combining dot: no "install".
        QTest::addRow("dotted capital I") << u"/Applications/İnstall.app"_s + info << false;
        // The repeated part puts 1200 characters before the word, so a search through only a
        // limited beginning of the path would miss it.
        QTest::addRow("long, word at the end")
            << u"/a"_s.repeated(600) + u"/Helper Agent.app"_s + info << true;
        QTest::addRow("long, no word") << u"/a"_s.repeated(600) + u"/Editor.app"_s + info << false;
    }
    void isFiltered() {
        QFETCH(QString, path);
        QFETCH(bool, filtered);
        QCOMPARE(ApplicationBundleFinder::isFiltered(path), filtered);
    }
};

QTEST_GUILESS_MAIN(tst_ApplicationBundleFinder)
#include "tst_ApplicationBundleFinder.moc"
