/*
 * Checks PlistValue's equality, integer storage, dictionary lookup and date conversion as Qt
 * tests. QTest runs a slot once per row of the table filled by the slot of the same name ending in
 * _data, and QFETCH picks the row's columns by name. The small helpers build values of one type,
 * so a row states both a number and the type it is stored as. The central rule is that equality
 * looks at type and exact value, except that an integer and a real holding the same number are
 * equal.
 */
#include "plist/PlistValue.h"

#include <QTest>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace quillory;

Q_DECLARE_METATYPE(quillory::PlistValue)

namespace {

using Dictionary = PlistValue::Dictionary;
using Array = PlistValue::Array;

PlistValue integer(std::int64_t value) {
    return PlistValue::fromInteger(value);
}

PlistValue real(double value) {
    return PlistValue::fromReal(value);
}

PlistValue date(double seconds) {
    return PlistValue(PlistValue::Date{seconds});
}

// The text ends at its first NUL, so rows that need a NUL inside the data construct the QByteArray
// with an explicit length instead.
PlistValue bytes(const char* text) {
    return PlistValue(QByteArray(text));
}

PlistValue string(const char16_t* text) {
    return PlistValue(QStringView(text).toString());
}

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace

class tst_PlistValue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void equality_data() {
        QTest::addColumn<PlistValue>("left");
        QTest::addColumn<PlistValue>("right");
        QTest::addColumn<bool>("equal");

        // Holds an array and a dictionary, so a comparison has to descend through both kinds of
        // container to reach the flag or the key that later rows change.
        const PlistValue nested(
            Dictionary{{u"list"_s, PlistValue(Array{integer(1), string(u"two")})},
                       {u"inner"_s, PlistValue(Dictionary{{u"flag"_s, PlistValue(true)}})}});
        // Same entries, inserted the other way round.
        Dictionary reordered;
        reordered.emplace(u"inner"_s, PlistValue(Dictionary{{u"flag"_s, PlistValue(true)}}));
        reordered.emplace(u"list"_s, PlistValue(Array{integer(1), string(u"two")}));

        QTest::addRow("default is an empty dictionary") << PlistValue() << PlistValue(Dictionary{}) << true;
        QTest::addRow("dictionaries, any order") << nested << PlistValue(reordered) << true;
        QTest::addRow("nested value differs")
            << nested
            << PlistValue(Dictionary{{u"list"_s, PlistValue(Array{integer(1), string(u"two")})},
                                     {u"inner"_s, PlistValue(Dictionary{{u"flag"_s, PlistValue(false)}})}})
            << false;
        QTest::addRow("nested key differs")
            << nested
            << PlistValue(Dictionary{{u"list"_s, PlistValue(Array{integer(1), string(u"two")})},
                                     {u"inner"_s, PlistValue(Dictionary{{u"Flag"_s, PlistValue(true)}})}})
            << false;
        QTest::addRow("dictionary with an extra entry")
            << PlistValue(Dictionary{{u"a"_s, integer(1)}})
            << PlistValue(Dictionary{{u"a"_s, integer(1)}, {u"b"_s, integer(1)}}) << false;
        QTest::addRow("arrays keep their order") << PlistValue(Array{integer(1), integer(2)})
                                                 << PlistValue(Array{integer(2), integer(1)}) << false;
        QTest::addRow("array prefix")
            << PlistValue(Array{integer(1)}) << PlistValue(Array{integer(1), integer(1)}) << false;
        QTest::addRow("empty array vs empty dictionary")
            << PlistValue(Array{}) << PlistValue(Dictionary{}) << false;

        QTest::addRow("string vs data of the same bytes") << string(u"abc") << bytes("abc") << false;
        QTest::addRow("integer vs boolean") << integer(1) << PlistValue(true) << false;
        QTest::addRow("real vs date") << real(5) << date(5) << false;
        // The first string is one code unit, U+00E9, the second is 'e' followed by a combining
        // accent. They look alike, but equality compares code units without Unicode normalization.
        QTest::addRow("strings compare exactly") << string(u"é") << string(u"e\u0301") << false;
        QTest::addRow("string case") << string(u"Key") << string(u"key") << false;

        // Both sides hold sixty-four one bits. The bits alone would make them equal, so the
        // signedness has to take part in the comparison.
        QTest::addRow("-1 vs UINT64_MAX, same bits")
            << integer(-1) << PlistValue::fromUnsignedInteger(std::numeric_limits<std::uint64_t>::max())
            << false;
        QTest::addRow("INT64_MIN vs 2^63, same bits")
            << integer(std::numeric_limits<std::int64_t>::min())
            << PlistValue::fromUnsignedInteger(std::uint64_t{1} << 63) << false;
        // A value up to INT64_MAX is stored as signed whichever factory made it, which
        // integerSignedness checks, so the factory leaves no trace in a comparison.
        QTest::addRow("small unsigned equals signed")
            << PlistValue::fromUnsignedInteger(42) << integer(42) << true;
        QTest::addRow("INT64_MAX either way")
            << PlistValue::fromUnsignedInteger(std::numeric_limits<std::int64_t>::max())
            << integer(std::numeric_limits<std::int64_t>::max()) << true;

        // Numbers compare by value across integer and real, exactly.
        const auto unsignedInteger = [](std::uint64_t value) {
            return PlistValue::fromUnsignedInteger(value);
        };
        // A power of two, so the double is exact. INT64_MAX, 2^63 - 1, needs 63 significant bits
        // where a double has 53, and converting it to double rounds it up to this same number.
        constexpr double twoTo63 = 9223372036854775808.0;
        QTest::addRow("1 == 1.0") << integer(1) << real(1.0) << true;
        QTest::addRow("-1 == -1.0") << integer(-1) << real(-1.0) << true;
        QTest::addRow("0 == -0.0") << integer(0) << real(-0.0) << true;
        QTest::addRow("1 != 1.5") << integer(1) << real(1.5) << false;
        QTest::addRow("-1 != 1.0") << integer(-1) << real(1.0) << false;
        // 2^53 + 1 lies midway between the doubles 2^53 and 2^53 + 2 and rounds to the even one,
        // 2^53. Comparing after a plain conversion to double would therefore call these equal.
        QTest::addRow("2^53 + 1 != 2^53 as real, though it rounds to it")
            << integer((std::int64_t{1} << 53) + 1) << real(9007199254740992.0) << false;
        QTest::addRow("2^53 == 2^53 as real")
            << integer(std::int64_t{1} << 53) << real(9007199254740992.0) << true;
        QTest::addRow("INT64_MIN == -2^63")
            << integer(std::numeric_limits<std::int64_t>::min()) << real(-twoTo63) << true;
        QTest::addRow("INT64_MAX != 2^63, to which it rounds")
            << integer(std::numeric_limits<std::int64_t>::max()) << real(twoTo63) << false;
        QTest::addRow("unsigned 2^63 == 2^63")
            << unsignedInteger(std::uint64_t{1} << 63) << real(twoTo63) << true;
        QTest::addRow("unsigned 2^63 != -2^63, same bits as INT64_MIN")
            << unsignedInteger(std::uint64_t{1} << 63) << real(-twoTo63) << false;
        QTest::addRow("unsigned above 2^63 == its real")
            << unsignedInteger(std::uint64_t{3} << 62) << real(3 * 4611686018427387904.0) << true;
        // 2^64 is out of range for std::uint64_t, and converting such a double to it is undefined
        // in C++, so the range has to be checked before a real is turned into an integer.
        QTest::addRow("UINT64_MAX != 2^64, to which it rounds")
            << unsignedInteger(std::numeric_limits<std::uint64_t>::max()) << real(2 * twoTo63) << false;
        QTest::addRow("-1 != UINT64_MAX as real") << integer(-1) << real(2 * twoTo63) << false;
        QTest::addRow("integer vs NaN") << integer(0) << real(notANumber) << false;
        QTest::addRow("integer vs infinity")
            << integer(std::numeric_limits<std::int64_t>::max()) << real(infinity) << false;
        QTest::addRow("dictionaries whose numbers differ in type only")
            << PlistValue(Dictionary{{u"size"_s, integer(12)}, {u"list"_s, PlistValue(Array{real(2.0)})}})
            << PlistValue(Dictionary{{u"size"_s, real(12.0)}, {u"list"_s, PlistValue(Array{integer(2)})}})
            << true;
        QTest::addRow("dictionaries holding a NaN")
            << PlistValue(Dictionary{{u"x"_s, real(notANumber)}})
            << PlistValue(Dictionary{{u"x"_s, real(notANumber)}}) << true;
        QTest::addRow("0.0 == -0.0") << real(0.0) << real(-0.0) << true;
        // The minus flips the sign bit, so the two NaNs differ in their bits, and the C++ == on
        // doubles is false for NaN. Equality needs a rule of its own to make NaN equal to NaN, and
        // the row above with NaN inside dictionaries rests on it too.
        QTest::addRow("NaN == NaN") << real(notANumber) << real(-notANumber) << true;
        QTest::addRow("NaN != 0") << real(notANumber) << real(0) << false;
        QTest::addRow("infinities") << real(infinity) << real(-infinity) << false;
        QTest::addRow("one ulp apart") << real(0.1) << real(std::nextafter(0.1, 1.0)) << false;
        QTest::addRow("NaN dates") << date(notANumber) << date(notANumber) << true;
        QTest::addRow("dates differ by a millisecond") << date(1.0) << date(1.001) << false;
        QTest::addRow("dates -0 and 0") << date(-0.0) << date(0.0) << true;

        QTest::addRow("data differs") << bytes("abc") << bytes("abd") << false;
        QTest::addRow("data with a NUL")
            << PlistValue(QByteArray("a\0b", 3)) << PlistValue(QByteArray("a\0c", 3)) << false;
        QTest::addRow("empty data vs empty string") << bytes("") << string(u"") << false;
        QTest::addRow("true vs false") << PlistValue(true) << PlistValue(false) << false;
    }
    // The table gives one direction; the reverse comparison and left == left check that equality
    // is symmetric and reflexive, the latter also for the rows with NaN on the left.
    void equality() {
        QFETCH(PlistValue, left);
        QFETCH(PlistValue, right);
        QFETCH(bool, equal);
        QCOMPARE(left == right, equal);
        QCOMPARE(right == left, equal);
        QVERIFY(left == left);
    }

    // The bits column is the two's complement pattern, so -1 expects all ones. isUnsigned is true
    // just for values above INT64_MAX: 2^63 - 1 made from an unsigned number still counts as
    // signed, 2^63 does not.
    void integerSignedness_data() {
        QTest::addColumn<PlistValue>("value");
        QTest::addColumn<quint64>("bits");
        QTest::addColumn<bool>("isUnsigned");
        QTest::addRow("-1") << integer(-1) << ~quint64{0} << false;
        QTest::addRow("INT64_MAX as unsigned")
            << PlistValue::fromUnsignedInteger(0x7FFFFFFFFFFFFFFF) << quint64{0x7FFFFFFFFFFFFFFF} << false;
        QTest::addRow("2^63") << PlistValue::fromUnsignedInteger(quint64{1} << 63) << (quint64{1} << 63)
                              << true;
        QTest::addRow("UINT64_MAX") << PlistValue::fromUnsignedInteger(~quint64{0}) << ~quint64{0} << true;
    }
    void integerSignedness() {
        QFETCH(PlistValue, value);
        QFETCH(quint64, bits);
        QFETCH(bool, isUnsigned);
        QCOMPARE(value.type(), PlistValue::Type::Integer);
        QCOMPARE(value.integer().bits, bits);
        QCOMPARE(value.integer().isUnsigned, isUnsigned);
    }

    // value() returns a pointer, which is null both for an absent key and for a value that is no
    // dictionary. The first check keeps the dereference after it from running on null.
    void dictionaryLookup() {
        const PlistValue value(Dictionary{{u"a"_s, integer(1)}});
        QVERIFY(value.value(u"a"_s));
        QCOMPARE(*value.value(u"a"_s), integer(1));
        QCOMPARE(value.value(u"b"_s), nullptr);
        QCOMPARE(PlistValue(Array{integer(1)}).value(u"a"_s), nullptr);
    }

    void dateConversion_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QDateTime>("dateTime");
        QTest::addRow("reference date") << 0.0 << QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
        // Between 1970 and 2001 lie 31 years with 8 leap days among them: 11323 days * 86400 =
        // 978307200 seconds.
        QTest::addRow("epoch") << -978307200.0 << QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
        QTest::addRow("milliseconds")
            << 311260455.25 << QDateTime(QDate(2010, 11, 12), QTime(13, 14, 15, 250), Qt::UTC);
        QTest::addRow("before 1901") << -4165314208.0
                                     << QDateTime(QDate(1869, 1, 3), QTime(8, 16, 32), Qt::UTC);
    }
    // Converts both ways. QCOMPARE treats doubles as equal within a relative 1e-12, about 0.0003
    // seconds for the milliseconds row, so losing the quarter second would still show.
    void dateConversion() {
        QFETCH(double, seconds);
        QFETCH(QDateTime, dateTime);
        QCOMPARE(PlistValue::Date{seconds}.toDateTime(), dateTime);
        QCOMPARE(PlistValue::Date::fromDateTime(dateTime).secondsSinceReferenceDate, seconds);
    }

    // NaN is no point in time, and 1e300 seconds exceeds what a 64-bit count of milliseconds can
    // hold. Both must give an invalid QDateTime, not an arbitrary date.
    void unrepresentableDateIsInvalid() {
        QVERIFY(!PlistValue::Date{notANumber}.toDateTime().isValid());
        QVERIFY(!PlistValue::Date{1e300}.toDateTime().isValid());
    }
};

QTEST_GUILESS_MAIN(tst_PlistValue)
#include "tst_PlistValue.moc"
