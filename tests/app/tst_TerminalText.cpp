/*
 * Checks how untrusted text is made printable on a terminal, first without a length limit and then
 * with one. Qt Test runs each test slot once per row of the data slot that shares its name plus
 * "_data". Both compare against exact strings, so a change in escape spelling, such as two hex
 * digits becoming four, fails here. The limited form counts its length after escaping.
 */
#include "app/cli/TerminalText.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillory;

class tst_TerminalText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void escaped_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addRow("plain") << u"Editor 2.1 (450)"_s << u"Editor 2.1 (450)"_s;
        QTest::addRow("empty") << QString() << QString();
        // Only the ESC unit is rewritten; the "[2J" behind it stays as ordinary text.
        QTest::addRow("CSI sequence") << u"\x1b[2J\x1b[31mred"_s << u"\\x1b[2J\\x1b[31mred"_s;
        QTest::addRow("OSC title ended by BEL") << u"a\x1b]0;owned\x07z"_s << u"a\\x1b]0;owned\\x07z"_s;
        QTest::addRow("OSC ended by ST")
            << u"\x1b]8;;file:///etc\x1b\\link"_s << u"\\x1b]8;;file:///etc\\x1b\\\\link"_s;
        QTest::addRow("line feed forges a row") << u"Evil\nNAME  VERSION"_s << u"Evil\\nNAME  VERSION"_s;
        QTest::addRow("tab and carriage return") << u"a\tb\rc"_s << u"a\\tb\\rc"_s;
        // The _s literal carries its own length, so the embedded NUL does not end the string and
        // the units after it are tested too.
        QTest::addRow("NUL, backspace, DEL") << QString(u"a\0b\bc\x7f"_s) << u"a\\x00b\\x08c\\x7f"_s;
        QTest::addRow("C1 next line and CSI") << u"a\u0085b\u009b2J"_s << u"a\\u0085b\\u009b2J"_s;
        // U+0080 and U+009F are escaped, while U+00A0, the first unit past the range, is kept.
        QTest::addRow("C1 range ends") << u"\u0080\u009f\u00a0"_s << u"\\u0080\\u009f\u00a0"_s;
        // The input is a typed backslash followed by x1b. Without doubling, it would print exactly
        // like an escaped ESC.
        QTest::addRow("backslash is doubled") << u"C:\\x1b"_s << u"C:\\\\x1b"_s;
        QTest::addRow("line and paragraph separators") << u"a\u2028b\u2029c"_s << u"a\\u2028b\\u2029c"_s;
        QTest::addRow("bidirectional override")
            << u"abc\u202Efdp.exe\u2066\u2069"_s << u"abc\\u202efdp.exe\\u2066\\u2069"_s;
        // fromUtf8 has already turned both bad bytes into U+FFFD, so this row shows that the
        // replacement character itself passes through.
        QTest::addRow("invalid UTF-8 as decoded") << QString::fromUtf8("a\xff\xc3(z") << u"a\uFFFD\uFFFD(z"_s;
        QTest::addRow("unpaired high surrogate") << QString(u"a"_s + QChar(0xD83D) + u"b"_s) << u"a\uFFFDb"_s;
        QTest::addRow("unpaired low surrogate at the end") << QString(u"a"_s + QChar(0xDE00)) << u"a\uFFFD"_s;
        QTest::addRow("surrogate pair kept") << u"\U0001F36B Synced"_s << u"\U0001F36B Synced"_s;
        QTest::addRow("wide characters kept") << u"編集アプリ"_s << u"編集アプリ"_s;
        QTest::addRow("combining characters kept") << u"Cafe\u0301 \u00e9"_s << u"Cafe\u0301 \u00e9"_s;
        QTest::addRow("bidirectional marks and isolates")
            << u"\u200Fa\u200Eb\u061Cc\u2067d\u2068e"_s << u"\\u200fa\\u200eb\\u061cc\\u2067d\\u2068e"_s;
        QTest::addRow("zero width space, word joiner, byte order mark")
            << u"a\u200Bb\u2060c\uFEFFd\u180E"_s << u"a\\u200bb\\u2060c\\ufeffd\\u180e"_s;
        // Persian spelling needs this joiner control, so it is exempt from the zero width escapes
        // above.
        QTest::addRow("zero width non-joiner kept") << u"\u0645\u200C\u06CC"_s << u"\u0645\u200C\u06CC"_s;
        QTest::addRow("zero width joiner kept")
            << u"\U0001F469\u200D\U0001F4BB"_s << u"\U0001F469\u200D\U0001F4BB"_s;
    }
    void escaped() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(TerminalText::escaped(text), expected);
    }

    // Cut with an ellipsis as the last unit, never inside an escape or a surrogate pair; what fits stays.
    void cut_data() {
        QTest::addColumn<QString>("text");
        // The cast in each row matters: the cell type must match the column type exactly, and a
        // plain 5 would be an int.
        QTest::addColumn<qsizetype>("maximumLength");
        QTest::addColumn<QString>("expected");
        QTest::addRow("fits") << u"abcde"_s << qsizetype(5) << u"abcde"_s;
        QTest::addRow("one too many") << u"abcdef"_s << qsizetype(5) << u"abcd\u2026"_s;
        QTest::addRow("long") << QString(10240, u'x') << qsizetype(64) << QString(63, u'x') + u'\u2026';
        QTest::addRow("escape fits exactly") << u"abc\n"_s << qsizetype(5) << u"abc\\n"_s;
        // The escape takes six units, so 3 + 6 already exceeds the seven left beside the ellipsis,
        // and it is dropped whole.
        QTest::addRow("escape not split") << u"abc\u202Ez"_s << qsizetype(8) << u"abc\u2026"_s;
        QTest::addRow("escape before the ellipsis")
            << u"a\u202Ebcdef"_s << qsizetype(8) << u"a\\u202e\u2026"_s;
        // The pair counts as two units: 3 + 2 + 1 for the ellipsis is 6, over the limit of 5.
        QTest::addRow("surrogate pair not split") << u"abc\U0001F36Bz"_s << qsizetype(5) << u"abc\u2026"_s;
        QTest::addRow("surrogate pair kept whole")
            << u"ab\U0001F36Bzz"_s << qsizetype(5) << u"ab\U0001F36B\u2026"_s;
        QTest::addRow("empty") << QString() << qsizetype(5) << QString();
    }
    void cut() {
        QFETCH(QString, text);
        QFETCH(qsizetype, maximumLength);
        QFETCH(QString, expected);
        const QString printed = TerminalText::escaped(text, maximumLength);
        QCOMPARE(printed, expected);
        // Also guards the table: a row expecting more than its own limit fails here.
        QVERIFY(printed.size() <= maximumLength);
    }
};

QTEST_APPLESS_MAIN(tst_TerminalText)
#include "tst_TerminalText.moc"
