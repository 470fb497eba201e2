/*
 * Data-driven Qt tests that feed property lists in XML, old-style and binary form to
 * PropertyListReader and check the value, or the reason for refusal, that comes back. Each test is
 * a pair: the _data function fills a table of named rows, and the function of the same name runs
 * once per row, fetching the columns by name. Small builders above the class assemble the
 * documents, so a row shows little more than the bytes that matter to it. Most tests then hand the
 * same bytes to readDictionary(), which has to agree with read() about validity. Where libplist
 * can read a valid document too, its result serves as a second opinion.
 */
#include "plist/PropertyListReader.h"
#include "plist/PropertyListTesting.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <limits>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

// These two declarations let the types travel through QTest::addColumn() and QFETCH, which store
// row data as QVariant. The macro has to stand at global scope, hence the full names and the place
// ahead of the anonymous namespace.
Q_DECLARE_METATYPE(quillory::PlistValue)
Q_DECLARE_METATYPE(quillory::PropertyListReadError::Reason)

namespace {

using Dictionary = PlistValue::Dictionary;
using Array = PlistValue::Array;
using Error = PropertyListReadError;

// Those columns otherwise hold a Reason cast to int, so this marker works as long as no Reason has
// the value -1.
constexpr int valid = -1; // in the error columns: the read succeeds

// A literal with its embedded NULs.
template <qsizetype size> QByteArray raw(const char (&literal)[size]) {
    // The array size is part of the type, so the length is known without looking for a terminator;
    // the 1 taken off is the literal's own closing NUL. A plain const char* conversion would stop
    // at the first NUL: the null object "\x00" would become an empty array instead of one byte.
    return QByteArray(literal, size - 1);
}

// Signed 64-bit only. Values from 2^63 up are written with PlistValue::fromUnsignedInteger() in
// the rows instead.
PlistValue integer(std::int64_t value) {
    return PlistValue::fromInteger(value);
}

// Seconds count from 2001-01-01T00:00:00Z, so that instant is 0 and earlier dates are negative.
// The Unix epoch lies 11323 days before it: 11323 * 86400 = 978307200, which is why 1970-01-01
// appears as -978307200 throughout the tables.
PlistValue date(double seconds) {
    return PlistValue(PlistValue::Date{seconds});
}

// The view measures the string up to its first NUL, so expected texts that contain a NUL can't be
// written with this helper; such rows append QChar(0) to a QString.
PlistValue text(const char16_t* value) {
    return PlistValue(QStringView(value).toString());
}

// The closing plist tag follows the body whatever the body is. A container left open in the body
// therefore meets an end tag that does not match it and is malformed; for a truncated document the
// bytes have to stop early, or something unterminated, such as a comment, has to swallow the
// closing tag.
QByteArray xmlDocument(const QByteArray& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Example//DTD PLIST 1.0//EN\" \"plist.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           body + "\n</plist>\n";
}

// An empty `innermost` leaves the deepest array empty, so the nesting is exactly `depth`. A
// container passed as `innermost` adds its own levels on top: 511 arrays around one dictionary
// make 512.
QByteArray nestedXml(int depth, const QByteArray& innermost = {}) {
    return xmlDocument(QByteArray("<array>").repeated(depth) + innermost +
                       QByteArray("</array>").repeated(depth));
}

// One byte opens a level and one closes it. The default `innermost` gives an empty deepest array,
// as in nestedXml().
QByteArray nestedOldStyle(int depth, const QByteArray& innermost = {}) {
    return QByteArray("(").repeated(depth) + innermost + QByteArray(")").repeated(depth);
}

// The value that the nested documents should yield. Unlike in the byte builders, `innermost` is
// required here and a depth of 0 returns it unchanged.
PlistValue nestedValue(int depth, const PlistValue& innermost) {
    PlistValue value = innermost;
    // Works from the inside out: each pass puts the value so far into a new one-element array, so
    // depth 2 around true gives [true] and then [[true]].
    for (int i = 0; i < depth; ++i)
        value = PlistValue(Array{value});
    return value;
}

// `depth` arrays, each holding the next, around `innermost` (none when empty).
QByteArray nestedBinary(int depth, const QByteArray& innermost = {}) {
    // The position in this list is the object's number, so array i names its content as i + 1 and
    // the chain runs forward from object 0. References are two bytes wide because the deepest test
    // has 20000 objects and one byte could name just 256.
    QList<QByteArray> objects;
    for (int i = 0; i < depth; ++i) {
        // Without an `innermost` the last array has nothing to point at and must be empty; a
        // reference to i + 1 would name an object that does not exist. With one, the last array
        // points at number `depth`, which is where the object is appended below. For depth 2 and
        // an innermost object, array 0 holds 1, array 1 holds 2, and object 2 is the innermost.
        const bool last = i == depth - 1 && innermost.isEmpty();
        objects << (last ? arrayObject({}, 2) : arrayObject({static_cast<quint64>(i + 1)}, 2));
    }
    if (!innermost.isEmpty())
        objects << innermost;
    // Object 0, the outermost array, is the top object, and the reference width has to be the same
    // 2 that the arrays were encoded with.
    return binaryList(objects, 0, 2);
}

// A document whose root is its one object. The argument is the raw encoding, marker byte included,
// and nothing here checks it, so rows can pass broken objects as easily as good ones.
QByteArray single(const QByteArray& object) {
    return binaryList({object});
}

// Overwrites one big-endian number in the trailer, the last 32 bytes of a binary property list;
// `field` is the byte offset within it. The rows use 6 for the offset size, 7 for the reference
// size, 8 for the object count, 16 for the top object and 24 for the position of the offset table.
// As many bytes go in as come out, so the length and the rest of the document stay the same. The
// parameter is taken by value, so the caller's document is untouched.
QByteArray withTrailerField(QByteArray bytes, int field, quint64 value, int width) {
    bytes.replace(bytes.size() - 32 + field, width, bigEndian(value, width));
    return bytes;
}

// Each level is an array holding the next level twice: 2^levels leaves from a file of a few bytes per level.
QByteArray sharedLevels(int levels) {
    // With 2 levels, object 0 is [1, 1], object 1 is [2, 2] and object 2 is the integer 7: three
    // objects that expand to four leaves. At 60 levels it is still just 61 objects, but 2^60
    // leaves.
    QList<QByteArray> objects;
    for (int i = 0; i < levels; ++i)
        objects << arrayObject({static_cast<quint64>(i + 1), static_cast<quint64>(i + 1)});
    // The shared leaf, the one-byte integer 7. It takes the number `levels`, which the last array
    // refers to twice.
    objects << QByteArray("\x10\x07", 2);
    return binaryList(objects);
}

// A binary document with nested containers, shared and repeated keys, and a UTF-16 key.
QByteArray binaryFilterDocument() {
    // The trailing numbers are the references used inside the objects, so inserting or moving an
    // object means renumbering the lists. The root pairs keys 1, 2, 3, 4, 4 with values 5 to 9:
    // key object 4 is named twice, once with 1 (object 8) and once with 2 (object 9), which makes
    // the repeated key. Object 8 also serves as the first element of the inner array, so a value
    // is shared between two places.
    return binaryList({
        dictionaryObject({1, 2, 3, 4, 4}, {5, 6, 7, 8, 9}), // 0
        asciiObject("CFBundleIdentifier"),                  // 1
        asciiObject("Nested"),                              // 2
        utf16Object(u"caf\u00e9"_s),                        // 3
        asciiObject("Repeated"),                            // 4
        asciiObject("com.example.app"),                     // 5
        dictionaryObject({10}, {11}),                       // 6
        QByteArray("\x10\x07", 2),                          // 7
        QByteArray("\x10\x01", 2),                          // 8
        QByteArray("\x10\x02", 2),                          // 9
        asciiObject("inner"),                               // 10
        arrayObject({8, 12}),                               // 11
        QByteArray("\x09", 1),                              // 12
    });
}

// Holds the same entries as the other two filter documents wherever keyFilter_data() asks all
// three forms for them. Numbers and booleans use the typed notation, since a bare 7 would read as
// a string and not match the integer 7 that the shared rows expect. The key written a\"b exists in
// this form alone, to show that a key is compared after its escapes are resolved.
const QByteArray oldStyleFilterDocument("{\n"
                                        "    CFBundleIdentifier = com.example.app;\n"
                                        "    Nested = { inner = (<*I1>, <*BY>); };\n"
                                        "    \"a\\\"b\" = quote;\n"
                                        "    \"caf\\U00e9\" = <*I7>;\n"
                                        "    Repeated = <*I1>;\n"
                                        "    Repeated = <*I2>;\n"
                                        "}\n");

// Three keys are spelled so that their bytes differ from the key's text: an entity, a hexadecimal
// character reference and a CDATA section. A filter that compared raw bytes would miss them. The
// ampersand and CDATA keys occur in this form alone and have rows of their own in
// keyFilter_data().
const QByteArray xmlFilterDocument = xmlDocument(R"(<dict>
    <key>CFBundleIdentifier</key><string>com.example.app</string>
    <key>Nested</key><dict><key>inner</key><array><integer>1</integer><true/></array></dict>
    <key>a&amp;b</key><string>amp</string>
    <key>caf&#xE9;</key><integer>7</integer>
    <key><![CDATA[cdata]]></key><false/>
    <key>Repeated</key><integer>1</integer>
    <key>Repeated</key><integer>2</integer>
</dict>)");

// Rows where libplist 2.2 reads the same bytes differently.
bool oracleDiffers() {
    // Matched against the tag of the running row, so these strings must equal the names given to
    // addRow(). Renaming a row without changing its entry here brings the comparison with libplist
    // back for it. The rows' own expected values are checked either way.
    static const QStringList rows{
        u"base64 without padding"_s,  // it drops an unpadded final group
        u"ASCII string with a NUL"_s, // it returns strings as C strings, cut at the NUL
    };
    // Meaningful only while a data-driven test is running, because the current tag belongs to the
    // row being run.
    return rows.contains(QString::fromLatin1(QTest::currentDataTag()));
}

// The variable names the root of the source tree. When it is unset the path becomes
// /tests/data/plist-corpus, and corpus_data() reports a corpus it can't find together with that
// path.
QString corpusRoot() {
    return qEnvironmentVariable("QUILLORY_SOURCE_DIR") + u"/tests/data/plist-corpus"_s;
}

// The values go through an int column in corpus_data() and are cast back in corpus(). With
// `unknown` the file may be read or refused; the other checks in corpus() still apply to it.
enum class Expectation { parses, rejected, unknown };

// The files whose status is plain from their names; the fuzzers' finds in the other folders only have
// to be survived.
Expectation corpusExpectation(const QString& relativePath, qint64 size) {
    // Comes before the tests on folder and name, so an empty file is expected to be refused even
    // when its name is in the list of files that parse.
    if (size == 0)
        return Expectation::rejected;
    // Just the last path component; the folder is tested separately on the full relative path.
    const QString name = relativePath.section(u'/', -1);
    // Ours: named for what a reader must do with them.
    if (relativePath.startsWith(u"old-style/"_s))
        return name.startsWith(u"invalid-"_s) ? Expectation::rejected : Expectation::parses;
    // From here on the name rules apply to one folder only. A file elsewhere that happens to share
    // a name, such as data.bplist, stays unknown.
    if (!relativePath.startsWith(u"parsers-test-data/"_s))
        return Expectation::unknown;
    // Exact names come first, then families recognised by prefix or suffix. A .plist whose name
    // begins with a digit counts as parsing, as does whatever ends in .ostep.
    static const QStringList parses{
        u"cdata.plist"_s,  u"amp.plist"_s,   u"entities.plist"_s, u"hex.plist"_s,      u"empty_keys.plist"_s,
        u"offxml.plist"_s, u"data.bplist"_s, u"uid.bplist"_s,     u"unsigned.plist"_s, u"unsigned.bplist"_s};
    if (parses.contains(name) || name.startsWith(u"order."_s) || name.startsWith(u"signed"_s) ||
        name.endsWith(u"byte.bplist"_s) || name.endsWith(u"bytes.bplist"_s) ||
        (name.endsWith(u".plist"_s) && name.front().isDigit()) || name.endsWith(u".ostep"_s))
        return Expectation::parses;
    // Reached only by names that none of the accepting rules matched, so a name that fits both
    // groups counts as parsing.
    if (name.endsWith(u".json"_s) || name.endsWith(u".strings"_s) || name == u"invalid_tag.plist"_s ||
        name == u"malformed_dict.bplist"_s || name == u"recursion.bplist"_s)
        return Expectation::rejected;
    // Names that fit no rule carry no claim, so a newly added file is checked for survival and
    // consistency until a rule is written for it.
    return Expectation::unknown;
}

} // namespace

// QTest runs the private slots as tests and pairs each with the slot of the same name plus _data.
// The helper stands above that section, so it is not run as a test itself. The object has no
// fields; what a test needs comes from its row or is built locally.
class tst_PropertyListReader : public QObject {
    Q_OBJECT

    // read() and readDictionary() must agree on validity whatever keys are asked for.
    static void verifyConsistentDictionaryRead(const QByteArray& document,
                                               const std::expected<PlistValue, Error>& value) {
        // Asks for no keys at all, which leaves nothing to extract but still obliges the reader to
        // check the whole document. That gives three outcomes: the same error as read(), an empty
        // dictionary, or notADictionary for a valid document with another root. A failing check in
        // here normally leaves this helper alone, so the calling test is marked as failed but runs
        // on.
        const auto dictionary = PropertyListReader::readDictionary(document, {});
        if (!value) {
            QVERIFY(!dictionary);
            // Compares the error objects and not the reason alone, which is stricter than the
            // comparison in the last branch.
            QCOMPARE(dictionary.error(), value.error());
        } else if (value->isDictionary()) {
            QVERIFY(dictionary);
            QVERIFY(dictionary->empty());
        } else {
            QVERIFY(!dictionary);
            // Only a document that is valid throughout may get this answer; one that is broken and
            // also has the wrong root belongs to the first branch and reports what is broken.
            QCOMPARE(dictionary.error().reason, Error::notADictionary);
        }
    }

private Q_SLOTS:
    // Documents that must read, each with its value. Rows wrapped in xmlDocument() have a prolog,
    // doctype and plist element; those about the document's structure spell out their bytes
    // themselves.
    void xmlValues_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<PlistValue>("expected");

        QTest::addRow("every scalar type")
            << xmlDocument(R"(<dict>
            <key>string</key><string>text</string>
            <key>integer</key><integer>42</integer>
            <key>real</key><real>1.5</real>
            <key>true</key><true/>
            <key>false</key><false/>
            <key>date</key><date>1970-01-01T00:00:00Z</date>
            <key>data</key><data>AAEC</data>
        </dict>)")
            << PlistValue(Dictionary{{u"string"_s, text(u"text")},
                                     {u"integer"_s, integer(42)},
                                     {u"real"_s, PlistValue::fromReal(1.5)},
                                     {u"true"_s, PlistValue(true)},
                                     {u"false"_s, PlistValue(false)},
                                     {u"date"_s, date(-978307200)},
                                     {u"data"_s, PlistValue(QByteArray("\0\1\2", 3))}});
        // Both spellings of emptiness, <dict/> and <dict></dict>, must give the same value for
        // each type. <true></true> is allowed too, whereas xmlInvalid_data() refuses
        // <true>x</true>: it is content that is forbidden, not the end tag.
        QTest::addRow("empty forms")
            << xmlDocument("<array><dict/><array/><string/><data/>"
                           "<dict></dict><array></array><string></string><data></data><true></true></array>")
            << PlistValue(Array{PlistValue(Dictionary{}), PlistValue(Array{}), text(u""),
                                PlistValue(QByteArray()), PlistValue(Dictionary{}), PlistValue(Array{}),
                                text(u""), PlistValue(QByteArray()), PlistValue(true)});
        QTest::addRow("empty key") << xmlDocument("<dict><key/><integer>1</integer></dict>")
                                   << PlistValue(Dictionary{{QString(), integer(1)}});
        QTest::addRow("nested containers")
            << xmlDocument("<dict><key>a</key><array>"
                           "<dict><key>b</key><array><integer>1</integer></array></dict><array/>"
                           "</array></dict>")
            << PlistValue(Dictionary{
                   {u"a"_s, PlistValue(Array{PlistValue(Dictionary{{u"b"_s, PlistValue(Array{integer(1)})}}),
                                             PlistValue(Array{})})}});
        // The two values differ in type as well, so a reader that merged the entries or kept the
        // first one would be noticed.
        QTest::addRow("repeated key, the last wins")
            << xmlDocument("<dict><key>k</key><integer>1</integer><key>k</key><string>two</string></dict>")
            << PlistValue(Dictionary{{u"k"_s, text(u"two")}});

        // Character data
        QTest::addRow("predefined entities")
            << xmlDocument("<string>&lt;&amp;&gt;&quot;&apos;</string>") << text(u"<&>\"'");
        QTest::addRow("character references")
            << xmlDocument("<string>&#65;&#x42;&#xe9;&#x2F20;&#x1D562;&#169;</string>")
            << text(u"AB\u00e9\u2f20\U0001D562\u00a9");
        // A control character may be written as a reference, even NUL. The expected string is
        // extended by QChar(0) because the literal helper would end at it.
        QTest::addRow("control characters by reference")
            << xmlDocument("<string>&#x1;&#13;&#0;</string>") << PlistValue(QString(u"\x01\r"_s + QChar(0)));
        // An ampersand with no closing semicolon stands for itself, even in "&amp c" and in "&#"
        // at the very end of the text. Compare the invalid rows, where "&nbsp;" and "&#x;" are
        // closed by a semicolon and refused.
        QTest::addRow("ampersand starting no reference")
            << xmlDocument("<string>a & b &amp c &#</string>") << text(u"a & b &amp c &#");
        QTest::addRow("UTF-8 of every length")
            << xmlDocument("<string>\xc3\xa9\xe6\x97\xa5\xf0\x9d\x95\xa2</string>")
            << text(u"\u00e9\u65e5\U0001D562");
        // U+FEFF inside an element is text, both in a key and doubled in a string. It is dropped
        // at the very start of the document alone, which the row "byte order mark" covers.
        QTest::addRow("leading U+FEFF is a character")
            << xmlDocument("<dict><key>\xef\xbb\xbf</key><string>\xef\xbb\xbf\xef\xbb\xbfx</string></dict>")
            << PlistValue(Dictionary{{u"\uFEFF"_s, text(u"\uFEFF\uFEFFx")}});
        // Inside CDATA neither tags nor references are interpreted, so &amp; stays five
        // characters, while the text before and after joins up with it into one string.
        QTest::addRow("CDATA keeps markup")
            << xmlDocument("<string>a<![CDATA[<b>&amp;]]>c</string>") << text(u"a<b>&amp;c");
        QTest::addRow("comment inside text") << xmlDocument("<string>a<!-- <b> -->b</string>") << text(u"ab");
        QTest::addRow("whitespace is kept")
            << xmlDocument("<string> \t\r\n x \n</string>") << text(u" \t\r\n x \n");
        QTest::addRow("long ASCII text") << xmlDocument("<string>" + QByteArray(1000, 'x') + "</string>")
                                         << PlistValue(QString(1000, u'x'));
        // "]]>" closes a CDATA section but is plain text where none is open.
        QTest::addRow("greater-than sign") << xmlDocument("<string>a > b ]]></string>") << text(u"a > b ]]>");

        // Numbers
        QTest::addRow("integer with plus sign") << xmlDocument("<integer>+7</integer>") << integer(7);
        QTest::addRow("negative zero integer") << xmlDocument("<integer>-0</integer>") << integer(0);
        QTest::addRow("integer with surrounding space")
            << xmlDocument("<integer> 12\n</integer>") << integer(12);
        // The next rows walk the edges of the range. Down to -2^63 and up to 2^63 - 1 an integer
        // is signed; 2^63 = 9223372036854775808 no longer fits and becomes unsigned, up to 2^64 -
        // 1. One step beyond either end, in xmlInvalid_data(), is invalidValue.
        QTest::addRow("INT64_MIN") << xmlDocument("<integer>-9223372036854775808</integer>")
                                   << integer(std::numeric_limits<std::int64_t>::min());
        QTest::addRow("INT64_MAX") << xmlDocument("<integer>9223372036854775807</integer>")
                                   << integer(std::numeric_limits<std::int64_t>::max());
        QTest::addRow("2^63 is unsigned") << xmlDocument("<integer>9223372036854775808</integer>")
                                          << PlistValue::fromUnsignedInteger(std::uint64_t{1} << 63);
        QTest::addRow("UINT64_MAX") << xmlDocument("<integer>18446744073709551615</integer>")
                                    << PlistValue::fromUnsignedInteger(
                                           std::numeric_limits<std::uint64_t>::max());
        QTest::addRow("hexadecimal") << xmlDocument("<integer>0x1F</integer>") << integer(31);
        QTest::addRow("hexadecimal UINT64_MAX") << xmlDocument("<integer>0xFFFFFFFFFFFFFFFF</integer>")
                                                << PlistValue::fromUnsignedInteger(~std::uint64_t{0});
        // The sign goes in front of the 0x and applies to the whole number: -0x10 is -16.
        QTest::addRow("negative hexadecimal") << xmlDocument("<integer>-0x10</integer>") << integer(-16);
        QTest::addRow("real exponent") << xmlDocument("<real>1e4</real>") << PlistValue::fromReal(1e4);
        QTest::addRow("real fraction only") << xmlDocument("<real>-.5</real>") << PlistValue::fromReal(-0.5);
        QTest::addRow("real integer form") << xmlDocument("<real>3</real>") << PlistValue::fromReal(3);
        // A point may have digits on one side only: "2." is 2 and "-.5" is -0.5. With digits on
        // neither side, as in "." or "-.", the text is refused in xmlInvalid_data().
        QTest::addRow("real ending in a point") << xmlDocument("<real>2.</real>") << PlistValue::fromReal(2);
        QTest::addRow("real point then exponent")
            << xmlDocument("<real>2.E+2</real>") << PlistValue::fromReal(200);
        QTest::addRow("real with spaces around")
            << xmlDocument("<real>\n\t-.25e-1 </real>") << PlistValue::fromReal(-0.025);
        QTest::addRow("real shortest form of 0.1")
            << xmlDocument("<real>0.1</real>") << PlistValue::fromReal(0.1);
        QTest::addRow("real smallest subnormal")
            << xmlDocument("<real>4.9406564584124654e-324</real>")
            << PlistValue::fromReal(std::numeric_limits<double>::denorm_min());
        // A magnitude too large for a double is not an error: it becomes infinity with the sign
        // kept. The row after next is the counterpart, where a magnitude too small becomes zero.
        QTest::addRow("real overflow is infinite")
            << xmlDocument("<real>-1e400</real>")
            << PlistValue::fromReal(-std::numeric_limits<double>::infinity());
        QTest::addRow("real underflow is zero")
            << xmlDocument("<real>1e-400</real>") << PlistValue::fromReal(0);
        // NaN does not equal itself as a double, so this row passes only because PlistValue's
        // comparison accepts two NaN reals as equal.
        QTest::addRow("nan") << xmlDocument("<real>nan</real>")
                             << PlistValue::fromReal(std::numeric_limits<double>::quiet_NaN());
        QTest::addRow("+infinity") << xmlDocument("<real>+infinity</real>")
                                   << PlistValue::fromReal(std::numeric_limits<double>::infinity());
        QTest::addRow("-inf") << xmlDocument("<real>-inf</real>")
                              << PlistValue::fromReal(-std::numeric_limits<double>::infinity());

        // Dates, in the proleptic Gregorian calendar
        QTest::addRow("reference date") << xmlDocument("<date>2001-01-01T00:00:00Z</date>") << date(0);
        // From this noon to 2001-01-01 it is 307 days less 12 hours: 307 * 86400 - 43200 =
        // 26481600 seconds, negative because the date is earlier. 2000 is divisible by 400, so it
        // does have a February 29.
        QTest::addRow("leap day") << xmlDocument("<date>2000-02-29T12:00:00Z</date>") << date(-26481600);
        // Year 0 counts as an ordinary leap year. Years 0 to 1999 are five cycles of 146097 days
        // and 2000 adds 366, together 730851 days; times 86400 that is 63145526400 seconds before
        // the reference date.
        QTest::addRow("year 0000") << xmlDocument("<date>0000-01-01T00:00:00Z</date>") << date(-63145526400);
        // The largest date that four year digits can write. 2001 to 9999 has 2921574 days, which
        // is 252423993600 seconds, less one for 23:59:59.
        QTest::addRow("year 9999") << xmlDocument("<date>9999-12-31T23:59:59Z</date>") << date(252423993599);

        // Data
        QTest::addRow("base64 with whitespace")
            << xmlDocument("<data>\n\tSGVs\n\tbG8=\n</data>") << PlistValue(QByteArray("Hello"));
        // The final group "bG8" lacks its "=" but still holds two whole bytes, so it is accepted.
        // The tag of this row is listed in oracleDiffers().
        QTest::addRow("base64 without padding")
            << xmlDocument("<data>SGVsbG8</data>") << PlistValue(QByteArray("Hello"));
        QTest::addRow("base64 two padding characters")
            << xmlDocument("<data>/w==</data>") << PlistValue(QByteArray("\xff"));

        // Document structure
        QTest::addRow("no prolog") << QByteArray("<plist><integer>1</integer></plist>") << integer(1);
        QTest::addRow("bare root value") << QByteArray("<string>x</string>") << text(u"x");
        QTest::addRow("byte order mark")
            << QByteArray("\xef\xbb\xbf<plist><true/></plist>") << PlistValue(true);
        QTest::addRow("comments and spaces everywhere")
            << QByteArray("<!-- a --><?xml version=\"1.0\"?><!-- b -->\n<plist version='1.0' x=\"y\" >"
                          "<!-- c --><dict ><!-- d --><key>k</key><!-- e --><array><!-- f --></array ></dict>"
                          "<!-- g --></plist><!-- h -->\n")
            << PlistValue(Dictionary{{u"k"_s, PlistValue(Array{})}});
        // The comment within the subset contains both "]" and ">", so looking for the first of
        // either would end the doctype too early and leave stray text before the root.
        QTest::addRow("doctype with internal subset")
            << QByteArray("<!DOCTYPE plist [ <!ELEMENT plist ANY> <!-- ] > --> ]><plist><false/></plist>")
            << PlistValue(false);
    }
    void xmlValues() {
        QFETCH(QByteArray, document);
        QFETCH(PlistValue, expected);
        const auto value = PropertyListReader::read(document);
        // Must pass before *value is used below: an std::expected that holds an error has no value
        // to dereference.
        QVERIFY(value);
        QCOMPARE(*value, expected);
        // Asked in addition to equality, so that the kinds of the values are checked too and not
        // just whether they compare equal.
        QVERIFY(sameTypes(*value, expected));
        verifyConsistentDictionaryRead(document, value);
        // The comparison is made only if libplist reads the document as well; its refusal is no
        // failure here. oracleView() is applied to our value first, so the two sides are compared
        // in that view and not directly.
        if (const auto oracle = readWithOracle(document); oracle && !oracleDiffers()) {
            QCOMPARE(oracleView(*value), *oracle);
            QVERIFY(sameTypes(oracleView(*value), *oracle));
        }
    }

    // The reasons follow a pattern: truncated when the bytes end too early, malformed for wrong
    // structure, invalidText for bad characters or references, invalidValue for a scalar whose
    // text does not parse.
    void xmlInvalid_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<Error::Reason>("reason");

        QTest::addRow("empty input") << QByteArray() << Error::truncated;
        QTest::addRow("only whitespace") << QByteArray(" \n") << Error::truncated;
        QTest::addRow("only a prolog") << QByteArray("<?xml version=\"1.0\"?>\n") << Error::truncated;
        // Malformed, not truncated: the closing tag of plist arrives where a value was due, so
        // there are bytes left and they are the wrong ones.
        QTest::addRow("plist without value") << xmlDocument({}) << Error::malformed;
        QTest::addRow("empty plist element") << QByteArray("<plist/>") << Error::malformed;
        QTest::addRow("two root values") << xmlDocument("<true/><false/>") << Error::malformed;
        QTest::addRow("trailing garbage") << xmlDocument("<true/>") + "x" << Error::malformed;
        QTest::addRow("element after the root") << xmlDocument("<true/>") + "<true/>" << Error::malformed;
        QTest::addRow("text before the root") << QByteArray("x<plist><true/></plist>") << Error::malformed;
        QTest::addRow("unclosed plist") << QByteArray("<plist><true/>") << Error::truncated;
        QTest::addRow("nested plist") << xmlDocument("<plist><true/></plist>") << Error::malformed;
        QTest::addRow("unknown tag") << xmlDocument("<dict><key>k</key><null/></dict>") << Error::malformed;
        QTest::addRow("markup inside key")
            << xmlDocument("<dict><key>test<!test></key><true/></dict>") << Error::malformed;
        QTest::addRow("element inside string") << xmlDocument("<string>a<b/>c</string>") << Error::malformed;
        QTest::addRow("tag names are case-sensitive")
            << xmlDocument("<String>x</String>") << Error::malformed;
        QTest::addRow("unbalanced containers") << xmlDocument("<dict></array>") << Error::malformed;
        // xmlDocument() still adds the closing plist tag, and that is what the open array runs
        // into. The row "unclosed plist" ends with no further bytes and is truncated instead.
        QTest::addRow("unclosed container") << xmlDocument("<array><true/>") << Error::malformed;
        QTest::addRow("mismatched end tag") << xmlDocument("<string>x</key>") << Error::malformed;
        QTest::addRow("text inside an array") << xmlDocument("<array>x</array>") << Error::malformed;
        QTest::addRow("reference inside an array") << xmlDocument("<array>&amp;</array>") << Error::malformed;
        QTest::addRow("key without value") << xmlDocument("<dict><key>k</key></dict>") << Error::malformed;
        QTest::addRow("value without key")
            << xmlDocument("<dict><string>v</string></dict>") << Error::malformed;
        QTest::addRow("key outside a dictionary")
            << xmlDocument("<array><key>k</key></array>") << Error::malformed;
        QTest::addRow("key as the root") << xmlDocument("<key>k</key>") << Error::malformed;
        QTest::addRow("attribute on a value")
            << xmlDocument("<string a=\"b\">x</string>") << Error::malformed;
        QTest::addRow("unquoted attribute")
            << QByteArray("<plist version=1.0><true/></plist>") << Error::malformed;
        // The open comment swallows the closing plist tag, so the search for its end reaches the
        // end of the bytes. The CDATA row works the same way, and in the doctype row it is an open
        // quotation mark that swallows the rest.
        QTest::addRow("unterminated comment") << xmlDocument("<true/><!-- x") << Error::truncated;
        QTest::addRow("unterminated CDATA") << xmlDocument("<string><![CDATA[x</string>") << Error::truncated;
        QTest::addRow("unterminated doctype")
            << QByteArray("<!DOCTYPE plist \"x><plist><true/></plist>") << Error::truncated;
        QTest::addRow("truncated inside a tag") << QByteArray("<plist><true") << Error::truncated;
        QTest::addRow("true with content") << xmlDocument("<true>x</true>") << Error::malformed;
        QTest::addRow("processing instruction inside")
            << xmlDocument("<array><?x?></array>") << Error::malformed;

        QTest::addRow("unknown entity") << xmlDocument("<string>&nbsp;</string>") << Error::invalidText;
        QTest::addRow("reference to a surrogate")
            << xmlDocument("<string>&#xD800;</string>") << Error::invalidText;
        QTest::addRow("reference beyond U+10FFFF")
            << xmlDocument("<string>&#x110000;</string>") << Error::invalidText;
        QTest::addRow("huge decimal reference")
            << xmlDocument("<string>&#99999999999999999999;</string>") << Error::invalidText;
        QTest::addRow("reference with a bad digit")
            << xmlDocument("<string>&#x4G;</string>") << Error::invalidText;
        QTest::addRow("empty character reference")
            << xmlDocument("<string>&#x;</string>") << Error::invalidText;
        // The bytes C0 AF would decode to "/" in two bytes although it fits in one; UTF-8 forbids
        // such longer spellings, so this is an error and not a slash.
        QTest::addRow("overlong UTF-8") << xmlDocument("<string>\xc0\xaf</string>") << Error::invalidText;
        QTest::addRow("lone continuation byte") << xmlDocument("<string>\x80</string>") << Error::invalidText;
        QTest::addRow("truncated UTF-8") << xmlDocument("<string>\xe6\x97</string>") << Error::invalidText;
        // ED A0 80 follows the three-byte pattern but yields U+D800, a surrogate, which is no
        // character of its own. F4 90 80 80 below similarly yields U+110000, one past the last
        // code point.
        QTest::addRow("UTF-8 surrogate")
            << xmlDocument("<string>\xed\xa0\x80</string>") << Error::invalidText;
        QTest::addRow("UTF-8 beyond U+10FFFF")
            << xmlDocument("<string>\xf4\x90\x80\x80</string>") << Error::invalidText;
        QTest::addRow("invalid UTF-8 in CDATA")
            << xmlDocument("<string><![CDATA[\xff]]></string>") << Error::invalidText;
        QTest::addRow("invalid UTF-8 in a key")
            << xmlDocument("<dict><key>\xfe</key><true/></dict>") << Error::invalidText;
        // The length is passed because the text contains NULs: 2 bytes of byte order mark and 7
        // characters of 2 bytes make 16. The answer is malformed rather than invalidText, as the
        // bytes do not begin a document in any of the supported forms.
        QTest::addRow("UTF-16 document")
            << QByteArray("\xff\xfe<\0p\0l\0i\0s\0t\0>\0", 16) << Error::malformed;

        QTest::addRow("empty integer") << xmlDocument("<integer></integer>") << Error::invalidValue;
        QTest::addRow("self-closed integer") << xmlDocument("<integer/>") << Error::invalidValue;
        QTest::addRow("integer with garbage") << xmlDocument("<integer>12a</integer>") << Error::invalidValue;
        QTest::addRow("integer with two signs")
            << xmlDocument("<integer>--1</integer>") << Error::invalidValue;
        QTest::addRow("integer above UINT64_MAX")
            << xmlDocument("<integer>18446744073709551616</integer>") << Error::invalidValue;
        QTest::addRow("integer below INT64_MIN")
            << xmlDocument("<integer>-9223372036854775809</integer>") << Error::invalidValue;
        QTest::addRow("hexadecimal without digits")
            << xmlDocument("<integer>0x</integer>") << Error::invalidValue;
        QTest::addRow("hexadecimal too long")
            << xmlDocument("<integer>0x10000000000000000</integer>") << Error::invalidValue;
        QTest::addRow("integer as real") << xmlDocument("<integer>1.5</integer>") << Error::invalidValue;
        QTest::addRow("real with two points") << xmlDocument("<real>1.2.3</real>") << Error::invalidValue;
        QTest::addRow("real hexadecimal") << xmlDocument("<real>0x1p3</real>") << Error::invalidValue;
        QTest::addRow("real with exponent only") << xmlDocument("<real>e5</real>") << Error::invalidValue;
        QTest::addRow("real with letters after")
            << xmlDocument("<real>infinityx</real>") << Error::invalidValue;
        QTest::addRow("empty real") << xmlDocument("<real> </real>") << Error::invalidValue;
        // Texts with a missing or surplus part, which a lenient number parser might accept up to
        // the first odd character. "1e+" has an exponent sign but no digits, and the last one has
        // a non-ASCII space where the exponent's digits belong.
        for (const char* real : {".", "-.", ".e1", "1e", "1e+", "1E-", "1e5.", "1.5e2e", "+-1", "1 e5", "1,5",
                                 "0x10", "in", "nanx", "1e\xe2\x80\x89"})
            QTest::addRow("real: %s", real)
                << xmlDocument("<real>" + QByteArray(real) + "</real>") << Error::invalidValue;
        QTest::addRow("date month 13")
            << xmlDocument("<date>2001-13-01T00:00:00Z</date>") << Error::invalidValue;
        QTest::addRow("date February 29 of a common year")
            << xmlDocument("<date>2001-02-29T00:00:00Z</date>") << Error::invalidValue;
        QTest::addRow("date hour 24")
            << xmlDocument("<date>2001-01-01T24:00:00Z</date>") << Error::invalidValue;
        // Seconds end at 59, so a leap second can't be written.
        QTest::addRow("date second 60")
            << xmlDocument("<date>2001-01-01T00:00:60Z</date>") << Error::invalidValue;
        QTest::addRow("date without zone")
            << xmlDocument("<date>2001-01-01T00:00:00</date>") << Error::invalidValue;
        QTest::addRow("date with fraction")
            << xmlDocument("<date>2001-01-01T00:00:00.5Z</date>") << Error::invalidValue;
        QTest::addRow("date day 0") << xmlDocument("<date>2001-01-00T00:00:00Z</date>")
                                    << Error::invalidValue;
        QTest::addRow("base64 with a bad character")
            << xmlDocument("<data>SGV*bG8=</data>") << Error::invalidValue;
        QTest::addRow("base64 with data after padding")
            << xmlDocument("<data>SG==SGVs</data>") << Error::invalidValue;
        // Five characters leave one over after the first group of four. It carries 6 bits, too few
        // for a byte, so unlike the two or three characters of an unpadded group it can't be
        // completed.
        QTest::addRow("base64 single leftover character")
            << xmlDocument("<data>SGVsb</data>") << Error::invalidValue;
        QTest::addRow("base64 too much padding")
            << xmlDocument("<data>SGVsbA===</data>") << Error::invalidValue;

        // An old-style dictionary also opens with a brace and a quoted key, but there "=" has to
        // follow the key, not ":".
        QTest::addRow("JSON") << QByteArray(R"({"a": [1, 2]})") << Error::malformed;
        // A strings file is old-style entries without the braces of a dictionary.
        QTest::addRow("strings file") << QByteArray("\"key\" = \"value\";\n") << Error::malformed;
    }
    void xmlInvalid() {
        QFETCH(QByteArray, document);
        QFETCH(Error::Reason, reason);
        const auto value = PropertyListReader::read(document);
        QVERIFY(!value);
        QCOMPARE(value.error().reason, reason);
        // The offset may equal the document's size, as a fault at the very end has no byte of its
        // own. For empty input, 0 is the one value allowed.
        QVERIFY(value.error().offset >= 0 && value.error().offset <= document.size());
        verifyConsistentDictionaryRead(document, value);
    }

    // The offset is the fault's first byte: the tag of a value that does not read, the byte that is no UTF-8,
    // the markup where none belongs, the opening of what the bytes end in.
    void xmlFaultsAreFoundWhereTheyAre_data() {
        // Here the position is pinned exactly, where xmlInvalid() merely requires it to lie within
        // the document.
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QByteArray>("fault"); // its last occurrence in the document is where the fault is
        QTest::addColumn<Error::Reason>("reason");
        QTest::addRow("an unknown tag")
            << xmlDocument("<dict><key>k</key><null/></dict>") << QByteArray("<null/>") << Error::malformed;
        QTest::addRow("text inside an array")
            << xmlDocument("<array><true/>x</array>") << QByteArray("x</array>") << Error::malformed;
        QTest::addRow("a mismatched end tag")
            << xmlDocument("<array><string>x</key></array>") << QByteArray("</key>") << Error::malformed;
        QTest::addRow("something after the root")
            << xmlDocument("<true/>") + "x" << QByteArray("x") << Error::malformed;
        // The first integer is fine, so the offset has to name the second one. It is expected at
        // that element's opening tag and not at the letter "a" that spoils the number.
        QTest::addRow("the second integer")
            << xmlDocument("<array><integer>1</integer><integer>12a</integer></array>")
            << QByteArray("<integer>12a") << Error::invalidValue;
        QTest::addRow("a date in a dictionary")
            << xmlDocument("<dict><key>d</key><date>2001-13-01T00:00:00Z</date></dict>")
            << QByteArray("<date>") << Error::invalidValue;
        QTest::addRow("a byte that is no UTF-8")
            << xmlDocument("<array><string>ok</string><string>a\xff</string></array>") << QByteArray("\xff")
            << Error::invalidText;
        QTest::addRow("an unknown entity")
            << xmlDocument("<string>a&nbsp;</string>") << QByteArray("&nbsp;") << Error::invalidText;
        QTest::addRow("an unterminated comment")
            << xmlDocument("<true/><!-- x") << QByteArray("<!--") << Error::truncated;
        // An empty `fault` stands for the end of the document. The check needs this special case
        // because there is no byte to search for.
        QTest::addRow("the end inside a string")
            << QByteArray("<plist><string>abc") << QByteArray("") << Error::truncated;
    }
    void xmlFaultsAreFoundWhereTheyAre() {
        QFETCH(QByteArray, document);
        QFETCH(QByteArray, fault);
        QFETCH(Error::Reason, reason);
        const auto value = PropertyListReader::read(document);
        QVERIFY(!value);
        QCOMPARE(value.error().reason, reason);
        // Searching from the back finds the right place when the same bytes occur earlier: the row
        // "the second integer" relies on its longer pattern, the others on the fault being last.
        QCOMPARE(value.error().offset, fault.isEmpty() ? document.size() : document.lastIndexOf(fault));
        verifyConsistentDictionaryRead(document, value);
    }

    // The older text form: braces, parentheses, quoted or bare words, hexadecimal data in angle
    // brackets and GNUstep's typed values opened by "<*". The libplist comparison is left out of
    // this test.
    void oldStyleValues_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<PlistValue>("expected");

        QTest::addRow("a GNUstep Info file")
            << QByteArray(
                   "{\n    ApplicationName = EdenMath;\n    ApplicationRelease = \"1.1.1\";\n"
                   "    Authors = (\n\t\"Chad <chad@example.com>\"\n    );\n    NSExecutable = EdenMath;\n"
                   "    GSMainMarkupFile = \"\";\n}")
            << PlistValue(Dictionary{{u"ApplicationName"_s, text(u"EdenMath")},
                                     {u"ApplicationRelease"_s, text(u"1.1.1")},
                                     {u"Authors"_s, PlistValue(Array{text(u"Chad <chad@example.com>")})},
                                     {u"NSExecutable"_s, text(u"EdenMath")},
                                     {u"GSMainMarkupFile"_s, text(u"")}});
        // Without the typed notation there are no numbers or booleans: 1, 0.25 and YES all come
        // out as strings.
        QTest::addRow("bare words are strings, numbers too")
            << QByteArray("(1, -1337, 0.25, YES, a.b/c:d$_-e)")
            << PlistValue(
                   Array{text(u"1"), text(u"-1337"), text(u"0.25"), text(u"YES"), text(u"a.b/c:d$_-e")});
        QTest::addRow("escapes") << QByteArray("\"\\\"q\\\" \\\\ \\n\\t\\a\\b\\f\\r\\v \\101\\0x\\7 "
                                               "\\U00e9\\u20AC \\UD83D\\UDE00 \\x\\'\"")
                                 << PlistValue(QString::fromUtf16(u"\"q\" \\ \n\t\a\b\f\r\v A") + QChar(0) +
                                               QString::fromUtf16(u"x\a \u00e9\u20ac \U0001F600 x'"));
        // The same three bytes are dropped at the start of the document but kept as U+FEFF inside
        // the quotes.
        QTest::addRow("single quotes, and UTF-8 with a byte order mark inside")
            << QByteArray("\xef\xbb\xbf ( 'it\"s', \"\xef\xbb\xbf\xe6\x97\xa5\" )")
            << PlistValue(Array{text(u"it\"s"), text(u"\ufeff\u65e5")});
        QTest::addRow("data") << QByteArray("{ a = <0fbd 77\n78>; b = <>; }")
                              << PlistValue(
                                     Dictionary{{u"a"_s, PlistValue(QByteArray("\x0f\xbd\x77\x78", 4))},
                                                {u"b"_s, PlistValue(QByteArray())}});
        // The first two dates are one instant in two zones: 01:00 at +0100 and 19:00 of the
        // previous day at -0500 are both midnight UTC on 2001-01-01, hence 0. The zone is
        // subtracted, not added.
        QTest::addRow("GNUstep's typed values")
            << QByteArray("(<*I-42>, <*I18446744073709551615>, <*I0x10>, <*R2.5>, <*R-inf>, <*BY>, <*BN>,"
                          " <*D2001-01-01 01:00:00 +0100>, <*D2000-12-31 19:00:00 -0500>, <*D1970-01-01 "
                          "00:00:00 +0000>)")
            << PlistValue(Array{integer(-42), PlistValue::fromUnsignedInteger(18446744073709551615ULL),
                                integer(16), PlistValue::fromReal(2.5),
                                PlistValue::fromReal(-std::numeric_limits<double>::infinity()),
                                PlistValue(true), PlistValue(false), date(0), date(0), date(-978307200)});
        // Comments may stand between any two tokens here, a semicolon within one does not end the
        // entry, and the last line comment ends with the document instead of a newline.
        QTest::addRow("comments and spaces everywhere")
            << QByteArray("// first\n/* a */{/**/a /* b */=//c\n b /* ; */;\f\v}// last")
            << PlistValue(Dictionary{{u"a"_s, text(u"b")}});
        // One trailing separator is tolerated, not an empty item: "(,)", "( a,, )" and "b;;" are
        // refused in oldStyleInvalid_data().
        QTest::addRow("the last ';' and a final ',' may be left out or added")
            << QByteArray("{ a = (x, y,); b = () ; c = {} }")
            << PlistValue(Dictionary{{u"a"_s, PlistValue(Array{text(u"x"), text(u"y")})},
                                     {u"b"_s, PlistValue(Array{})},
                                     {u"c"_s, PlistValue(Dictionary{})}});
        QTest::addRow("a repeated key, the last wins")
            << QByteArray("{ a = 1; a = 2; }") << PlistValue(Dictionary{{u"a"_s, text(u"2")}});
        QTest::addRow("a string root") << QByteArray(" word \n") << text(u"word");
        QTest::addRow("a data root") << QByteArray("<00>") << PlistValue(QByteArray(1, '\0'));
    }
    void oldStyleValues() {
        QFETCH(QByteArray, document);
        QFETCH(PlistValue, expected);
        const auto value = PropertyListReader::read(document);
        QVERIFY(value);
        QCOMPARE(*value, expected);
        QVERIFY(sameTypes(*value, expected));
        verifyConsistentDictionaryRead(document, value);
    }

    // There is no reason column. The rows state that the document is refused, while
    // damageAfterTheWantedKeys_data() pins the reasons for a selection of old-style faults.
    void oldStyleInvalid_data() {
        QTest::addColumn<QByteArray>("document");

        QTest::addRow("only a comment") << QByteArray("// nothing\n/* at all */");
        QTest::addRow("unterminated comment") << QByteArray("{ a = b; } /* ");
        // Each stops inside a different construct. The last is an opening quote followed by a lone
        // backslash, so the byte to be escaped is past the end; 'abc" ends in the wrong kind of
        // quote and stays open.
        for (const char* unterminated : {"{ a = b;", "( a", "\"abc", "'abc\"", "<0f", "<*I5", "\"\\"})
            QTest::addRow("unterminated: %s", unterminated) << QByteArray(unterminated);
        // Includes separators of the wrong kind, a comma in a dictionary and a semicolon in an
        // array, as well as text after a complete root. "b+c" fails because "+" can't be part of a
        // bare word.
        for (const char* broken :
             {"{ a b; }", "{ a = ; }", "{ = b; }", "{ a = b;; }", "(,)", "( a b )", "( a,, )", "{ a = b, }",
              "( a; )", "{ a = b } x", "a b", "key = value;", "{ a = b+c; }"})
            QTest::addRow("structure: %s", broken) << QByteArray(broken);
        for (const char* key : {"{ (a) = b; }", "{ {} = b; }", "{ <00> = b; }", "{ <*I1> = b; }"})
            QTest::addRow("a key that is no string: %s", key) << QByteArray(key);
        for (const char* data : {"<0>", "<0g>", "<0 f f>"})
            QTest::addRow("data: %s", data) << QByteArray(data);
        // The letter after "<*" selects the type and the whole rest has to fit it: "BYES" is no
        // longer B with Y, a date needs its zone, and a zone of +2400 is out of range.
        for (const char* typed : {"<*Ix>", "<*I>", "<*X1>", "<*B>", "<*BYES>", "<*Rfast>",
                                  "<*D2001-13-01 00:00:00 +0000>", "<*D2001-01-01 00:00:00 +2400>",
                                  "<*D2001-01-01T00:00:00Z>", "<*D2001-01-01 00:00:00>", "<*I1 >x"})
            QTest::addRow("typed: %s", typed) << QByteArray(typed);
        // A surrogate escape is valid only as a high one directly followed by a low one.
        // \UD800\U0041 has a second escape, but it is an "A" and completes nothing.
        for (const char* escape :
             {R"("\UD800")", R"("\UDC00")", R"("\UD800\U0041")", R"("\U")", R"("\Uxyz")"})
            QTest::addRow("escape: %s", escape) << QByteArray(escape);
        QTest::addRow("invalid UTF-8 in quotes") << QByteArray("\"\xc3\x28\"");
        QTest::addRow("an overlong form in quotes") << QByteArray("\"\xc0\xaf\"");
        QTest::addRow("a non-ASCII byte bare") << QByteArray("caf\xc3\xa9");
        QTest::addRow("UTF-16") << QByteArray("\xff\xfe{\0}\0", 6);
    }
    void oldStyleInvalid() {
        QFETCH(QByteArray, document);
        const auto value = PropertyListReader::read(document);
        // The conditional keeps the message from dereferencing an error. It is needed should the
        // macro build its message even when the check passes.
        QVERIFY2(!value, qPrintable(value ? describe(*value) : QString()));
        QVERIFY(value.error().isNotAPropertyList());
        QVERIFY(value.error().offset >= 0 && value.error().offset <= document.size());
        verifyConsistentDictionaryRead(document, value);
    }

    // Data and typed values open with '<' like XML: the first bytes decide which reader gets the document.
    void formOfText_data() {
        // The hard case is the letters: "<da" begins both the XML tag <data> and old-style data
        // such as <dada>. "t" is not a hexadecimal digit, so the first is a tag, while the second
        // is the two bytes DA DA.
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<PlistValue>("expected");
        QTest::addRow("XML data") << QByteArray("<data>AAEC</data>") << PlistValue(QByteArray("\0\1\2", 3));
        QTest::addRow("XML dict") << QByteArray(" <dict/>") << PlistValue(Dictionary{});
        QTest::addRow("XML array") << QByteArray("\n<array/>") << PlistValue(Array{});
        QTest::addRow("XML date") << QByteArray("<date>2001-01-01T00:00:00Z</date>") << date(0);
        QTest::addRow("old-style data of hex letters")
            << QByteArray("<dada>") << PlistValue(QByteArray("\xda\xda", 2));
        QTest::addRow("old-style empty data") << QByteArray(" <>") << PlistValue(QByteArray());
        QTest::addRow("old-style typed") << QByteArray("<*BY>") << PlistValue(true);
    }
    void formOfText() {
        QFETCH(QByteArray, document);
        QFETCH(PlistValue, expected);
        const auto value = PropertyListReader::read(document);
        QVERIFY(value);
        QCOMPARE(*value, expected);
    }

    // Objects are written as raw bytes: the high half of the first byte gives the type, the low
    // half a size or count. The builders number objects by their position in the list, starting at
    // 0, and object 0 is the root unless a row says otherwise.
    void binaryValues_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<PlistValue>("expected");

        QTest::addRow("false") << single("\x08") << PlistValue(false);
        // Words of eight bytes and the bytes after the last of them: every length around a word.
        for (const int length : {0, 1, 7, 8, 9, 15, 16, 17}) {
            // The alphabet has 17 letters, enough for the longest length in the list. The true
            // object directly follows the string, so a reader that took too many or too few bytes
            // would show it in the text.
            const QByteArray ascii = QByteArray("abcdefghijklmnopq").left(length);
            QTest::addRow("ASCII string of %d bytes", length)
                << binaryList({arrayObject({1, 2}), asciiObject(ascii), "\x09"})
                << PlistValue(Array{PlistValue(QString::fromLatin1(ascii)), PlistValue(true)});
        }
        // Three ASCII bytes are followed at once by an object full of bytes above 0x7F. A check
        // that looks at eight bytes at a time must not blame the string for its neighbour's bytes.
        QTest::addRow("high bytes right after a short ASCII string")
            << binaryList(
                   {arrayObject({1, 2}), asciiObject("abc"), countedMarker(0x4, 4) + "\xff\xfe\xfd\xfc"})
            << PlistValue(Array{text(u"abc"), PlistValue(QByteArray("\xff\xfe\xfd\xfc"))});
        QTest::addRow("true") << single("\x09") << PlistValue(true);
        // One, two and four bytes are unsigned, so 0xFF is 255 and not -1; from eight bytes on
        // integers are signed, so there all bits but the lowest set give -2.
        QTest::addRow("one-byte integer is unsigned") << single("\x10\xff") << integer(255);
        QTest::addRow("two-byte integer") << single("\x11\xff\xfe") << integer(0xfffe);
        QTest::addRow("four-byte integer is unsigned")
            << single("\x12\xff\xff\xff\xff") << integer(0xffffffff);
        QTest::addRow("eight-byte integer is signed")
            << single("\x13" + bigEndian(~quint64{1}, 8)) << integer(-2);
        // Sixteen bytes are read as a high and a low word. A high word of 0 means the unsigned low
        // word, so values above INT64_MAX are possible; a high word of all ones is the sign
        // extension of a negative number, as in the -1 two rows on.
        QTest::addRow("sixteen-byte unsigned") << single("\x14" + bigEndian(0, 8) + bigEndian(~quint64{0}, 8))
                                               << PlistValue::fromUnsignedInteger(~std::uint64_t{0});
        QTest::addRow("sixteen-byte small value")
            << single("\x14" + bigEndian(0, 8) + bigEndian(5, 8)) << integer(5);
        QTest::addRow("sixteen-byte negative")
            << single("\x14" + bigEndian(~quint64{0}, 8) + bigEndian(~quint64{0}, 8)) << integer(-1);
        QTest::addRow("four-byte real")
            << single("\x22" + bigEndian(0x3fc00000, 4)) << PlistValue::fromReal(1.5);
        QTest::addRow("eight-byte real")
            << single("\x23" + bigEndian(0x3fb999999999999a, 8)) << PlistValue::fromReal(0.1);
        QTest::addRow("date") << single("\x33" + bigEndian(0xc1cd27e440000000, 8)) << date(-978307200);
        QTest::addRow("data") << single(QByteArray("\x43\x00\x01\x02", 4))
                              << PlistValue(QByteArray("\0\1\2", 3));
        QTest::addRow("data with an extended count")
            << single(countedMarker(0x4, 20) + QByteArray(20, 'z')) << PlistValue(QByteArray(20, 'z'));
        QTest::addRow("ASCII string") << single(asciiObject("hello")) << text(u"hello");
        QTest::addRow("ASCII string with a NUL")
            << single(asciiObject(QByteArray("a\0b", 3))) << PlistValue(QString(u"a"_s + QChar(0) + u"b"_s));
        QTest::addRow("UTF-16 string with a pair")
            << single(utf16Object(u"\u00e9\U0001D562"_s)) << text(u"\u00e9\U0001D562");
        QTest::addRow("long ASCII string")
            << single(asciiObject(QByteArray(300, 'a'))) << PlistValue(QString(300, u'a'));
        // A UID has no kind of its own: it is presented as a dictionary with the one key CF$UID.
        // That is why it counts as a level in nesting_data() and as a valid root for
        // readDictionary().
        QTest::addRow("UID") << single("\x80\x07") << PlistValue(Dictionary{{u"CF$UID"_s, integer(7)}});
        QTest::addRow("eight-byte UID")
            << single("\x87" + bigEndian(~quint64{0}, 8))
            << PlistValue(Dictionary{{u"CF$UID"_s, PlistValue::fromUnsignedInteger(~std::uint64_t{0})}});
        QTest::addRow("array") << binaryList({arrayObject({1, 2, 1}), "\x10\x01", asciiObject("x")})
                               << PlistValue(Array{integer(1), text(u"x"), integer(1)});
        QTest::addRow("dictionary") << binaryList({dictionaryObject({1, 2}, {3, 4}), asciiObject("a"),
                                                   utf16Object(u"\u00e9"_s), "\x09", "\x10\x02"})
                                    << PlistValue(
                                           Dictionary{{u"a"_s, PlistValue(true)}, {u"\u00e9"_s, integer(2)}});
        QTest::addRow("repeated key, the last wins")
            << binaryList({dictionaryObject({1, 1}, {2, 3}), asciiObject("k"), "\x10\x01", "\x10\x02"})
            << PlistValue(Dictionary{{u"k"_s, integer(2)}});
        // Both elements refer to object 1, and each has to come out as a full array of its own
        // value, [[3], [3]]. Sharing is legal; what is refused is a cycle, or sharing that expands
        // without bound.
        QTest::addRow("shared container")
            << binaryList({arrayObject({1, 1}), arrayObject({2}), "\x10\x03"})
            << PlistValue(Array{PlistValue(Array{integer(3)}), PlistValue(Array{integer(3)})});
        QTest::addRow("two-byte references")
            << binaryList({arrayObject({1}, 2), "\x10\x04"}, 0, 2) << PlistValue(Array{integer(4)});
        QTest::addRow("top object not first")
            << binaryList({"\x10\x05", arrayObject({0})}, 1) << PlistValue(Array{integer(5)});
        // The second object is no valid encoding, but nothing refers to it, so it is not reason
        // enough to refuse the document. The same bytes would be if the root led to them.
        QTest::addRow("unreferenced garbage object") << binaryList({"\x10\x05", "\xff\xff"}) << integer(5);
        // Built like sharedLevels(4): four doublings give 16 sevens. It shows that the bound on
        // expansion leaves modest sharing alone; sharedLevels(60) in binaryInvalid_data() is the
        // other side.
        PlistValue doubled = integer(7);
        for (int i = 0; i < 4; ++i)
            doubled = PlistValue(Array{doubled, doubled});
        QTest::addRow("moderately shared levels") << sharedLevels(4) << doubled;
    }
    void binaryValues() {
        QFETCH(QByteArray, document);
        QFETCH(PlistValue, expected);
        const auto value = PropertyListReader::read(document);
        QVERIFY(value);
        QCOMPARE(*value, expected);
        QVERIFY(sameTypes(*value, expected));
        verifyConsistentDictionaryRead(document, value);
        if (const auto oracle = readWithOracle(document); oracle && !oracleDiffers()) {
            QCOMPARE(oracleView(*value), *oracle);
            QVERIFY(sameTypes(oracleView(*value), *oracle));
        }
    }

    void binaryInvalid_data() {
        QTest::addColumn<QByteArray>("document");

        // The document that the next rows damage in one spot each. Header 8 bytes, array 2,
        // integer 2: the table starts at 12, holds the offsets 8 and 10, and the 32-byte trailer
        // follows, 46 bytes in all. Hence size() - 34 is the first table entry.
        const QByteArray good = binaryList({arrayObject({1}), "\x10\x01"});
        // Makes sure the undamaged document reads. Otherwise the rows derived from it could be
        // refused for a reason that has nothing to do with their damage.
        QVERIFY(PropertyListReader::read(good));
        QTest::addRow("magic only") << QByteArray("bplist00");
        QTest::addRow("other version") << QByteArray(good).replace(6, 2, "01");
        QTest::addRow("trailer only") << QByteArray("bplist00") + QByteArray(32, '\0');
        QTest::addRow("offset size 0") << withTrailerField(good, 6, 0, 1);
        QTest::addRow("offset size 9") << withTrailerField(good, 6, 9, 1);
        QTest::addRow("reference size 0") << withTrailerField(good, 7, 0, 1);
        QTest::addRow("reference size 9") << withTrailerField(good, 7, 9, 1);
        QTest::addRow("no objects") << withTrailerField(good, 8, 0, 8);
        QTest::addRow("huge object count") << withTrailerField(good, 8, ~quint64{0}, 8);
        // Two objects were written. A third table entry would lie in the trailer's first byte.
        QTest::addRow("object count past the table") << withTrailerField(good, 8, 3, 8);
        QTest::addRow("top object out of range") << withTrailerField(good, 16, 2, 8);
        QTest::addRow("offset table in the header") << withTrailerField(good, 24, 4, 8);
        QTest::addRow("offset table in the trailer") << withTrailerField(good, 24, good.size() - 20, 8);
        QTest::addRow("offset table beyond the end") << withTrailerField(good, 24, ~quint64{0}, 8);
        QTest::addRow("object offset in the header") << QByteArray(good).replace(good.size() - 34, 1, "\x02");
        // 0x0C is 12, the first byte of the offset table. Objects have to lie between the header
        // and the table, so both this offset and the 2 in the row above are out of bounds.
        QTest::addRow("object offset in the table") << QByteArray(good).replace(good.size() - 34, 1, "\x0c");

        QTest::addRow("reference out of range") << binaryList({arrayObject({2}), "\x10\x01"});
        QTest::addRow("array holding itself") << binaryList({arrayObject({0})});
        // Neither array holds itself, so comparing an object with its direct parent is not enough;
        // the whole chain of open containers counts.
        QTest::addRow("cycle through two arrays") << binaryList({arrayObject({1}), arrayObject({0})});
        QTest::addRow("cycle through a dictionary value")
            << binaryList({dictionaryObject({1}, {2}), asciiObject("k"), arrayObject({0})});
        QTest::addRow("integer key") << binaryList({dictionaryObject({1}, {1}), "\x10\x01"});
        QTest::addRow("dictionary key")
            << binaryList({dictionaryObject({1}, {2}), dictionaryObject({}, {}), "\x09"});
        QTest::addRow("UID key") << binaryList({dictionaryObject({1}, {1}), "\x80\x01"});
        // The integer is first met as an array element, where it is valid, and then as a key,
        // where it is not. A reader that remembers which objects it has checked must still ask
        // whether this one is a string.
        QTest::addRow("key seen before as a value")
            << binaryList({arrayObject({1, 2}), "\x10\x01", dictionaryObject({1}, {1})});
        QTest::addRow("null") << single(raw("\x00"));
        QTest::addRow("fill") << single("\x0f");
        QTest::addRow("fill in an array") << binaryList({arrayObject({1}), "\x0f"});
        // The cast to unsigned char keeps the tag at two digits: a char of 0xE0 may be negative
        // and would print as ffffffe0. The explicit length of 1 makes each document hold just the
        // marker.
        for (const char* marker : {"\x70", "\x90", "\xb0", "\xc0", "\xe0", "\xf0"})
            QTest::addRow("marker 0x%02x", static_cast<unsigned char>(*marker))
                << single(QByteArray(marker, 1));
        QTest::addRow("32-byte integer") << single("\x15" + QByteArray(32, '\1'));
        // Anything other than all zeros or a proper sign extension in the high word is beyond 64
        // bits. A high word of 1 means 2^64; in the next row all ones with a low word of 1 means
        // -2^64 + 1.
        QTest::addRow("sixteen-byte integer beyond 64 bits")
            << single("\x14" + bigEndian(1, 8) + bigEndian(0, 8));
        QTest::addRow("sixteen-byte negative beyond 64 bits")
            << single("\x14" + bigEndian(~quint64{0}, 8) + bigEndian(1, 8));
        QTest::addRow("two-byte real") << single(raw("\x21\0\0"));
        QTest::addRow("four-byte date") << single(raw("\x32\0\0\0\0"));
        QTest::addRow("UID of nine bytes") << single("\x88" + QByteArray(9, '\1'));
        QTest::addRow("truncated integer") << single("\x13\x01\x02");
        QTest::addRow("ASCII string with a high byte") << single(asciiObject("caf\xe9"));
        // Length 0 from the valid table is missing as there is no byte to replace. With 1, 8, 9,
        // 16 and 17 the bad byte lands at the edges of an eight-byte word, where a check by words
        // and then by single bytes could skip it.
        for (const int length : {1, 7, 8, 9, 15, 16, 17}) {
            // The high byte first, then last, with the other objects' bytes right after it.
            const QByteArray ascii = QByteArray("abcdefghijklmnopq").left(length);
            QTest::addRow("ASCII string of %d bytes, the first high", length) << binaryList(
                {arrayObject({1, 2}), asciiObject(QByteArray(ascii).replace(0, 1, "\xe9")), "\x09"});
            QTest::addRow("ASCII string of %d bytes, the last high", length)
                << binaryList({arrayObject({1, 2}), asciiObject(ascii.chopped(1) + "\x80"), "\x09"});
        }
        QTest::addRow("UTF-16 lone high surrogate") << single(utf16Object(QString(QChar(0xD800))));
        QTest::addRow("UTF-16 lone low surrogate") << single(utf16Object(QString(QChar(0xDC00)) + u'a'));
        QTest::addRow("UTF-16 high surrogate then a letter") << single(utf16Object(QChar(0xD800) + u"a"_s));
        // The literal is split before the "a" since a hexadecimal escape takes every digit that
        // follows: "\x01a" would be the single byte 0x1A. The marker 0x22 announces a real where
        // the length of the string is due.
        QTest::addRow("count marker not an integer") << single(raw("\x5f\x22\0\0\0\x01"
                                                                   "a"));
        QTest::addRow("count of sixteen bytes")
            << single("\x5f\x14" + bigEndian(0, 8) + bigEndian(1, 8) + "a");
        QTest::addRow("negative eight-byte count") << single("\x5f\x13" + bigEndian(~quint64{0}, 8) + "a");
        QTest::addRow("count marker missing") << single("\x5f");

        // Counts far beyond the file: no allocation may be sized from them.
        QTest::addRow("huge string count") << single("\x5f\x13" + bigEndian(0x7fffffffffffffff, 8) + "a");
        // This many UTF-16 units make 2^63 bytes, one more than a signed 64-bit integer can hold,
        // so multiplying before comparing would overflow. The dictionary row does the same with
        // its two references per entry.
        QTest::addRow("huge UTF-16 count") << single("\x6f\x13" + bigEndian(0x4000000000000000, 8) + "ab");
        QTest::addRow("huge data count") << single("\x4f\x12" + bigEndian(0xffffffff, 4));
        QTest::addRow("huge array count")
            << single("\xaf\x13" + bigEndian(0x2000000000000000, 8) + raw("\0"));
        QTest::addRow("huge dictionary count")
            << single("\xdf\x13" + bigEndian(0x4000000000000001, 8) + raw("\0\0"));
        // The twentieth byte would be taken from the offset table, which lies inside the file but
        // outside the objects.
        QTest::addRow("count one past the data") << single(countedMarker(0x4, 20) + QByteArray(19, 'z'));

        // Shared objects: each is checked once, but the values they expand to are bounded.
        QTest::addRow("billion laughs, 60 levels") << sharedLevels(60);
        // The arrays have the numbers 2 to 41 and each refers twice to the next; the last, with i
        // = 39, names 42, which is the object appended after the loop. That is 2^40 leaves below
        // one dictionary entry, a place where a bound applied to the root's own elements would not
        // see them.
        QTest::addRow("billion laughs under a dictionary") << [] {
            QList<QByteArray> objects{dictionaryObject({1}, {2}), asciiObject("k")};
            for (int i = 0; i < 40; ++i)
                objects << arrayObject({static_cast<quint64>(i + 3), static_cast<quint64>(i + 3)});
            objects << "\x09";
            return binaryList(objects);
        }();
    }
    void binaryInvalid() {
        QFETCH(QByteArray, document);
        const auto value = PropertyListReader::read(document);
        QVERIFY(!value);
        // The binary form has one reason for whatever is wrong with it, so there is no reason
        // column, and a cut-off binary document is malformed and not truncated.
        QCOMPARE(value.error().reason, Error::malformed);
        verifyConsistentDictionaryRead(document, value);
    }

    // Cuts one document of each form at every length. The prefix is a whole document from
    // `validFrom` on, or between 1 and `validBelow` - 1 bytes; everywhere else it must be refused.
    void truncation_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<int>("validFrom");  // the shortest prefix that is still a whole document
        QTest::addColumn<int>("validBelow"); // and the shorter prefixes that are documents of another form

        const QByteArray binary = binaryList({
            dictionaryObject({1, 2, 3, 4}, {5, 6, 7, 8}, 1),
            asciiObject("integer"),
            asciiObject("text"),
            utf16Object(u"d\u00e4ta"_s),
            asciiObject("list"),
            QByteArray("\x12\x01\x02\x03\x04", 5),
            utf16Object(u"\u65e5\u672c"_s),
            QByteArray("\x43xyz", 4),
            arrayObject({9, 10, 11}),
            "\x23" + bigEndian(0x3fb999999999999a, 8),
            "\x33" + bigEndian(0, 8),
            "\x80\x05",
        });
        // "b" to "bplis" are bare old-style words; from "bplist" on the binary reader takes the bytes.
        QTest::addRow("binary") << binary << static_cast<int>(binary.size()) << 6;
        // The newline after the closing tag may go, so the shortest whole document ends right
        // behind the last ">". The old-style row ends behind its last brace for the same reason.
        const QByteArray xml = xmlDocument("<dict><key>a</key><array><integer>1</integer><real>2.5</real>"
                                           "<date>2001-01-01T00:00:00Z</date><data>AAEC</data></array>"
                                           "<key>b&amp;</key><string>x<![CDATA[y]]></string></dict>");
        QTest::addRow("xml") << xml << static_cast<int>(xml.lastIndexOf('>') + 1) << 0;
        const QByteArray oldStyle(
            "{ a = (1, <0102>, \"x\\\"y\\U00e9\", <*I5>, <*D2001-01-01 00:00:00 +0000>); "
            "b = { c = d; }; }\n");
        QTest::addRow("old-style") << oldStyle << static_cast<int>(oldStyle.lastIndexOf('}') + 1) << 0;
    }
    void truncation() {
        QFETCH(QByteArray, document);
        QFETCH(int, validFrom);
        QFETCH(int, validBelow);
        // The uncut document comes first; the loop stops one byte short of it. With a document
        // that did not read at all, the refusal of its prefixes would prove nothing.
        QVERIFY(PropertyListReader::read(document));
        for (int length = 0; length < document.size(); ++length) {
            // A copy of exactly `length` bytes, so that AddressSanitizer sees any read past the end.
            const QByteArray prefix = document.first(length);
            const auto value = PropertyListReader::read(prefix);
            // Length 0 is excluded by hand from the second range, since empty input is never a
            // document. For the binary row, lengths 1 to 5 must read and 6 up to the last but one
            // must not.
            QVERIFY2(value.has_value() == (length >= validFrom || (length > 0 && length < validBelow)),
                     qPrintable(u"prefix of %1 bytes"_s.arg(length)));
            verifyConsistentDictionaryRead(prefix, value);
        }
    }

    // The limit is 512 containers inside one another, counting arrays and dictionaries alike, and
    // each form is tested on both sides of it. The rows with thousands of levels make sure that
    // depth is refused and not followed until the stack runs out.
    void nesting_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("valid");
        QTest::addRow("xml, 512 arrays") << nestedXml(512) << true;
        QTest::addRow("xml, 513 arrays") << nestedXml(513) << false;
        QTest::addRow("xml, 100000 arrays") << nestedXml(100000) << false;
        QTest::addRow("xml, 511 arrays around a dictionary")
            << nestedXml(511, "<dict><key>k</key><integer>1</integer></dict>") << true;
        QTest::addRow("xml, 512 arrays around a dictionary")
            << nestedXml(512, "<dict><key>k</key><integer>1</integer></dict>") << false;
        QTest::addRow("old-style, 512 arrays") << nestedOldStyle(512) << true;
        QTest::addRow("old-style, 513 arrays") << nestedOldStyle(513) << false;
        QTest::addRow("old-style, 100000 arrays") << nestedOldStyle(100000) << false;
        QTest::addRow("old-style, 511 arrays around a dictionary") << nestedOldStyle(511, "{k=v;}") << true;
        QTest::addRow("old-style, 512 arrays around a dictionary") << nestedOldStyle(512, "{k=v;}") << false;
        QTest::addRow("binary, 512 arrays") << nestedBinary(512) << true;
        QTest::addRow("binary, 513 arrays") << nestedBinary(513) << false;
        // Few enough objects for the two-byte references of nestedBinary(), which can name 65536.
        QTest::addRow("binary, 20000 arrays") << nestedBinary(20000) << false;
        // A UID reads as a dictionary, so it counts as one level.
        QTest::addRow("binary, 511 arrays around a UID") << nestedBinary(511, "\x80\x01") << true;
        QTest::addRow("binary, 512 arrays around a UID") << nestedBinary(512, "\x80\x01") << false;
    }
    void nesting() {
        QFETCH(QByteArray, document);
        QFETCH(bool, valid);
        const auto value = PropertyListReader::read(document);
        QCOMPARE(value.has_value(), valid);
        // The binary form is refused as malformed, the text forms as too deep.
        if (!valid)
            QCOMPARE(value.error().reason, document.startsWith("bplist") ? Error::malformed : Error::tooDeep);
        verifyConsistentDictionaryRead(document, value);
    }

    // nesting() checks only whether the deepest legal document reads; this compares the result
    // level by level. The three forms have to give the same value.
    void nestingBuildsTheWholeChain() {
        const auto xml = PropertyListReader::read(nestedXml(512, "<true/>"));
        const auto binary = PropertyListReader::read(nestedBinary(512, "\x09"));
        // The innermost text brings an array of its own, so 511 and 1 make the same 512 levels as
        // in the other two forms.
        const auto oldStyle = PropertyListReader::read(nestedOldStyle(511, "(<*BY>)"));
        QVERIFY(xml);
        QVERIFY(binary);
        QVERIFY(oldStyle);
        const PlistValue expected = nestedValue(512, PlistValue(true));
        QVERIFY(*xml == expected);
        QVERIFY(*binary == expected);
        QVERIFY(*oldStyle == expected);
    }

    void keyFilter_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<PlistValue>("expected");
        // Either `valid` or a Reason as int. In rows with an error, `expected` is a default
        // PlistValue that keyFilter() does not look at.
        QTest::addColumn<int>("error");

        const PlistValue nested(Dictionary{{u"inner"_s, PlistValue(Array{integer(1), PlistValue(true)})}});
        const std::pair<const char*, QByteArray> forms[] = {{"xml", xmlFilterDocument},
                                                            {"binary", binaryFilterDocument()},
                                                            {"old-style", oldStyleFilterDocument}};
        // The rows in this loop run against all three forms, so an entry they ask for has to be
        // the same in each of the filter documents.
        for (const auto& [form, document] : forms) {
            QTest::addRow("%s: no keys", form)
                << document << QStringList() << PlistValue(Dictionary{}) << valid;
            QTest::addRow("%s: one string", form)
                << document << QStringList{u"CFBundleIdentifier"_s}
                << PlistValue(Dictionary{{u"CFBundleIdentifier"_s, text(u"com.example.app")}}) << valid;
            QTest::addRow("%s: a container, whole", form)
                << document << QStringList{u"Nested"_s} << PlistValue(Dictionary{{u"Nested"_s, nested}})
                << valid;
            QTest::addRow("%s: non-ASCII key", form)
                << document << QStringList{u"caf\u00e9"_s}
                << PlistValue(Dictionary{{u"caf\u00e9"_s, integer(7)}}) << valid;
            QTest::addRow("%s: repeated key, the last wins", form)
                << document << QStringList{u"Repeated"_s}
                << PlistValue(Dictionary{{u"Repeated"_s, integer(2)}}) << valid;
            // Near misses: "inner" exists but one level down, "cafe" lacks the accent and "Nested
            // " has a trailing space. An absent key is no error; it is simply left out, so the
            // result is empty.
            QTest::addRow("%s: absent and nested keys are not found", form)
                << document << QStringList{u"Missing"_s, u"inner"_s, u"cafe"_s, u"Nested "_s}
                << PlistValue(Dictionary{}) << valid;
            QTest::addRow("%s: several keys", form)
                << document << QStringList{u"Nested"_s, u"CFBundleIdentifier"_s, u"Missing"_s}
                << PlistValue(
                       Dictionary{{u"Nested"_s, nested}, {u"CFBundleIdentifier"_s, text(u"com.example.app")}})
                << valid;
        }
        QTest::addRow("xml: key written with an entity")
            << xmlFilterDocument << QStringList{u"a&b"_s} << PlistValue(Dictionary{{u"a&b"_s, text(u"amp")}})
            << valid;
        QTest::addRow("xml: key in CDATA")
            << xmlFilterDocument << QStringList{u"cdata"_s}
            << PlistValue(Dictionary{{u"cdata"_s, PlistValue(false)}}) << valid;
        // Wanting just "a" does not excuse the broken integer after it. The answer is the error
        // and not a partial dictionary.
        QTest::addRow("xml: invalid after the wanted key")
            << xmlDocument("<dict><key>a</key><string>x</string><key>b</key><integer>x</integer></dict>")
            << QStringList{u"a"_s} << PlistValue() << static_cast<int>(Error::invalidValue);
        QTest::addRow("xml: invalid inside a skipped value")
            << xmlDocument(
                   "<dict><key>a</key><string>x</string><key>b</key><array><string>\xff</string></array>"
                   "</dict>")
            << QStringList{u"a"_s} << PlistValue() << static_cast<int>(Error::invalidText);
        QTest::addRow("xml: array root") << xmlDocument("<array><true/></array>") << QStringList{u"a"_s}
                                         << PlistValue() << static_cast<int>(Error::notADictionary);
        // The root is an array and also broken. The broken structure is what gets reported;
        // notADictionary is for documents that are otherwise valid, as in the row above.
        QTest::addRow("xml: invalid array root") << xmlDocument("<array><true/>") << QStringList{u"a"_s}
                                                 << PlistValue() << static_cast<int>(Error::malformed);
        QTest::addRow("old-style: key written with an escape")
            << oldStyleFilterDocument << QStringList{u"a\"b"_s}
            << PlistValue(Dictionary{{u"a\"b"_s, text(u"quote")}}) << valid;
        QTest::addRow("old-style: invalid inside a skipped value")
            << QByteArray("{ a = x; b = ( \"\xff\" ); }") << QStringList{u"a"_s} << PlistValue()
            << static_cast<int>(Error::malformed);
        QTest::addRow("old-style: array root") << QByteArray("(a)") << QStringList{u"a"_s} << PlistValue()
                                               << static_cast<int>(Error::notADictionary);
        // Objects 3 and 4 are the values and 5 hangs below the unwanted one, so the bad string can
        // be reached only by following references out of a value that is not asked for.
        QTest::addRow("binary: invalid inside a skipped value")
            << binaryList({dictionaryObject({1, 2}, {3, 4}), asciiObject("a"), asciiObject("b"), "\x09",
                           arrayObject({5}), asciiObject("\xff")})
            << QStringList{u"a"_s} << PlistValue() << static_cast<int>(Error::malformed);
        QTest::addRow("binary: string root") << single(asciiObject("x")) << QStringList{u"a"_s}
                                             << PlistValue() << static_cast<int>(Error::notADictionary);
        QTest::addRow("binary: UID root reads as a dictionary")
            << single("\x80\x07") << QStringList{u"CF$UID"_s}
            << PlistValue(Dictionary{{u"CF$UID"_s, integer(7)}}) << valid;
    }
    void keyFilter() {
        QFETCH(QByteArray, document);
        QFETCH(QStringList, keys);
        QFETCH(PlistValue, expected);
        QFETCH(int, error);
        const auto dictionary = PropertyListReader::readDictionary(document, keys);
        // On an expected error the test ends inside this branch, because *dictionary below may be
        // used only when there is one.
        if (error != valid) {
            QVERIFY(!dictionary);
            QCOMPARE(static_cast<int>(dictionary.error().reason), error);
            return;
        }
        QVERIFY(dictionary);
        QCOMPARE(PlistValue(*dictionary), expected);
    }

    // The catalogue asks for a few keys near the start of a file; a fault anywhere after them must still
    // refuse the file exactly as a whole read does. Each row's intact form reads and holds the wanted keys,
    // so a reader that stopped once it had them would pass the intact one and wrongly accept the damaged one.
    void damageAfterTheWantedKeys_data() {
        QTest::addColumn<QByteArray>("intact");
        QTest::addColumn<QByteArray>("damaged");
        QTest::addColumn<int>("reason");

        // Puts `later` between the wanted keys and one more entry, so the damage is neither in
        // what is asked for nor at the very end.
        const auto xml = [](const QByteArray& later) {
            return xmlDocument(
                "<dict>\n<key>CFBundleIdentifier</key><string>com.example.app</string>\n"
                "<key>NSUserKeyEquivalents</key><dict><key>Copy</key><string>@c</string></dict>\n"
                "<key>Later</key>" +
                later + "\n<key>Last</key><true/>\n</dict>");
        };
        // The text "fine" occurs once, which makes it the mark for cutting the document in the
        // middle of that value: two characters past its start leaves "<string>fi".
        const QByteArray fine = xml("<string>fine</string>");
        const auto xmlRow = [&](const char* name, const QByteArray& damaged, Error::Reason reason) {
            QTest::addRow("xml: %s", name) << fine << damaged << static_cast<int>(reason);
        };
        xmlRow("cut off in a later value", fine.left(fine.indexOf("fine") + 2), Error::truncated);
        // The last "</dict>" is the root's own, so what is left has every entry complete and lacks
        // just the closing tags.
        xmlRow("cut off before the end of the root", fine.left(fine.lastIndexOf("</dict>")),
               Error::truncated);
        xmlRow("unclosed comment", xml("<!-- <string>fine</string>"), Error::truncated);
        xmlRow("unknown entity", xml("<string>a &bogus; b</string>"), Error::invalidText);
        xmlRow("reference to a surrogate", xml("<string>&#xD800;</string>"), Error::invalidText);
        xmlRow("reference beyond Unicode", xml("<string>&#x110000;</string>"), Error::invalidText);
        xmlRow("invalid UTF-8", xml("<string>\xc3\x28</string>"), Error::invalidText);
        xmlRow("overlong UTF-8", xml("<string>\xc0\xaf</string>"), Error::invalidText);
        xmlRow("invalid UTF-8 in a later key", xml("<string>fine</string><key>\xff</key><true/>"),
               Error::invalidText);
        xmlRow("invalid UTF-8 in CDATA", xml("<string><![CDATA[\xed\xa0\x80]]></string>"),
               Error::invalidText);
        xmlRow("integer with a letter", xml("<integer>12x</integer>"), Error::invalidValue);
        xmlRow("integer beyond 64 bits", xml("<integer>18446744073709551616</integer>"), Error::invalidValue);
        xmlRow("real with two points", xml("<real>1.5.2</real>"), Error::invalidValue);
        xmlRow("real with an empty exponent", xml("<real>1e</real>"), Error::invalidValue);
        xmlRow("date that does not exist", xml("<date>2021-02-29T00:00:00Z</date>"), Error::invalidValue);
        xmlRow("base64 with a foreign character", xml("<data>AAA*</data>"), Error::invalidValue);
        xmlRow("base64 of one sextet too many", xml("<data>AAAAA</data>"), Error::invalidValue);
        xmlRow("wrong end tag", xml("<array><string>x</string></dict>"), Error::malformed);
        xmlRow("unknown element", xml("<strong>x</strong>"), Error::malformed);
        // The next thing after the lone key is the key "Last", so a key stands where a value is
        // due.
        xmlRow("key without a value", xml("<string>fine</string><key>Lone</key>"), Error::malformed);
        // 600 is past the limit of 512 by itself. The skipped value counts towards the depth just
        // as a wanted one does.
        xmlRow("nested too deep",
               xml(QByteArray("<array>").repeated(600) + QByteArray("</array>").repeated(600)),
               Error::tooDeep);
        xmlRow("something after the root", fine + "<true/>", Error::malformed);

        const auto oldStyle = [](const QByteArray& later) {
            return "{\n    CFBundleIdentifier = com.example.app;\n    NSUserKeyEquivalents = { Copy = "
                   "\"@c\"; };\n"
                   "    Later = " +
                   later + ";\n    Last = <*BY>;\n}\n";
        };
        const QByteArray fineOldStyle = oldStyle("\"fine\"");
        const auto oldStyleRow = [&](const char* name, const QByteArray& damaged, Error::Reason reason) {
            QTest::addRow("old-style: %s", name) << fineOldStyle << damaged << static_cast<int>(reason);
        };
        // A quoted string that runs off the end is told as malformed by this reader, not as cut off.
        oldStyleRow("cut off in a later string", fineOldStyle.left(fineOldStyle.indexOf("fine") + 2),
                    Error::malformed);
        oldStyleRow("cut off before the end of the root", fineOldStyle.left(fineOldStyle.lastIndexOf('}')),
                    Error::truncated);
        oldStyleRow("escape without digits", oldStyle(R"("\Uxyz")"), Error::malformed);
        oldStyleRow("escape to a lone surrogate", oldStyle(R"("\UD800")"), Error::malformed);
        oldStyleRow("invalid UTF-8 in quotes", oldStyle("\"\xc3\x28\""), Error::malformed);
        oldStyleRow("typed integer with a letter", oldStyle("<*I1x>"), Error::malformed);
        oldStyleRow("typed date that does not exist", oldStyle("<*D2001-13-01 00:00:00 +0000>"),
                    Error::malformed);
        oldStyleRow("data with an odd digit", oldStyle("<0g>"), Error::malformed);
        // With nothing inserted the entry reads "Later = ;".
        oldStyleRow("value missing", oldStyle(""), Error::malformed);
        oldStyleRow("nested too deep", oldStyle(nestedOldStyle(600)), Error::tooDeep);

        // The later value is the last object, so its offset is the last entry of the offset table.
        const auto binary = [](const QByteArray& later, const QList<QByteArray>& more = {}) {
            return binaryList(QList<QByteArray>{
                                  dictionaryObject({1, 2, 3}, {4, 5, 9}), // 0
                                  asciiObject("CFBundleIdentifier"),      // 1
                                  asciiObject("NSUserKeyEquivalents"),    // 2
                                  asciiObject("Later"),                   // 3
                                  asciiObject("com.example.app"),         // 4
                                  dictionaryObject({6}, {7}),             // 5
                                  asciiObject("Copy"),                    // 6
                                  asciiObject("@c"),                      // 7
                                  "\x09",                                 // 8
                                  later,                                  // 9
                              } +
                              more);
        };
        const QByteArray fineBinary = binary(asciiObject("fine"));
        const auto binaryRow = [&](const char* name, const QByteArray& damaged) {
            QTest::addRow("binary: %s", name) << fineBinary << damaged << static_cast<int>(Error::malformed);
        };
        QByteArray lateOffset = fineBinary;
        // Into the offset table itself, where no object may start.
        lateOffset[lateOffset.size() - 33] = static_cast<char>(lateOffset.size() - 32 - 10);
        binaryRow("the last offset points into the table", lateOffset);
        QByteArray headerOffset = fineBinary;
        headerOffset[headerOffset.size() - 33] = '\x03';
        binaryRow("the last offset points into the header", headerOffset);
        binaryRow("ASCII string with a high byte", binary(asciiObject("caf\xe9")));
        binaryRow("UTF-16 lone surrogate", binary(utf16Object(QString(QChar(0xD800)))));
        binaryRow("reference out of range", binary(arrayObject({42})));
        binaryRow("array holding itself", binary(arrayObject({9})));
        binaryRow("cycle back to the root", binary(arrayObject({0})));
        // Object 5 is the dictionary that the root uses as a value, which is fine there; as a key
        // it is not.
        binaryRow("key that is a dictionary", binary(dictionaryObject({5}, {4})));
        binaryRow("sixteen-byte integer beyond 64 bits", binary("\x14" + bigEndian(1, 8) + bigEndian(0, 8)));
        binaryRow("two-byte real", binary(raw("\x21\0\0")));
        binaryRow("data counted past the objects", binary(countedMarker(0x4, 200) + "abc"));
        binaryRow("null", binary(raw("\x00")));
    }
    void damageAfterTheWantedKeys() {
        QFETCH(QByteArray, intact);
        QFETCH(QByteArray, damaged);
        QFETCH(int, reason);
        const QStringList keys{u"CFBundleIdentifier"_s, u"NSUserKeyEquivalents"_s};
        const auto whole = PropertyListReader::readDictionary(intact, keys);
        // The intact form must read and hold both keys, which shows that the refusal further down
        // comes from the damage and that the wanted entries lie in front of it.
        QVERIFY(whole);
        QCOMPARE(PlistValue(*whole),
                 PlistValue(Dictionary{
                     {u"CFBundleIdentifier"_s, text(u"com.example.app")},
                     {u"NSUserKeyEquivalents"_s, PlistValue(Dictionary{{u"Copy"_s, text(u"@c")}})}}));

        const auto value = PropertyListReader::read(damaged);
        QVERIFY2(!value, qPrintable(value ? describe(*value) : QString()));
        QCOMPARE(static_cast<int>(value.error().reason), reason);
        QVERIFY(value.error().isNotAPropertyList());
        // Two keys, one key and none: the error must not depend on how much was asked for, and it
        // has to equal the one from the full read.
        for (const QStringList& asked : {keys, QStringList{u"CFBundleIdentifier"_s}, QStringList()}) {
            const auto dictionary = PropertyListReader::readDictionary(damaged, asked);
            QVERIFY2(!dictionary, qPrintable(asked.join(u", "_s)));
            QCOMPARE(dictionary.error(), value.error());
        }
        // As the catalogue reads it: from a file.
        QTemporaryDir directory;
        const QString path = directory.filePath(u"Info.plist"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(damaged), damaged.size());
        // Closing writes out what QFile still buffers. Without it the reader, which opens the path
        // on its own, could find a shorter file and report another error.
        file.close();
        const auto fromFile = PropertyListReader::readDictionaryFile(path, keys);
        QVERIFY(!fromFile);
        QCOMPARE(fromFile.error(), value.error());
    }

    // Runs both file functions on the same path. The two error columns differ for a file that is
    // valid but holds no dictionary: readFile() accepts the array and readDictionaryFile() does
    // not.
    void files_data() {
        QTest::addColumn<QString>("kind"); // missing, directory, unreadable or file
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<int>("readError");
        QTest::addColumn<int>("dictionaryError");
        const auto unreadable = static_cast<int>(Error::fileUnreadable);
        QTest::addRow("missing") << u"missing"_s << QByteArray() << unreadable << unreadable;
        QTest::addRow("directory") << u"directory"_s << QByteArray() << unreadable << unreadable;
        QTest::addRow("no read permission")
            << u"unreadable"_s << xmlDocument("<dict/>") << unreadable << unreadable;
        // An empty file can be read, so it is not fileUnreadable; it gets the same reason as empty
        // input in xmlInvalid_data().
        QTest::addRow("empty file") << u"file"_s << QByteArray() << static_cast<int>(Error::truncated)
                                    << static_cast<int>(Error::truncated);
        QTest::addRow("xml dictionary")
            << u"file"_s << xmlDocument("<dict><key>a</key><true/></dict>") << valid << valid;
        QTest::addRow("binary dictionary")
            << u"file"_s << binaryList({dictionaryObject({1}, {2}), asciiObject("a"), "\x09"}) << valid
            << valid;
        QTest::addRow("array") << u"file"_s << xmlDocument("<array/>") << valid
                               << static_cast<int>(Error::notADictionary);
    }
    void files() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, contents);
        QFETCH(int, readError);
        QFETCH(int, dictionaryError);
        // Root may open files regardless of their mode, so the row could not produce the error it
        // expects.
        if (kind == u"unreadable"_s && geteuid() == 0)
            QSKIP("root reads files whatever their permissions");
        QTemporaryDir directory;
        const QString path = directory.filePath(u"com.example.app.plist"_s);
        if (kind == u"directory"_s) {
            QVERIFY(QDir().mkdir(path));
        } else if (kind != u"missing"_s) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(contents), contents.size());
            file.close();
            // Permissions are taken away after the contents are written and the file is closed. An
            // empty set means that not even the owner may read it.
            if (kind == u"unreadable"_s)
                QVERIFY(file.setPermissions({}));
        }
        const auto value = PropertyListReader::readFile(path);
        QCOMPARE(value ? valid : static_cast<int>(value.error().reason), readError);
        // Beyond success, the file has to give the same value as its contents do in memory. The
        // row's contents are known to read at this point, so the result is dereferenced directly.
        if (value)
            QCOMPARE(*value, *PropertyListReader::read(contents));
        const auto dictionary = PropertyListReader::readDictionaryFile(path, {u"a"_s});
        QCOMPARE(dictionary ? valid : static_cast<int>(dictionary.error().reason), dictionaryError);
        if (dictionary)
            QCOMPARE(*dictionary, *PropertyListReader::readDictionary(contents, {u"a"_s}));
    }

    void corpus_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("expectation");
        const QDir root(corpusRoot());
        QVERIFY2(root.exists(), qPrintable(u"no corpus at "_s + root.path()));
        // Paths relative to the corpus serve twice: corpusExpectation() goes by their folder, and
        // they become the row names, which then do not depend on where the sources lie.
        QStringList paths;
        QDirIterator files(root.path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            paths << root.relativeFilePath(files.next());
        paths.removeAll(u"README.md"_s);
        // The directory iterator promises no order. Sorting keeps the rows in the same sequence on
        // each run.
        paths.sort();
        // A corpus that is there but mostly empty would otherwise pass with few rows or none.
        QVERIFY(paths.size() > 90);
        for (const QString& relative : std::as_const(paths)) {
            const auto expectation = corpusExpectation(relative, QFileInfo(root.filePath(relative)).size());
            QTest::addRow("%s", qPrintable(relative))
                << root.filePath(relative) << static_cast<int>(expectation);
        }
    }
    // Files from disk for which no expected value is written down. What is checked instead: a
    // refusal has a reason other than an unreadable file, the outcome fits what the name promises,
    // both ways of reading agree, and libplist gives the same value if it reads the file too.
    void corpus() {
        QFETCH(QString, path);
        QFETCH(int, expectation);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The bytes are read separately because readFile() takes the path, while the dictionary
        // check and libplist need the contents.
        const QByteArray bytes = file.readAll();
        const auto value = PropertyListReader::readFile(path);
        QVERIFY(value || value.error().isNotAPropertyList());
        switch (static_cast<Expectation>(expectation)) {
        case Expectation::parses:
            QVERIFY(value);
            break;
        case Expectation::rejected:
            QVERIFY(!value);
            break;
        case Expectation::unknown:
            break;
        }
        verifyConsistentDictionaryRead(bytes, value);
        if (value && value->isDictionary() && !value->dictionary().empty()) {
            // The first key alone must come out as in the full read.
            const auto& [key, entry] = *value->dictionary().begin();
            const auto one = PropertyListReader::readDictionary(bytes, {key});
            QVERIFY(one);
            QCOMPARE(PlistValue(*one), PlistValue(Dictionary{{key, entry}}));
        }
        // Two values must agree here for each file, since oracleDiffers() is not asked. If only
        // one of the readers accepts the file, that is logged as information and the test still
        // passes: which files are right to refuse is for `expectation` to say.
        const auto oracle = readWithOracle(bytes);
        if (value && oracle)
            QCOMPARE(oracleView(*value), *oracle);
        else if (value.has_value() != oracle.has_value())
            qInfo("%s by us, %s by libplist", value ? "read" : "rejected", oracle ? "read" : "rejected");
    }
};

// Supplies main() with a QCoreApplication, so the tests run without a display. The moc output is
// included after it because the class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_GUILESS_MAIN(tst_PropertyListReader)
#include "tst_PropertyListReader.moc"
