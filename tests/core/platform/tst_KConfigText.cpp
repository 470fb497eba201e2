#include "core/platform/KConfigText.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillory;

// KConfig files compare by groups and keys, so a rewrite that says the same thing is no change.
class KConfigTextTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void equality_data() {
        QTest::addColumn<QByteArray>("left");
        QTest::addColumn<QByteArray>("right");
        QTest::addColumn<bool>("equal");
        const QByteArray base = "[General]\nShowHistory=true\nPrecision=10\n\n[MainWindow]\nWidth=400\n";
        QTest::addRow("same bytes") << base << base << true;
        QTest::addRow("groups and keys in another order")
            << base << QByteArray("[MainWindow]\nWidth=400\n[General]\nPrecision=10\nShowHistory=true\n")
            << true;
        QTest::addRow("comments, blank lines and spaces around =")
            << base
            << QByteArray(
                   "# written by hand\n[General]\n  ShowHistory = true\nPrecision=10\n\n\n[MainWindow]\r\n"
                   "Width=400\r\n")
            << true;
        QTest::addRow("a value changed") << base << QByteArray(base).replace("=10", "=12") << false;
        QTest::addRow("a key in another group")
            << base << QByteArray("[General]\nShowHistory=true\n[MainWindow]\nWidth=400\nPrecision=10\n")
            << false;
        QTest::addRow("a key added") << base << base + "Height=300\n" << false;
        QTest::addRow("nested group differs from its parent")
            << QByteArray("[A][B]\nk=v\n") << QByteArray("[A]\nk=v\n") << false;
        QTest::addRow("the last of two equal keys counts")
            << QByteArray("[G]\nk=1\nk=2\n") << QByteArray("[G]\nk=2\n") << true;
        QTest::addRow("keys before any group")
            << QByteArray("k=v\n") << QByteArray("[<default>]\nk=v\n") << true;
        QTest::addRow("localised key is its own key")
            << QByteArray("[G]\nName=a\n") << QByteArray("[G]\nName[de]=a\n") << false;
        QTest::addRow("an empty group is no group") << QByteArray("[G]\n") << QByteArray() << true;
    }
    void equality() {
        QFETCH(QByteArray, left);
        QFETCH(QByteArray, right);
        QFETCH(bool, equal);
        const auto a = KConfigText::parse(left);
        const auto b = KConfigText::parse(right);
        QVERIFY2(a, qPrintable(a ? QString() : a.error()));
        QVERIFY2(b, qPrintable(b ? QString() : b.error()));
        QCOMPARE(*a == *b, equal);
    }

    void refused_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QTest::addRow("NUL byte") << QByteArray("[G]\nk=v\0w\n", 10) << u"NUL"_s;
        QTest::addRow("not UTF-8") << QByteArray("[G]\nk=\xff\xfe\n") << u"UTF-8"_s;
        QTest::addRow("a line without =") << QByteArray("[G]\nk=v\njunk\n") << u"line 3"_s;
        QTest::addRow("an open header") << QByteArray("[G\nk=v\n") << u"line 1"_s;
        QTest::addRow("an empty key") << QByteArray("[G]\n=v\n") << u"line 2"_s;
        QTest::addRow("a binary file") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << u"NUL"_s;
    }
    void refused() {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        const auto parsed = KConfigText::parse(content);
        QVERIFY(!parsed);
        QVERIFY2(parsed.error().contains(reason), qPrintable(parsed.error()));
    }

    void valuesKeepTheirText() {
        const auto parsed = KConfigText::parse("[General]\nFont=Noto Sans,10,-1,5\nPath[$e]=$HOME/x\n");
        QVERIFY(parsed);
        const PlistValue::Dictionary& general = parsed->at(u"General"_s).dictionary();
        QCOMPARE(general.at(u"Font"_s).string(), u"Noto Sans,10,-1,5"_s);
        QCOMPARE(general.at(u"Path[$e]"_s).string(), u"$HOME/x"_s);
    }

    // What a merge writes reads back as the same groups and keys.
    void writtenTextReadsBackTheSame_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("written");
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
        QCOMPARE(*text, written);
        QVERIFY(KConfigText::parse(*text).value() == *parsed);
    }

    void whatTheFileCannotHoldIsRefused_data() {
        QTest::addColumn<PlistValue>("groups");
        using Dictionary = PlistValue::Dictionary;
        QTest::addRow("a value that is no text")
            << PlistValue(Dictionary{{u"G"_s, Dictionary{{u"k"_s, PlistValue::fromInteger(1)}}}});
        QTest::addRow("a group that is no group") << PlistValue(Dictionary{{u"G"_s, u"v"_s}});
        QTest::addRow("a line break in a value")
            << PlistValue(Dictionary{{u"G"_s, Dictionary{{u"k"_s, u"a\n[H]"_s}}}});
        QTest::addRow("a key that reads as a header")
            << PlistValue(Dictionary{{KConfigText::defaultGroup, Dictionary{{u"[k"_s, u"v"_s}}}});
        QTest::addRow("spaces around a value")
            << PlistValue(Dictionary{{u"G"_s, Dictionary{{u"k"_s, u" v"_s}}}});
    }
    void whatTheFileCannotHoldIsRefused() {
        QFETCH(PlistValue, groups);
        QVERIFY(!KConfigText::write(groups.dictionary()));
    }
};

Q_DECLARE_METATYPE(quillory::PlistValue)

QTEST_GUILESS_MAIN(KConfigTextTest)
#include "tst_KConfigText.moc"
