/*
 * Checks the reading, comparing, writing and in-place editing of KConfig text, held in memory as a
 * dictionary of groups, each a dictionary of strings. Parsing is the measure for the rest: written
 * or edited text must have the expected bytes and must also parse back to the groups it was made
 * from. Writing builds a file anew in a fixed order without comments, while withValues starts from
 * the old bytes and touches the lines that have to change. Both refuse groups that would not read
 * back the same.
 */
#include "core/platform/KConfigText.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillory;

// Makes the type known to QVariant, which carries the PlistValue columns from the data functions
// to QFETCH.
Q_DECLARE_METATYPE(quillory::PlistValue)

// KConfig files compare by groups and keys, so a rewrite that says the same thing is no change.
class KConfigTextTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void equality_data() {
        QTest::addColumn<QByteArray>("left");
        QTest::addColumn<QByteArray>("right");
        QTest::addColumn<bool>("equal");
        // The common left side of the first rows; each right side differs from it in one respect,
        // so a failing row names the rule that broke.
        const QByteArray base = "[General]\nShowHistory=true\nPrecision=10\n\n[MainWindow]\nWidth=400\n";
        QTest::addRow("same bytes") << base << base << true;
        QTest::addRow("groups and keys in another order")
            << base << QByteArray("[MainWindow]\nWidth=400\n[General]\nPrecision=10\nShowHistory=true\n")
            << true;
        // Indentation, spaces around =, blank lines and the carriage return of a CRLF line end are
        // no part of a key or a value.
        QTest::addRow("comments, blank lines and spaces around =")
            << base
            << QByteArray(
                   "# written by hand\n[General]\n  ShowHistory = true\nPrecision=10\n\n\n[MainWindow]\r\n"
                   "Width=400\r\n")
            << true;
        // replace works on a copy, so base stays as it is for the rows below. "=10" occurs once in
        // it, in Precision.
        QTest::addRow("a value changed") << base << QByteArray(base).replace("=10", "=12") << false;
        QTest::addRow("a key in another group")
            << base << QByteArray("[General]\nShowHistory=true\n[MainWindow]\nWidth=400\nPrecision=10\n")
            << false;
        QTest::addRow("a key added") << base << base + "Height=300\n" << false;
        // The whole header names the group: [A][B] is a group of its own and does not fall back to
        // A.
        QTest::addRow("nested group differs from its parent")
            << QByteArray("[A][B]\nk=v\n") << QByteArray("[A]\nk=v\n") << false;
        // The later line wins: k=1 followed by k=2 parses to the single entry k=2.
        QTest::addRow("the last of two equal keys counts")
            << QByteArray("[G]\nk=1\nk=2\n") << QByteArray("[G]\nk=2\n") << true;
        // Keys ahead of the first header go into the group that the header [<default>] names too,
        // so both spellings give one dictionary.
        QTest::addRow("keys before any group")
            << QByteArray("k=v\n") << QByteArray("[<default>]\nk=v\n") << true;
        QTest::addRow("localised key is its own key")
            << QByteArray("[G]\nName=a\n") << QByteArray("[G]\nName[de]=a\n") << false;
        // A header without keys leaves no entry in the result. The editing rows further down rely
        // on this when they leave a bare header behind.
        QTest::addRow("an empty group is no group") << QByteArray("[G]\n") << QByteArray() << true;
    }
    void equality() {
        QFETCH(QByteArray, left);
        QFETCH(QByteArray, right);
        QFETCH(bool, equal);
        const auto a = KConfigText::parse(left);
        const auto b = KConfigText::parse(right);
        // error() may be asked for only when the parse failed, and the message can be evaluated
        // even when the check holds, hence the condition inside it.
        QVERIFY2(a, qPrintable(a ? QString() : a.error()));
        QVERIFY2(b, qPrintable(b ? QString() : b.error()));
        QCOMPARE(*a == *b, equal);
    }

    void refused_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        // The length is given because the text has a NUL inside: 4 bytes of header line, 3 of
        // "k=v", the NUL, "w" and the line feed make 10. Without it the array would end at "k=v".
        QTest::addRow("NUL byte") << QByteArray("[G]\nk=v\0w\n", 10) << u"NUL"_s;
        QTest::addRow("not UTF-8") << QByteArray("[G]\nk=\xff\xfe\n") << u"UTF-8"_s;
        // Lines are counted from 1 and the header counts too, so the third line is "junk".
        QTest::addRow("a line without =") << QByteArray("[G]\nk=v\njunk\n") << u"line 3"_s;
        QTest::addRow("an open header") << QByteArray("[G\nk=v\n") << u"line 1"_s;
        QTest::addRow("an empty key") << QByteArray("[G]\n=v\n") << u"line 2"_s;
        // The first byte, 0x89, is not valid UTF-8 either, yet the reason must name the NUL, so
        // that is the fault reported when both are present. The signature and the start of the
        // first chunk make 8 + 8 = 16 bytes.
        QTest::addRow("a binary file") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << u"NUL"_s;
    }
    void refused() {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        const auto parsed = KConfigText::parse(content);
        QVERIFY(!parsed);
        // Only a fragment of the message is required, so its wording can change as long as it
        // still names the cause or the line.
        QVERIFY2(parsed.error().contains(reason), qPrintable(parsed.error()));
    }

    void valuesKeepTheirText() {
        const auto parsed = KConfigText::parse("[General]\nFont=Noto Sans,10,-1,5\nPath[$e]=$HOME/x\n");
        QVERIFY(parsed);
        // at() throws when a group or key is absent, so a lost entry ends the test instead of
        // comparing equal to something empty.
        const PlistValue::Dictionary& general = parsed->at(u"General"_s).dictionary();
        // The commas do not split the value into a list, and "$HOME" below is not expanded; the
        // [$e] marker stays part of the key. Otherwise writing the entry back would change it.
        QCOMPARE(general.at(u"Font"_s).string(), u"Noto Sans,10,-1,5"_s);
        QCOMPARE(general.at(u"Path[$e]"_s).string(), u"$HOME/x"_s);
    }

    // What a merge writes reads back as the same groups and keys.
    void writtenTextReadsBackTheSame_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("written");
        // The written form is fixed: the default group first and without a header, the others
        // sorted, a blank line between groups, no spaces around = and no comments. MainWindow
        // therefore moves behind General although it came first.
        QTest::addRow("groups in order, the default one first")
            << QByteArray("# mine\nk=v\n[MainWindow]\nWidth = 400\n[General]\nPrecision=10\n")
            << QByteArray("k=v\n\n[General]\nPrecision=10\n\n[MainWindow]\nWidth=400\n");
        QTest::addRow("nested and localised") << QByteArray("[A][B]\nName[de]=a b\nPath[$e]=$HOME/x\n")
                                              << QByteArray("[A][B]\nName[de]=a b\nPath[$e]=$HOME/x\n");
        QTest::addRow("nothing") << QByteArray("# only a comment\n") << QByteArray();
    }
    void writtenTextReadsBackTheSame() {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, written);
        const auto parsed = KConfigText::parse(content);
        QVERIFY(parsed);
        const auto text = KConfigText::write(*parsed);
        QVERIFY2(text, qPrintable(text ? QString() : text.error()));
        // The exact bytes come first, then the meaning: a writer that lost a key could match a
        // wrong table row but not the groups parsed before.
        QCOMPARE(*text, written);
        QVERIFY(KConfigText::parse(*text).value() == *parsed);
    }

    void whatTheFileCannotHoldIsRefused_data() {
        QTest::addColumn<PlistValue>("groups");
        using Dictionary = PlistValue::Dictionary;
        // As text the integer would be written k=1, which reads back as the string "1" and no
        // longer equals what was given.
        QTest::addRow("a value that is no text")
            << PlistValue(Dictionary{{u"G"_s, Dictionary{{u"k"_s, PlistValue::fromInteger(1)}}}});
        QTest::addRow("a group that is no group") << PlistValue(Dictionary{{u"G"_s, u"v"_s}});
        // Written as it is, this value would end at "a" and its second line would open a group H.
        QTest::addRow("a line break in a value")
            << PlistValue(Dictionary{{u"G"_s, Dictionary{{u"k"_s, u"a\n[H]"_s}}}});
        // The default group is written without a header, so the line "[k=v" would stand at the
        // start of the file and be taken for a header, an unclosed one at that.
        QTest::addRow("a key that reads as a header")
            << PlistValue(Dictionary{{KConfigText::defaultGroup, Dictionary{{u"[k"_s, u"v"_s}}}});
        // Reading drops the spaces around a value, so " v" would come back as "v".
        QTest::addRow("spaces around a value")
            << PlistValue(Dictionary{{u"G"_s, Dictionary{{u"k"_s, u" v"_s}}}});
    }
    void whatTheFileCannotHoldIsRefused() {
        QFETCH(PlistValue, groups);
        QVERIFY(!KConfigText::write(groups.dictionary()));
    }

    // A file changed to say other values keeps every line it can: comments, order, spacing, duplicates.
    void withValues_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("values"); // what the result must say, as KConfig text
        QTest::addColumn<QByteArray>("written");
        // The file for most rows below. "Base = 10" has spaces that a rewrite would lose, the
        // comment and the blank line must survive, and "Height 1080" has a space within the key.
        const QByteArray file =
            "# kcalc\n[General]\nBase = 10\nShowHistory=true\n\n[MainWindow]\nHeight 1080=500\n"
            "State=AAA\n";
        QTest::addRow("the same values: the same bytes") << file << file << file;
        // What stands before the = is kept, with its space, and what follows it is replaced, so
        // "Base = 10" becomes "Base =16".
        QTest::addRow("a value changed in its place")
            << file
            << QByteArray("[General]\nBase=16\nShowHistory=true\n[MainWindow]\nHeight 1080=500\nState=AAA\n")
            << QByteArray("# kcalc\n[General]\nBase =16\nShowHistory=true\n\n[MainWindow]\nHeight 1080=500\n"
                          "State=AAA\n");
        QTest::addRow("a key taken out")
            << file << QByteArray("[General]\nBase=10\nShowHistory=true\n[MainWindow]\nState=AAA\n")
            << QByteArray("# kcalc\n[General]\nBase = 10\nShowHistory=true\n\n[MainWindow]\nState=AAA\n");
        // The new line goes right behind ShowHistory and ahead of the blank line, so that blank
        // line still parts the two groups.
        QTest::addRow("a key added after its group's last key")
            << file
            << QByteArray(
                   "[General]\nBase=10\nShowHistory=true\nPrecision=12\n[MainWindow]\nHeight 1080=500\n"
                   "State=AAA\n")
            << QByteArray("# kcalc\n[General]\nBase = 10\nShowHistory=true\nPrecision=12\n\n[MainWindow]\n"
                          "Height 1080=500\nState=AAA\n");
        // The blank line before the new header is added by the edit; the old content has none at
        // its end.
        QTest::addRow("a new group at the end")
            << QByteArray("[General]\nBase=10\n")
            << QByteArray("[General]\nBase=10\n[MainWindow]\nWidth 1920=400\n")
            << QByteArray("[General]\nBase=10\n\n[MainWindow]\nWidth 1920=400\n");
        // A key of the default group has to stand before the first header. Appended at the end it
        // would be read as a key of General.
        QTest::addRow("a key of the default group at the start")
            << QByteArray("[General]\nBase=10\n") << QByteArray("Version=2\n[General]\nBase=10\n")
            << QByteArray("Version=2\n[General]\nBase=10\n");
        // The header [A] left behind has no keys and so reads as no group, which is why the result
        // still equals values that do not mention A.
        QTest::addRow("a group's last key goes, its header stays")
            << QByteArray("[A]\nk=1\n[B]\nj=2\n") << QByteArray("[B]\nj=2\n")
            << QByteArray("[A]\n[B]\nj=2\n");
        // The last line is the one that counts on reading. Changing the first instead would leave
        // k=2 in force.
        QTest::addRow("the last of two equal keys is the one changed")
            << QByteArray("[G]\nk=1\nk=2\n") << QByteArray("[G]\nk=3\n") << QByteArray("[G]\nk=1\nk=3\n");
        // Taking out just the last line would bring the earlier k=1 back to life, so every line of
        // the key has to go.
        QTest::addRow("both of two equal keys go")
            << QByteArray("[G]\nk=1\nk=2\nj=0\n") << QByteArray("[G]\nj=0\n") << QByteArray("[G]\nj=0\n");
        // With no key to follow, the new line goes straight under the header, ahead of the
        // comment.
        QTest::addRow("a key into a group that has no keys")
            << QByteArray("[A]\n# empty\n[B]\nj=2\n") << QByteArray("[A]\nk=1\n[B]\nj=2\n")
            << QByteArray("[A]\nk=1\n# empty\n[B]\nj=2\n");
        QTest::addRow("into an empty file")
            << QByteArray() << QByteArray("[G]\nk=1\n") << QByteArray("[G]\nk=1\n");
        QTest::addRow("everything taken out") << QByteArray("k=1\n") << QByteArray() << QByteArray();
        // [A] is not found in [A][B], so the key does not go into the existing group; a group of
        // its own is added at the end.
        QTest::addRow("a nested group")
            << QByteArray("[A][B]\nk=1\n") << QByteArray("[A][B]\nk=2\n[A]\nj=0\n")
            << QByteArray("[A][B]\nk=2\n\n[A]\nj=0\n");
    }
    void withValues() {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, values);
        QFETCH(QByteArray, written);
        const auto groups = KConfigText::parse(values);
        QVERIFY(groups.has_value());
        const auto result = KConfigText::withValues(content, *groups);
        QVERIFY2(result, qPrintable(result ? QString() : result.error()));
        QCOMPARE(*result, written);
        // Both sides are parse results, and groups was found to hold a value, so a result that
        // fails to parse cannot compare equal here.
        QVERIFY(KConfigText::parse(*result) == groups);
    }

    void withValuesRefusesWhatNoFileSays_data() {
        QTest::addColumn<PlistValue>("groups");
        using Dictionary = PlistValue::Dictionary;
        QTest::addRow("a line feed in a value")
            << PlistValue(Dictionary{{u"G"_s, Dictionary{{u"k"_s, u"a\nb"_s}}}});
        // The line would be a=b=1, and the first = ends the key when it is read: key "a" with the
        // value "b=1".
        QTest::addRow("= in a key") << PlistValue(Dictionary{{u"G"_s, Dictionary{{u"a=b"_s, u"1"_s}}}});
        QTest::addRow("spaces around a value")
            << PlistValue(Dictionary{{u"G"_s, Dictionary{{u"k"_s, u" 1 "_s}}}});
        QTest::addRow("a value that is no string")
            << PlistValue(Dictionary{{u"G"_s, Dictionary{{u"k"_s, PlistValue::fromInteger(1)}}}});
        QTest::addRow("a group that is no dictionary") << PlistValue(Dictionary{{u"G"_s, u"1"_s}});
    }
    void withValuesRefusesWhatNoFileSays() {
        QFETCH(PlistValue, groups);
        // The old content is valid and already has the key k, so a refusal can come only from the
        // values asked for, on the path that replaces a line as well as on the one that adds one.
        QVERIFY(!KConfigText::withValues("[G]\nk=0\n", groups.dictionary()).has_value());
    }
};

QTEST_GUILESS_MAIN(KConfigTextTest)
#include "tst_KConfigText.moc"
