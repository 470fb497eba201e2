/*
 * Pins down how a mistyped name is matched to known names and how the matches are joined into a
 * phrase. Each test slot runs once per row of the data slot sharing its name plus "_data",
 * fetching columns by the names declared there. Every find row searches the same candidate list,
 * so a change to that list can alter the result of any row.
 */
#include "app/cli/CloseMatches.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillory;

class tst_CloseMatches : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void find_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        QTest::addRow("another letter case") << u"LIST"_s << QStringList{u"list"_s};
        // One letter is missing here, and that is tolerated; "lt" lacks two of the four letters in
        // "list" and must find nothing.
        QTest::addRow("one slip in a short word") << u"lst"_s << QStringList{u"list"_s};
        QTest::addRow("two slips in a short word") << u"lt"_s << QStringList{};
        // Swapping "o" and "m" counts as two slips when letters are compared place by place.
        QTest::addRow("two slips in a long word") << u"cmoputers"_s << QStringList{u"computers"_s};
        QTest::addRow("three slips") << u"cmptrs"_s << QStringList{};
        // The end of an identifier is a name too.
        QTest::addRow("the end of an identifier") << u"EdenMath"_s << QStringList{u"gnustep:EdenMath"_s};
        QTest::addRow("slips") << u"sync"_s << QStringList{u"sync"_s, u"unsync"_s};
        // Far too many letters differ for slips to explain this match; it rests on "math"
        // occurring inside "EdenMath", whatever the case.
        QTest::addRow("a part of a longer name") << u"math"_s << QStringList{u"gnustep:EdenMath"_s};
        // "un" does begin "unsync", but is too short to count as a part.
        QTest::addRow("a part of two letters is none") << u"un"_s << QStringList{};
        // "apply" is exact, "apple" one change away and "applet" two. The exact match is the last
        // candidate below, so the expected order cannot come from list order.
        QTest::addRow("closest first, three at most")
            << u"apply"_s << QStringList{u"apply"_s, u"com.example.apple"_s, u"com.example.applet"_s};
        // An empty string is contained in every name, so this input needs its own row.
        QTest::addRow("nothing typed") << QString() << QStringList{};
    }
    void find() {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        // The braced list holds the names to match against, the string after it what is suggested.
        // "EdenMath" appears twice in one list, yet its suggestion is expected once.
        const QList<CloseMatches::Candidate> candidates{
            {{u"list"_s}, u"list"_s},
            {{u"sync"_s}, u"sync"_s},
            {{u"unsync"_s}, u"unsync"_s},
            {{u"computers"_s}, u"computers"_s},
            {{u"EdenMath"_s, u"gnustep:EdenMath"_s, u"EdenMath"_s}, u"gnustep:EdenMath"_s},
            {{u"Apple"_s, u"com.example.apple"_s, u"apple"_s}, u"com.example.apple"_s},
            {{u"Applet"_s, u"com.example.applet"_s, u"applet"_s}, u"com.example.applet"_s},
            {{u"Applied"_s, u"com.example.applied"_s, u"applied"_s}, u"com.example.applied"_s},
            {{u"apply"_s}, u"apply"_s},
        };
        // List comparison is sensitive to order, so ranking is checked along with content.
        QCOMPARE(CloseMatches::find(typed, candidates), expected);
    }

    void listed_data() {
        QTest::addColumn<QStringList>("suggestions");
        QTest::addColumn<QString>("expected");
        QTest::addRow("none") << QStringList{} << QString();
        QTest::addRow("one") << QStringList{u"a"_s} << u"a"_s;
        QTest::addRow("two") << QStringList{u"a"_s, u"b"_s} << u"a or b"_s;
        // Only the last pair is joined by "or", with no comma before it.
        QTest::addRow("three") << QStringList{u"a"_s, u"b"_s, u"c"_s} << u"a, b or c"_s;
    }
    void listed() {
        QFETCH(QStringList, suggestions);
        QFETCH(QString, expected);
        QCOMPARE(CloseMatches::listed(suggestions), expected);
    }
};

// The generated main needs no display; the moc include must follow the class because Q_OBJECT is
// used in a source file.
QTEST_GUILESS_MAIN(tst_CloseMatches)
#include "tst_CloseMatches.moc"
