#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace quillory {

// One node of a property list. Values are plain: copied, compared deeply, never shared.
class PlistValue final {
public:
    enum class Type { Dictionary, Array, String, Integer, Real, Boolean, Date, Data };

    using Dictionary = std::map<QString, PlistValue>;
    using Array = std::vector<PlistValue>;

    // Integers keep their sign: binary lists store unsigned values above INT64_MAX.
    struct Integer {
        std::uint64_t bits = 0;
        bool isUnsigned = false; // true only when the value does not fit in a signed 64-bit integer
        friend bool operator==(const Integer&, const Integer&) = default;
    };

    // Seconds since 2001-01-01 00:00:00 UTC, as both file forms store it.
    struct Date {
        double secondsSinceReferenceDate = 0;
        QDateTime toDateTime() const;
        static Date fromDateTime(const QDateTime& dateTime);
        friend bool operator==(const Date&, const Date&) = default;
    };

    PlistValue(); // an empty dictionary
    PlistValue(Dictionary dictionary);
    PlistValue(Array array);
    PlistValue(QString string);
    PlistValue(bool boolean);
    PlistValue(Date date);
    PlistValue(QByteArray data);
    static PlistValue fromInteger(std::int64_t value);
    static PlistValue fromUnsignedInteger(std::uint64_t value);
    static PlistValue fromReal(double value);

    Type type() const;
    bool isDictionary() const { return type() == Type::Dictionary; }
    bool isArray() const { return type() == Type::Array; }
    bool isString() const { return type() == Type::String; }

    // Accessors require the matching type.
    const Dictionary& dictionary() const;
    const Array& array() const;
    const QString& string() const;
    Integer integer() const;
    double real() const;
    bool boolean() const;
    Date date() const;
    const QByteArray& data() const;

    // The string under a key; a number, date or container there counts as absent.
    static std::optional<QString> stringEntry(const Dictionary& dictionary, const QString& key);

    // The entry of a dictionary, or nullptr when this is not a dictionary or the key is absent.
    const PlistValue* value(const QString& key) const;

    // Whether the value can be turned into JSON: strings, finite numbers, booleans, and arrays and
    // dictionaries of those. A date, data, a UID (the one-entry dictionary {"CF$UID": integer}) or an
    // infinite or NaN real anywhere inside cannot.
    bool isJsonConvertible() const;

    // Deep equality; dictionaries compare as sets of pairs. Numbers compare by value, whether integer or real
    // (1 equals 1.0), exactly, without rounding either side; 0.0 equals -0.0, and a NaN equals only a NaN, so
    // that every value, a dictionary holding a NaN included, equals itself.
    friend bool operator==(const PlistValue& left, const PlistValue& right);

private:
    struct Real {
        double value = 0;
    };
    std::variant<Dictionary, Array, QString, Integer, Real, bool, Date, QByteArray> m_value;
};

} // namespace quillory
