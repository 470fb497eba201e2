#include "core/platform/Log.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillory;

class tst_Log : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void debugForm_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addRow("plain") << u"Backing up to destination: /x"_s
                               << u"\"Backing up to destination: /x\""_s;
        QTest::addRow("quotes") << u"say \"hi\" it's"_s << u"\"say \\\"hi\\\" it\\'s\""_s;
        QTest::addRow("backslash") << u"a\\b"_s << u"\"a\\\\b\""_s;
        QTest::addRow("controls") << u"a\tb\nc\rd"_s << u"\"a\\tb\\nc\\rd\""_s;
        QTest::addRow("other control") << u"\u001B[0m"_s << u"\"\\u{1B}[0m\""_s;
        QTest::addRow("non-ASCII kept") << u"Caf\u00E9 \U0001F600"_s << u"\"Caf\u00E9 \U0001F600\""_s;
        QTest::addRow("empty") << QString() << u"\"\""_s;
    }
    void debugForm() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(Log::debugForm(text), expected);
    }
};

QTEST_APPLESS_MAIN(tst_Log)
#include "tst_Log.moc"
