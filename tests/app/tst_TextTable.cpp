/*
 * Checks the exact text that TextTable::print writes for a list of rows: two spaces follow the
 * widest first cell, and nothing pads the last column. Each data row pairs a table with its whole
 * expected output, which the one test compares with what was printed into a string.
 */
#include "app/cli/TextTable.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillory;

class tst_TextTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Columns are as wide as their widest cell as printed, escapes included; wide and combining characters
    // count as before, one per UTF-16 unit.
    void print_data() {
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QString>("expected");
        QTest::addRow("plain") << QList<QStringList>{{u"NAME"_s, u"STATE"_s}, {u"studio"_s, u"Idle"_s}}
                               << u"NAME    STATE\nstudio  Idle\n"_s;
        // The line feed prints as two characters, so the cell is 9 wide and the second column
        // starts at 11.
        QTest::addRow("a line feed stays in its cell")
            << QList<QStringList>{{u"NAME"_s, u"STATE"_s}, {u"x\nforged"_s, u"Idle"_s}}
            << u"NAME       STATE\nx\\nforged  Idle\n"_s;
        // The two control characters print as four characters each, so the cell is 4 + 4 + 4 = 12
        // wide and the second column starts at 14.
        QTest::addRow("an escape sequence widens its column")
            << QList<QStringList>{{u"NAME"_s, u"STATE"_s},
                                  {u"\x1b]0;t\x07"_s, u"Idle"_s},
                                  {u"ab"_s, u"\u009b"_s}}
            << u"NAME          STATE\n\\x1b]0;t\\x07  Idle\nab            \\u009b\n"_s;
        // The name is cut to 63 letters and an ellipsis, 64 in all; two spaces more give the 66
        // used below.
        QTest::addRow("a long name is cut, the last column stays whole")
            << QList<QStringList>{{u"NAME"_s, u"PATH"_s},
                                  {QString(10240, u'n'), QString(100, u'p')},
                                  {u"ab"_s, u"/x"_s}}
            << u"NAME"_s.leftJustified(66) + u"PATH\n"_s + QString(63, u'n') + u"\u2026  "_s +
                   QString(100, u'p') + u"\n"_s + u"ab"_s.leftJustified(66) + u"/x\n"_s;
        QTest::addRow("wide and combining characters as before")
            << QList<QStringList>{{u"編集"_s, u"x"_s}, {u"e\u0301"_s, u"y"_s}, {u"abcd"_s, u"z"_s}}
            << u"編集    x\ne\u0301    y\nabcd  z\n"_s;
    }
    void print() {
        QFETCH(QList<QStringList>, rows);
        QFETCH(QString, expected);
        QString printed;
        QTextStream out(&printed);
        TextTable::print(rows, out);
        out.flush();
        QCOMPARE(printed, expected);
    }
};

QTEST_APPLESS_MAIN(tst_TextTable)
#include "tst_TextTable.moc"
