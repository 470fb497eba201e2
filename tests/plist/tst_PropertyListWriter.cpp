/*
 * Writes dictionaries with PropertyListWriter, as XML and as binary, and checks the bytes by
 * reading them again. PropertyListReader is the first check, and since it could share a mistake
 * with the writer, libplist and Python's plistlib read the output as independent judges. Functions
 * ending in _data fill a table whose rows Qt Test feeds one by one to the slot of the same name,
 * and small helpers build the values. A dictionary asked for as XML may come out as binary when
 * XML cannot hold its text, so the tests look at the leading bytes before judging the form. The
 * Python test needs python3 on the path and QUILLORY_SOURCE_DIR in the environment.
 */
#include "plist/PropertyListReader.h"
#include "plist/PropertyListTesting.h"
#include "plist/PropertyListWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <limits>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

// Test columns travel through QVariant, so both types must be known to the meta-type system before
// addColumn and QFETCH use them. The macro has to stand outside any namespace, hence the full
// names.
Q_DECLARE_METATYPE(quillory::PlistValue)
Q_DECLARE_METATYPE(quillory::PropertyListFormat)

namespace {

using Dictionary = PlistValue::Dictionary;
using Array = PlistValue::Array;

// Signed range only: values from 2^63 up are built with fromUnsignedInteger instead, as the "2^63"
// row does.
PlistValue integer(std::int64_t value) {
    return PlistValue::fromInteger(value);
}

PlistValue real(double value) {
    return PlistValue::fromReal(value);
}

// Seconds count from 2001-01-01T00:00:00Z and are negative before it; fractions, infinities and
// NaN are passed on as they are.
PlistValue date(double seconds) {
    return PlistValue(PlistValue::Date{seconds});
}

// A UID has no type of its own here: it is a dictionary whose single key is CF$UID. The argument
// can be any value, so that rows can also build lookalikes that are not valid UIDs.
PlistValue uid(PlistValue value) {
    return PlistValue(Dictionary{{u"CF$UID"_s, std::move(value)}});
}

// Qt's XML reader holds to XML 1.0 as every standard reader does: it refuses characters XML has no form for.
bool isWellFormedXml(const QByteArray& bytes) {
    QXmlStreamReader reader(bytes);
    // atEnd() also turns true after an error, so the loop stops at the first fault and only
    // hasError() tells a complete document from a broken one. Empty input counts as an error too.
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

// Python's dates hold the years 1 to 9999, to the microsecond.
bool datesFitPython(const PlistValue& value) {
    // Descends through containers until a date fails; an empty container passes, as does a scalar
    // other than a date.
    switch (value.type()) {
    case PlistValue::Type::Dictionary:
        return std::all_of(value.dictionary().cbegin(), value.dictionary().cend(),
                           [](const auto& entry) { return datesFitPython(entry.second); });
    case PlistValue::Type::Array:
        return std::all_of(value.array().cbegin(), value.array().cend(), datesFitPython);
    case PlistValue::Type::Date: {
        const double seconds = value.date().secondsSinceReferenceDate;
        // Fractions are refused because the XML form keeps whole seconds and the later comparison
        // would fail. NaN fails the floor test, since it never equals itself; infinity passes that
        // one and is stopped by the bounds. The lower bound is 0001-01-01: year 0 is a leap year,
        // so it lies 366 * 86400 = 31622400 seconds after earliestXmlDate.
        return std::floor(seconds) == seconds && seconds >= -63113904000 && seconds <= 252423993599;
    }
    default:
        return true;
    }
}

constexpr double infinity = std::numeric_limits<double>::infinity();
// The NaN rows need PlistValue's equality to take NaN as equal to NaN, which a plain comparison of
// doubles does not.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double latestXmlDate = 252423993599;   // 9999-12-31T23:59:59Z
constexpr double earliestXmlDate = -63145526400; // 0000-01-01T00:00:00Z

} // namespace

class tst_PropertyListWriter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Gives each listed value one row per format, so "integer 0" becomes "xml: integer 0" and
    // "binary: integer 0". Values that XML cannot carry keep their XML row, which then expects the
    // binary form.
    void roundTrip_data() {
        QTest::addColumn<PropertyListFormat>("format");
        QTest::addColumn<PlistValue>("value");
        QTest::addColumn<bool>("oracleAgrees"); // libplist returns strings cut at a NUL
        QTest::addColumn<bool>("xmlCarries");   // XML has no form for NUL, most C0 controls, U+FFFE, U+FFFF

        // More than 65535 elements, so neither the count nor the object references fit in two
        // bytes. The values are all different, up to 69999 * 37 = 2589963, so sharing equal
        // objects cannot shrink the table.
        Array many;
        for (int i = 0; i < 70000; ++i)
            many.push_back(integer(i * 37));
        // More than 255 objects, so one-byte references no longer reach them all. i % 7 leaves
        // just seven different strings among the 300 values, which mixes repeated objects with
        // unique keys.
        Dictionary manyKeys;
        for (int i = 0; i < 300; ++i)
            manyKeys.emplace(u"key %1"_s.arg(i), PlistValue(u"value %1"_s.arg(i % 7)));
        PlistValue deep(Array{});
        for (int i = 0; i < 510; ++i) // with the root dictionary and the outer array: 512 levels
            deep = PlistValue(Array{deep});
        QByteArray allBytes;
        for (int i = 0; i < 256; ++i)
            allBytes.append(static_cast<char>(i));

        // Many rows sit on both sides of a width change in the binary form: 255 and 256, 2^32 - 1
        // and 2^32, INT64_MAX and 2^63. Fourteen and fifteen bytes do the same for lengths: up to
        // 14 fits in the marker byte, while 15 needs a separate integer after it. The flag at the
        // end of a row is oracleAgrees.
        const std::initializer_list<std::tuple<const char*, PlistValue, bool>> values{
            {"empty string", PlistValue(QString()), true},
            {"markup characters", PlistValue(u"<a href=\"x\">&amp;</a> ]]> 'q'"_s), true},
            {"control characters", PlistValue(u"\x01\x02\x1f\r\r\n\t\x7f"_s), true},
            {"tab, line feed, carriage return", PlistValue(u"\r\r\n\t a\r"_s), true},
            {"NUL", PlistValue(u"a"_s + QChar(0) + u"b"_s), false},
            {"spaces kept", PlistValue(u"  two  \n  lines  "_s), true},
            {"non-ASCII", PlistValue(u"\u00e9\u65e5\u672c\U0001D562\uFFFD\uFFFC\U0010FFFF"_s), true},
            {"U+FFFE and U+FFFF", PlistValue(u"a\uFFFEb\uFFFF"_s), true},
            {"C1 controls and DEL", PlistValue(u"\u0085\u009b\x7f"_s), true},
            {"key with a control character", PlistValue(Dictionary{{u"a\x01"_s, integer(1)}}), true},
            {"long string", PlistValue(QString(10000, u'\u00e9')), true},
            {"leading U+FEFF", PlistValue(Dictionary{{u"\uFEFF"_s, PlistValue(u"\uFEFFx"_s)}}), true},
            {"integer 0", integer(0), true},
            {"integer -1", integer(-1), true},
            {"integer 255", integer(255), true},
            {"integer 256", integer(256), true},
            {"integer 65536", integer(65536), true},
            {"integer 2^32 - 1", integer(0xFFFFFFFF), true},
            {"integer 2^32", integer(0x100000000), true},
            {"INT64_MAX", integer(std::numeric_limits<std::int64_t>::max()), true},
            {"INT64_MIN", integer(std::numeric_limits<std::int64_t>::min()), true},
            {"2^63", PlistValue::fromUnsignedInteger(std::uint64_t{1} << 63), true},
            {"UINT64_MAX", PlistValue::fromUnsignedInteger(std::numeric_limits<std::uint64_t>::max()), true},
            {"real 0.1", real(0.1), true},
            {"real 1/3", real(1.0 / 3), true},
            {"real -0", real(-0.0), true},
            {"real large integral", real(123456789012345680.0), true},
            {"DBL_MAX", real(std::numeric_limits<double>::max()), true},
            {"DBL_MIN", real(std::numeric_limits<double>::min()), true},
            {"smallest subnormal", real(-std::numeric_limits<double>::denorm_min()), true},
            {"infinity", real(infinity), true},
            {"-infinity", real(-infinity), true},
            {"NaN", real(notANumber), true},
            {"true", PlistValue(true), true},
            {"false", PlistValue(false), true},
            {"reference date", date(0), true},
            {"1869", date(-4165314208), true},
            {"earliest XML date", date(earliestXmlDate), true},
            {"latest XML date", date(latestXmlDate), true},
            {"empty data", PlistValue(QByteArray()), true},
            {"every byte", PlistValue(allBytes), true},
            {"fourteen bytes", PlistValue(QByteArray(14, 'x')), true},
            {"fifteen bytes", PlistValue(QByteArray(15, 'x')), true},
            {"long data", PlistValue(allBytes.repeated(40)), true},
            {"empty array", PlistValue(Array{}), true},
            {"empty dictionary", PlistValue(Dictionary{}), true},
            {"nested",
             PlistValue(Array{PlistValue(Dictionary{{u"a"_s, PlistValue(Array{integer(1)})}}),
                              PlistValue(Array{PlistValue(Array{})})}),
             true},
            {"70000 elements", PlistValue(many), true},
            {"300 keys", PlistValue(manyKeys), true},
            {"keys needing escapes",
             PlistValue(
                 Dictionary{{u"a&b<c>"_s, integer(1)}, {QString(), integer(2)}, {u"\u00e9\r"_s, integer(3)}}),
             true},
            {"repeated strings", PlistValue(Array(20, PlistValue(u"same"_s))), true},
            {"512 levels", deep, true},
            {"UID", uid(integer(5)), true},
            {"widest UID", uid(integer(0xFFFFFFFF)), true},
            {"CF$UID beyond 32 bits", uid(PlistValue::fromUnsignedInteger(~std::uint64_t{0})), true},
            {"CF$UID holding a negative integer", uid(integer(-1)), true},
            {"CF$UID holding a string", uid(PlistValue(u"5"_s)), true},
            {"CF$UID beside another key",
             PlistValue(Dictionary{{u"CF$UID"_s, integer(1)}, {u"x"_s, integer(1)}}), true},
        };
        // Matched by row name, so the spelling must follow the table above. A name that no longer
        // matches would count as carried by XML, and its XML row would fail on the binary header.
        const QList<QByteArray> notInXml{"control characters", "NUL", "U+FFFE and U+FFFF",
                                         "key with a control character"};
        for (const auto& [name, value, oracleAgrees] : values) {
            const bool xmlCarries = !notInXml.contains(name);
            QTest::addRow("xml: %s", name) << PropertyListFormat::xml << value << oracleAgrees << xmlCarries;
            QTest::addRow("binary: %s", name)
                << PropertyListFormat::binary << value << oracleAgrees << xmlCarries;
        }
        // Fractions of a second and non-finite dates survive only the binary form.
        for (const double seconds : {0.5, -1e-6, 7.3e8 + 0.123, notANumber, infinity, 1e300})
            QTest::addRow("binary: date %g", seconds)
                << PropertyListFormat::binary << date(seconds) << true << true;
    }
    void roundTrip() {
        QFETCH(PropertyListFormat, format);
        QFETCH(PlistValue, value);
        QFETCH(bool, oracleAgrees);
        QFETCH(bool, xmlCarries);
        // The writer takes a dictionary as its root, so the value under test is wrapped in one.
        // This adds a level of nesting, which the "512 levels" row counts on.
        const Dictionary dictionary{{u"value"_s, value}, {u"after"_s, PlistValue(true)}};
        const QByteArray bytes = PropertyListWriter::write(dictionary, format);
        // Binary output is right in two cases: it was asked for, or XML could not carry the text.
        // The "NUL" row asked as XML must therefore begin with bplist00, while "integer 0" asked
        // as XML must not.
        QCOMPARE(bytes.startsWith("bplist00"), format == PropertyListFormat::binary || !xmlCarries);
        if (!bytes.startsWith("bplist00"))
            QVERIFY2(isWellFormedXml(bytes), bytes.left(200).constData());
        const auto read = PropertyListReader::read(bytes);
        QVERIFY(read);
        QCOMPARE(*read, PlistValue(dictionary));
        QVERIFY(sameTypes(*read, PlistValue(dictionary)));
        if (oracleAgrees) {
            const auto oracle = readWithOracle(bytes);
            QVERIFY(oracle);
            // The expected value goes through oracleView(), not the oracle's answer, so both sides
            // are in the form in which libplist reports values.
            QCOMPARE(*oracle, oracleView(PlistValue(dictionary)));
            QVERIFY(sameTypes(*oracle, oracleView(PlistValue(dictionary))));
        }
    }

    // What is written, asked as XML, reads back in Python's plistlib (expat underneath), and what plistlib
    // read, written again in its own binary form, reads back here equal: the dictionaries of the corpus and
    // strings that XML cannot carry.
    void pythonReadsWhatIsWritten() {
        // The first four hold characters that XML has no form for, in values and once in a key, so
        // they reach Python as binary. The last one stays XML and tests what a parser might alter:
        // carriage returns, markup, and unusual but permitted characters.
        QList<Dictionary> dictionaries{
            {{u"NUL"_s, PlistValue(u"a"_s + QChar(0) + u"b"_s)}},
            {{u"controls"_s, PlistValue(u"\x01\x08\x0b\x0c\x1b[2J\x1f"_s)}},
            {{u"noncharacters"_s, PlistValue(u"\uFFFE\uFFFF"_s)}},
            {{u"\x01key"_s, PlistValue(u"plain"_s)}},
            {{u"kept"_s, PlistValue(u"\r\n\t\r <&> \u0085\u202e\uFEFF\U0001F36B"_s)}},
        };
        // With the variable unset the path would start at the file system root; the count check
        // after the loop catches a corpus that was not found.
        const QString corpus = qEnvironmentVariable("QUILLORY_SOURCE_DIR") + u"/tests/data/plist-corpus"_s;
        QDirIterator files(corpus, QDir::Files, QDirIterator::Subdirectories);
        qsizetype fromCorpus = 0;
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const auto value = PropertyListReader::read(file.readAll());
            // Corpus files that cannot be read as a property list, have another root than a
            // dictionary, or hold dates outside Python's range are passed over, not failed.
            if (value && value->isDictionary() && datesFitPython(*value)) {
                dictionaries.append(value->dictionary());
                ++fromCorpus;
            }
        }
        // Without a minimum the test could pass on the handmade dictionaries alone.
        QVERIFY2(fromCorpus >= 30, qPrintable(QString::number(fromCorpus)));

        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        for (qsizetype i = 0; i < dictionaries.size(); ++i) {
            const QByteArray bytes = PropertyListWriter::write(dictionaries[i], PropertyListFormat::xml);
            if (!bytes.startsWith("bplist00"))
                QVERIFY2(isWellFormedXml(bytes), bytes.left(300).constData());
            // The list index is the file name and the only link between a dictionary and its
            // result: entry 3 goes out as 3.plist and returns as 3.back. The extension stays
            // .plist for binary output as well, because plistlib finds the format from the
            // content. Leaving the loop body closes the file, so its bytes are on disk before
            // Python starts.
            QFile file(folder.filePath(u"%1.plist"_s.arg(i)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), bytes.size());
        }
        QProcess python;
        // The script catches errors per file and goes on, so one run reports every bad file on
        // standard output. Only a failure outside the try, such as a failed import, gives a
        // non-zero exit code. After -c the folder path arrives as sys.argv[1].
        python.start(u"python3"_s, {u"-c"_s, uR"(
import pathlib, plistlib, sys
for path in sorted(pathlib.Path(sys.argv[1]).glob('*.plist')):
    try:
        value = plistlib.loads(path.read_bytes())
        path.with_suffix('.back').write_bytes(plistlib.dumps(value, fmt=plistlib.FMT_BINARY))
    except Exception as error:
        print(f'{path.name}: {type(error).__name__}: {error}')
)"_s,
                                    folder.path()});
        // Also false when python3 could not be started, so a missing interpreter fails here with
        // its error text.
        QVERIFY2(python.waitForFinished(60000), qPrintable(python.errorString()));
        const QString failures = QString::fromUtf8(python.readAllStandardOutput());
        QVERIFY2(python.exitCode() == 0, qPrintable(QString::fromUtf8(python.readAllStandardError())));
        QVERIFY2(failures.isEmpty(), qPrintable(failures));
        for (qsizetype i = 0; i < dictionaries.size(); ++i) {
            QFile file(folder.filePath(u"%1.back"_s.arg(i)));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const auto back = PropertyListReader::read(file.readAll());
            QVERIFY2(back, qPrintable(file.fileName()));
            // Compared with the dictionary from before the first write, so a change made on either
            // trip shows.
            QCOMPARE(*back, PlistValue(dictionaries[i]));
        }
    }

    // Rounding goes toward the earlier second, not toward zero: -0.5 becomes -1. Dates beyond the
    // four-digit years are held to the nearest end of the range, and NaN, which has no place on
    // the time line, becomes 0.
    void xmlDatesAreWholeSeconds_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("written");
        QTest::addRow("fraction rounds down") << 10.75 << 10.0;
        QTest::addRow("negative fraction rounds down") << -0.5 << -1.0;
        QTest::addRow("after year 9999") << 1e300 << latestXmlDate;
        QTest::addRow("infinity") << infinity << latestXmlDate;
        QTest::addRow("before year 0") << -1e300 << earliestXmlDate;
        QTest::addRow("NaN is the reference date") << notANumber << 0.0;
    }
    void xmlDatesAreWholeSeconds() {
        QFETCH(double, seconds);
        QFETCH(double, written);
        const QByteArray bytes =
            PropertyListWriter::write({{u"d"_s, date(seconds)}}, PropertyListFormat::xml);
        const auto read = PropertyListReader::read(bytes);
        QVERIFY(read);
        QCOMPARE(*read, PlistValue(Dictionary{{u"d"_s, date(written)}}));
    }

    void loneSurrogatesBecomeReplacementCharacters_data() {
        QTest::addColumn<PropertyListFormat>("format");
        QTest::addRow("xml") << PropertyListFormat::xml;
        QTest::addRow("binary") << PropertyListFormat::binary;
    }
    void loneSurrogatesBecomeReplacementCharacters() {
        QFETCH(PropertyListFormat, format);
        const QString broken = u"a"_s + QChar(0xD800) + u"b"_s + QChar(0xDC00) + QChar(0xDBFF);
        const QString repaired = u"a\uFFFDb\uFFFD\uFFFD"_s;
        const auto read =
            PropertyListReader::read(PropertyListWriter::write({{broken, PlistValue(broken)}}, format));
        QVERIFY(read);
        QCOMPARE(*read, PlistValue(Dictionary{{repaired, PlistValue(repaired)}}));
    }

    // PropertyListReader gives a UID back as a dictionary, so the round trip cannot tell whether a
    // real UID was written; libplist's node types can. A UID takes 0 to 2^32 - 1, hence 0xFFFFFFFF
    // becomes one while -3 and 2^32 stay dictionaries.
    void uidShapedDictionaryIsWrittenAsUid() {
        const QByteArray bytes = PropertyListWriter::write({{u"archived"_s, uid(integer(0xFFFFFFFF))},
                                                            {u"negative"_s, uid(integer(-3))},
                                                            {u"wide"_s, uid(integer(0x100000000))}},
                                                           PropertyListFormat::binary);
        // Stays null if libplist cannot parse the bytes, which the check after the call relies on.
        plist_t root = nullptr;
        plist_from_memory(bytes.constData(), static_cast<std::uint32_t>(bytes.size()), &root);
        QVERIFY(root);
        // The items belong to root, so their types are copied out before plist_free(). The
        // comparisons come last because a failing QCOMPARE returns at once and would skip the
        // release.
        const plist_type archived = plist_get_node_type(plist_dict_get_item(root, "archived"));
        const plist_type negative = plist_get_node_type(plist_dict_get_item(root, "negative"));
        const plist_type wide = plist_get_node_type(plist_dict_get_item(root, "wide"));
        plist_free(root);
        QCOMPARE(archived, PLIST_UID);
        QCOMPARE(negative, PLIST_DICT);
        QCOMPARE(wide, PLIST_DICT);
    }

    // Pins the exact bytes. Keys come out sorted, "a" before "b" although given the other way
    // round; the root's children start at one tab, an empty array closes itself, and data stands
    // on its own line at the depth of its tag. The two bytes of "hi" fill three base64 characters
    // and one pad: aGk=.
    void xmlLayout() {
        const Dictionary dictionary{
            {u"b"_s, PlistValue(Array{integer(1), PlistValue(Array{}), PlistValue(QByteArray("hi"))})},
            {u"a"_s, PlistValue(Dictionary{{u"x"_s, PlistValue(u"<&>"_s)}})},
        };
        QCOMPARE(PropertyListWriter::write(dictionary, PropertyListFormat::xml),
                 QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<plist version=\"1.0\">\n"
                            "<dict>\n"
                            "\t<key>a</key>\n"
                            "\t<dict>\n"
                            "\t\t<key>x</key>\n"
                            "\t\t<string>&lt;&amp;&gt;</string>\n"
                            "\t</dict>\n"
                            "\t<key>b</key>\n"
                            "\t<array>\n"
                            "\t\t<integer>1</integer>\n"
                            "\t\t<array/>\n"
                            "\t\t<data>\n"
                            "\t\taGk=\n"
                            "\t\t</data>\n"
                            "\t</array>\n"
                            "</dict>\n"
                            "</plist>\n"));
    }
};

// Runs on QCoreApplication, so no display is needed. The .moc include below is required because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_PropertyListWriter)
#include "tst_PropertyListWriter.moc"
