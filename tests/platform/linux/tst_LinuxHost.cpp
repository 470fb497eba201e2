/*
 * Checks the two names a LinuxHost gives: name(), which must match the system's host name, and
 * localizedName(), which comes from PRETTY_HOSTNAME in a machine-info file. The data rows pin down
 * the file's quoting, escaping, comment and line-end rules, and localizedName() writes each of
 * them to a temporary tree and reads it back. Whenever the file gives no usable value, the host
 * name is the expected answer. A final test keeps one object while its file changes.
 */
#include "platform/linux/LinuxHost.h"
#include "support/TemporaryTree.h"

#include <QFile>
#include <QTest>
#include <array>
#include <climits>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace quillory;
using quillory::test::TemporaryTree;

namespace {

QString systemHostName() {
    std::array<char, HOST_NAME_MAX + 1> buffer{};
    // The last byte is held back and stays zero, because a truncated name need not be terminated
    // by gethostname().
    if (::gethostname(buffer.data(), buffer.size() - 1) != 0)
        return {};
    return QString::fromUtf8(buffer.data());
}

} // namespace

class tst_LinuxHost : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void name() {
        // If the lookup failed, two empty names would compare equal below and prove nothing.
        QVERIFY(!systemHostName().isEmpty());
        QCOMPARE(LinuxHost(u"/nonexistent/machine-info"_s).name(), systemHostName());
    }

    void localizedName_data() {
        QTest::addColumn<QByteArray>("contents"); // "<none>": no file, "<dir>": a folder in its place
        QTest::addColumn<QString>("expected");    // "<host>": the host name
        QTest::addRow("no file") << "<none>"_ba << u"<host>"_s;
        QTest::addRow("a folder") << "<dir>"_ba << u"<host>"_s;
        QTest::addRow("empty file") << ""_ba << u"<host>"_s;
        QTest::addRow("no such key") << "ICON_NAME=computer-laptop\nCHASSIS=laptop\n"_ba << u"<host>"_s;
        // Unlike a missing key, this is a valid assignment, but an empty name is of no use and the
        // host name is taken instead.
        QTest::addRow("empty value") << "PRETTY_HOSTNAME=\nCHASSIS=laptop\n"_ba << u"<host>"_s;
        QTest::addRow("empty quoted value") << "PRETTY_HOSTNAME=\"\"\n"_ba << u"<host>"_s;
        QTest::addRow("empty single-quoted value") << "PRETTY_HOSTNAME=''"_ba << u"<host>"_s;
        // The broken value is discarded as a whole; "Studio" is not salvaged from it.
        QTest::addRow("unterminated quote") << "PRETTY_HOSTNAME=\"Studio\n"_ba << u"<host>"_s;

        QTest::addRow("bare") << "PRETTY_HOSTNAME=Studio\n"_ba << u"Studio"_s;
        QTest::addRow("bare without final line feed") << "PRETTY_HOSTNAME=Studio"_ba << u"Studio"_s;
        QTest::addRow("bare, trailing blanks dropped") << "PRETTY_HOSTNAME=Studio \t \n"_ba << u"Studio"_s;
        // A quote opens a quoted value only at its start; further in it is ordinary text.
        QTest::addRow("bare with an apostrophe")
            << "PRETTY_HOSTNAME=Jane's Laptop\n"_ba << u"Jane's Laptop"_s;
        QTest::addRow("bare hash is text") << "PRETTY_HOSTNAME=Mac #2\n"_ba << u"Mac #2"_s;
        QTest::addRow("bare escapes")
            << "PRETTY_HOSTNAME=Jane\\'s\\ \\\"Mac\\\"\\ \n"_ba << u"Jane's \"Mac\" "_s;
        // Backslash and line feed vanish together, leaving nothing between the parts.
        QTest::addRow("bare continued line") << "PRETTY_HOSTNAME=Two\\\nParts\n"_ba << u"TwoParts"_s;

        QTest::addRow("double-quoted") << "PRETTY_HOSTNAME=\"Jane's Laptop\"\n"_ba << u"Jane's Laptop"_s;
        QTest::addRow("double-quoted blanks kept")
            << "PRETTY_HOSTNAME=\"  Studio  \"\n"_ba << u"  Studio  "_s;
        // Inside double quotes a backslash escapes the quote, the backslash, the dollar sign and
        // the backtick. Nothing is expanded: $HOME stays text.
        QTest::addRow("double-quoted escapes")
            << "PRETTY_HOSTNAME=\"say \\\"hi\\\" \\\\ \\$HOME \\`x\\`\"\n"_ba << u"say \"hi\" \\ $HOME `x`"_s;
        // Before other characters the backslash is kept, so \n remains two characters and does not
        // turn into a line feed.
        QTest::addRow("double-quoted other backslash kept")
            << "PRETTY_HOSTNAME=\"a\\nb\\'\"\n"_ba << u"a\\nb\\'"_s;
        QTest::addRow("double-quoted continued line")
            << "PRETTY_HOSTNAME=\"Two \\\nParts\"\n"_ba << u"Two Parts"_s;
        // A quoted value may run over a line end, so the file cannot simply be split into lines
        // before parsing.
        QTest::addRow("double-quoted line feed") << "PRETTY_HOSTNAME=\"Two\nLines\"\n"_ba << u"Two\nLines"_s;
        // Text after the closing quote is ignored, whereas in a bare value "#2" belongs to the
        // name.
        QTest::addRow("double-quoted, trailing comment")
            << "PRETTY_HOSTNAME=\"Studio\" # renamed in May\n"_ba << u"Studio"_s;
        QTest::addRow("single-quoted literal")
            << "PRETTY_HOSTNAME='say \"hi\" \\ $HOME'\n"_ba << u"say \"hi\" \\ $HOME"_s;

        QTest::addRow("comments") << "# PRETTY_HOSTNAME=Commented\n  #PRETTY_HOSTNAME=Indented\n"
                                     "PRETTY_HOSTNAME=Real\n# PRETTY_HOSTNAME=After\n"_ba
                                  << u"Real"_s;
        QTest::addRow("only commented out") << "#PRETTY_HOSTNAME=Old\n"_ba << u"<host>"_s;
        QTest::addRow("last assignment wins")
            << "PRETTY_HOSTNAME=First\nPRETTY_HOSTNAME=\"Second\"\n"_ba << u"Second"_s;
        // The key is compared whole and with its case.
        QTest::addRow("similar keys") << "PRETTY_HOSTNAME_OLD=No\nMY_PRETTY_HOSTNAME=No\npretty_hostname=No\n"
                                         "PRETTY_HOSTNAME=Yes\nLOCATION=\"Office\"\n"_ba
                                      << u"Yes"_s;
        // Lines without an equals sign are passed over and do not stop the parsing.
        QTest::addRow("not assignments around")
            << "garbage line\n\n   \nPRETTY_HOSTNAME=Studio\nmore garbage"_ba << u"Studio"_s;
        QTest::addRow("blanks around the equals sign") << "  PRETTY_HOSTNAME =  Studio\n"_ba << u"Studio"_s;
        QTest::addRow("CRLF line ends")
            << "CHASSIS=desktop\r\nPRETTY_HOSTNAME=\"Studio\"\r\n"_ba << u"Studio"_s;
        QTest::addRow("CRLF bare") << "PRETTY_HOSTNAME=Studio\r\nCHASSIS=desktop\r\n"_ba << u"Studio"_s;
        // The bytes c3 a9 must come out as the single character U+00E9, not as two.
        QTest::addRow("UTF-8") << "PRETTY_HOSTNAME=\"Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac\"\n"_ba
                               << u"Caf\u00E9 \u65E5\u672C"_s;
    }
    void localizedName() {
        QFETCH(QByteArray, contents);
        QFETCH(QString, expected);
        const TemporaryTree tree;
        const QString path = tree.path(u"machine-info"_s);
        if (contents == "<dir>")
            tree.makeDirectory(u"machine-info"_s);
        else if (contents != "<none>")
            tree.writeFile(u"machine-info"_s, contents);
        if (expected == u"<host>"_s)
            expected = systemHostName();
        QCOMPARE(LinuxHost(path).localizedName(), expected);
    }

    // One object is asked three times, so a value remembered from an earlier call would fail here.
    // Removing the file brings back the host name.
    void renamingIsSeenAtOnce() {
        const TemporaryTree tree;
        const QString path = tree.writeFile(u"machine-info"_s, "PRETTY_HOSTNAME=Before\n");
        const LinuxHost host(path);
        QCOMPARE(host.localizedName(), u"Before"_s);
        tree.writeFile(u"machine-info"_s, "PRETTY_HOSTNAME=After\n");
        QCOMPARE(host.localizedName(), u"After"_s);
        QVERIFY(QFile::remove(path));
        QCOMPARE(host.localizedName(), systemHostName());
    }
};

// Runs without an application object, so LinuxHost has to work without one.
QTEST_APPLESS_MAIN(tst_LinuxHost)
#include "tst_LinuxHost.moc"
