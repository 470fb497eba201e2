/*
 * Holds one node of a property list in a variant and gives checked ways to build, read and compare
 * it. Constructors and the from... functions fill the variant, type() reads back which alternative
 * is in use, and the accessors return it. Containers own their children by value, so
 * isJsonConvertible() and operator== walk a whole tree by recursion. Numbers need the most care:
 * integers and reals are separate alternatives that may still compare equal, and the helpers at
 * the top decide when.
 */
#include "plist/PlistValue.h"

#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <limits>

namespace quillory {

namespace {

// From 1970 to 2001 there are 31 years with 8 leap days: 31 * 365 + 8 = 11323 days of 86400000 ms
// each.
constexpr qint64 referenceDateMSecsSinceEpoch = 978307200000; // 2001-01-01T00:00:00Z

// Both reals and dates are 8-byte floats in the files: 0.0 and -0.0 mean the same, and a NaN read
// back must equal the NaN that was written.
bool sameFloat(double left, double right) {
    return left == right || (std::isnan(left) && std::isnan(right));
}

// Exactly: a real that is not a whole number, or lies outside the 64-bit range of the integer's sign, is no
// integer's equal; a cast of the integer to double would round above 2^53 and make unequal numbers equal.
bool sameNumber(PlistValue::Integer integer, double real) {
    // The test for a finite value comes first because an infinity passes the trunc() comparison.
    if (!std::isfinite(real) || std::trunc(real) != real)
        return false;
    // 2^63 is exact as a double, while INT64_MAX is not and would round up to it.
    constexpr double twoTo63 = 9223372036854775808.0;
    // The range tests come before the casts, since converting a double outside the target range is
    // undefined. The lower bound is inclusive because -2^63 is itself a valid signed value.
    if (!integer.isUnsigned && static_cast<std::int64_t>(integer.bits) < 0)
        return real >= -twoTo63 && real < 0 &&
               static_cast<std::int64_t>(real) == static_cast<std::int64_t>(integer.bits);
    // The real is converted, not the integer: 2^53 + 1 against the real 2^53 compares
    // 9007199254740993 with 9007199254740992 and is unequal.
    return real >= 0 && real < 2 * twoTo63 && static_cast<std::uint64_t>(real) == integer.bits;
}

// Exactly one entry is required: a dictionary with this key and a second one is an ordinary
// dictionary.
bool isUid(const PlistValue::Dictionary& dictionary) {
    return dictionary.size() == 1 && dictionary.begin()->first == QStringView(u"CF$UID") &&
           dictionary.begin()->second.type() == PlistValue::Type::Integer;
}

template <typename T> const T& alternative(const auto& variant) {
    if (const T* value = std::get_if<T>(&variant))
        return *value;
    // Where assertions are compiled out, a mismatch yields a default value. It is static so that
    // the returned reference stays valid.
    Q_ASSERT_X(false, "PlistValue", "accessor of another type");
    static const T fallback{};
    return fallback;
}

} // namespace

QDateTime PlistValue::Date::toDateTime() const {
    // Rounded to whole milliseconds: 0.0006 s becomes 0.6 and then 1 ms. The limit of 9.0e18 below
    // stays under 2^63 (about 9.22e18) with room for the epoch offset, so neither the cast nor the
    // addition overflows.
    const double msecs = std::round(secondsSinceReferenceDate * 1000);
    // QDateTime covers about 292 million years around 1970; anything beyond is no valid date.
    if (!std::isfinite(msecs) || std::fabs(msecs) > 9.0e18)
        return {};
    return QDateTime::fromMSecsSinceEpoch(referenceDateMSecsSinceEpoch + static_cast<qint64>(msecs),
                                          QTimeZone::utc());
}

// Moments before 2001 come out negative: 1970-01-01T00:00:00Z gives -978307200.0.
PlistValue::Date PlistValue::Date::fromDateTime(const QDateTime& dateTime) {
    return Date{static_cast<double>(dateTime.toMSecsSinceEpoch() - referenceDateMSecsSinceEpoch) / 1000.0};
}

PlistValue::PlistValue() : m_value(Dictionary{}) {}
PlistValue::PlistValue(Dictionary dictionary) : m_value(std::move(dictionary)) {}
PlistValue::PlistValue(Array array) : m_value(std::move(array)) {}
PlistValue::PlistValue(QString string) : m_value(std::move(string)) {}
PlistValue::PlistValue(bool boolean) : m_value(boolean) {}
PlistValue::PlistValue(Date date) : m_value(date) {}
PlistValue::PlistValue(QByteArray data) : m_value(std::move(data)) {}

// A number passed to a constructor would convert to bool and become a Boolean, so numbers come in
// through named functions.
PlistValue PlistValue::fromInteger(std::int64_t value) {
    PlistValue result;
    result.m_value = Integer{static_cast<std::uint64_t>(value), false};
    return result;
}

PlistValue PlistValue::fromUnsignedInteger(std::uint64_t value) {
    PlistValue result;
    // The flag is set only above INT64_MAX, so 5 gets the same bits and flag from either function
    // and the defaulted Integer comparison holds.
    result.m_value =
        Integer{value, value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())};
    return result;
}

PlistValue PlistValue::fromReal(double value) {
    PlistValue result;
    result.m_value = Real{value};
    return result;
}

// A new kind has to go at the same position in both lists, or values would report the wrong type.
PlistValue::Type PlistValue::type() const {
    // The enumerators follow the order of the variant's alternatives.
    return static_cast<Type>(m_value.index());
}

const PlistValue::Dictionary& PlistValue::dictionary() const {
    return alternative<Dictionary>(m_value);
}
const PlistValue::Array& PlistValue::array() const {
    return alternative<Array>(m_value);
}
const QString& PlistValue::string() const {
    return alternative<QString>(m_value);
}
PlistValue::Integer PlistValue::integer() const {
    return alternative<Integer>(m_value);
}
double PlistValue::real() const {
    return alternative<Real>(m_value).value;
}
bool PlistValue::boolean() const {
    return alternative<bool>(m_value);
}
PlistValue::Date PlistValue::date() const {
    return alternative<Date>(m_value);
}
const QByteArray& PlistValue::data() const {
    return alternative<QByteArray>(m_value);
}

// The pointer leads into this value's own map, so it must not be used after the entry or this
// value is gone.
const PlistValue* PlistValue::value(const QString& key) const {
    const auto* entries = std::get_if<Dictionary>(&m_value);
    if (!entries)
        return nullptr;
    const auto entry = entries->find(key);
    return entry == entries->end() ? nullptr : &entry->second;
}

bool PlistValue::isJsonConvertible() const {
    switch (type()) {
    case Type::Dictionary:
        // An empty dictionary or array passes, since all_of() holds for an empty range.
        return !isUid(dictionary()) && std::ranges::all_of(dictionary(), [](const auto& entry) {
            return entry.second.isJsonConvertible();
        });
    case Type::Array:
        return std::ranges::all_of(array(), &PlistValue::isJsonConvertible);
    case Type::Real:
        return std::isfinite(real());
    case Type::String:
    case Type::Integer:
    case Type::Boolean:
        return true;
    case Type::Date:
    case Type::Data:
        return false;
    }
    return false;
}

bool operator==(const PlistValue& left, const PlistValue& right) {
    // Mixed numbers are handled before the index comparison, which would call 1 and 1.0 different.
    if (left.type() == PlistValue::Type::Integer && right.type() == PlistValue::Type::Real)
        return sameNumber(left.integer(), right.real());
    if (left.type() == PlistValue::Type::Real && right.type() == PlistValue::Type::Integer)
        return sameNumber(right.integer(), left.real());
    if (left.m_value.index() != right.m_value.index())
        return false;
    switch (left.type()) {
    case PlistValue::Type::Dictionary:
        // std::map keeps its keys sorted, so equal sets of pairs line up entry by entry.
        return left.dictionary() == right.dictionary();
    case PlistValue::Type::Array:
        return left.array() == right.array();
    case PlistValue::Type::String:
        return left.string() == right.string();
    case PlistValue::Type::Integer:
        return left.integer() == right.integer();
    case PlistValue::Type::Real:
        return sameFloat(left.real(), right.real());
    case PlistValue::Type::Boolean:
        return left.boolean() == right.boolean();
    case PlistValue::Type::Date:
        // Date's own == is bypassed here because under it a NaN date would differ from itself.
        return sameFloat(left.date().secondsSinceReferenceDate, right.date().secondsSinceReferenceDate);
    case PlistValue::Type::Data:
        return left.data() == right.data();
    }
    return false;
}

std::optional<QString> PlistValue::stringEntry(const Dictionary& dictionary, const QString& key) {
    const auto entry = dictionary.find(key);
    if (entry == dictionary.end() || !entry->second.isString())
        return std::nullopt;
    return entry->second.string();
}

} // namespace quillory
