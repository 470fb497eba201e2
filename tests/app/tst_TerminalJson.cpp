#include "app/cli/TerminalJson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillory;

class tst_TerminalJson : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // What could drive a terminal or reorder or hide text is escaped in keys and values alike, the document
    // reads back equal, and the layout (its line feeds and indents) stays as the JSON writer made it.
    void escaped_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written"); // how the text stands between the quotes
        QTest::addRow("plain") << u"Editor 2.1"_s << u"Editor 2.1"_s;
        QTest::addRow("C0 controls, as the writer escapes them")
            << u"a\x1b[2J\nb\x07"_s << u"a\\u001b[2J\\nb\\u0007"_s;
        QTest::addRow("DEL and C1") << u"\x7f\u0085\u009b2J"_s << u"\\u007f\\u0085\\u009b2J"_s;
        QTest::addRow("bidirectional controls") << u"abc\u202Efdp.exe\u2067\u2069\u200F\u061C"_s
                                                << u"abc\\u202efdp.exe\\u2067\\u2069\\u200f\\u061c"_s;
        QTest::addRow("zero width and byte order mark")
            << u"\uFEFFa\u200Bb\u2028"_s << u"\\ufeffa\\u200bb\\u2028"_s;
        QTest::addRow("emoji, joiners and wide characters kept")
            << u"\U0001F469\u200D\U0001F4BB \u0645\u200C\u06CC 編集"_s
            << u"\U0001F469\u200D\U0001F4BB \u0645\u200C\u06CC 編集"_s;
        QTest::addRow("quote and backslash, as the writer escapes them")
            << u"say \"\\\""_s << u"say \\\"\\\\\\\""_s;
    }
    void escaped() {
        QFETCH(QString, text);
        QFETCH(QString, written);
        const QJsonDocument document(QJsonArray{QJsonObject{{text, text}}});
        const QString printed = TerminalJson::indented(document);
        QCOMPARE(printed, u"[\n    {\n        \""_s + written + u"\": \""_s + written + u"\"\n    }\n]\n"_s);
        QJsonParseError error;
        QCOMPARE(QJsonDocument::fromJson(printed.toUtf8(), &error), document);
        QCOMPARE(error.error, QJsonParseError::NoError);
    }
};

QTEST_APPLESS_MAIN(tst_TerminalJson)
#include "tst_TerminalJson.moc"
