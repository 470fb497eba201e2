/*
 * Provides stateless inline helpers that take a property list from hand-made bytes to a comparable
 * value. Object builders produce the pieces, binaryList() joins them into a document, and
 * readWithOracle() has libplist parse it and converts the node tree to a PlistValue. A value from
 * the code under test goes through oracleView() first, since both sides must be reduced to what
 * libplist can express before they are compared. describe() and sameTypes() work on plain values
 * and serve comparisons without libplist too.
 */
#pragma once

// Shared by the property-list tests: readable failure messages, a small assembler for binary lists,
// and libplist as an independent reader to compare with.

#include "plist/PlistValue.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <plist/plist.h>

namespace quillory {

// Recurses into containers and yields text such as {"a": 1, "b": [true, data <00ff>]}. Quotes
// inside strings are not escaped, so the result is for reading, not for parsing.
inline QString describe(const PlistValue& value) {
    switch (value.type()) {
    case PlistValue::Type::Dictionary: {
        QStringList entries;
        for (const auto& [key, entry] : value.dictionary())
            entries << u'"' + key + QStringLiteral("\": ") + describe(entry);
        return u'{' + entries.join(QStringLiteral(", ")) + u'}';
    }
    case PlistValue::Type::Array: {
        QStringList elements;
        for (const PlistValue& element : value.array())
            elements << describe(element);
        return u'[' + elements.join(QStringLiteral(", ")) + u']';
    }
    case PlistValue::Type::String:
        return u'"' + value.string() + u'"';
    case PlistValue::Type::Integer:
        // The suffix separates equal bit patterns: 64 set bits print as 18446744073709551615u when
        // unsigned and as -1 when signed.
        return value.integer().isUnsigned ? QString::number(value.integer().bits) + u'u'
                                          : QString::number(static_cast<qint64>(value.integer().bits));
    case PlistValue::Type::Real:
        // 17 significant digits tell any two different doubles apart, and the prefix keeps real 1
        // distinct from integer 1.
        return QStringLiteral("real ") + QString::number(value.real(), 'g', 17);
    case PlistValue::Type::Boolean:
        return value.boolean() ? QStringLiteral("true") : QStringLiteral("false");
    case PlistValue::Type::Date:
        return QStringLiteral("date ") + QString::number(value.date().secondsSinceReferenceDate, 'g', 17);
    case PlistValue::Type::Data:
        return QStringLiteral("data <") + QString::fromLatin1(value.data().toHex()) + u'>';
    }
    return {};
}

// Found by QCOMPARE through argument-dependent lookup.
inline char* toString(const PlistValue& value) {
    // QCOMPARE releases the text with delete[], which is what qstrdup() allocates for. The copy is
    // also needed because the UTF-8 buffer is a temporary.
    return qstrdup(describe(value).toUtf8().constData());
}

// Equality takes 1 and 1.0 for one number; a reader or a writer must also keep which of the two it was.
inline bool sameTypes(const PlistValue& left, const PlistValue& right) {
    if (left.type() != right.type())
        return false;
    // Entries are paired in iteration order, and differing sizes or keys count as a difference.
    // Leaf values are not compared: 1 and 2 pass, as do a signed and an unsigned integer, so this
    // complements operator== and does not replace it.
    if (left.isDictionary())
        return std::ranges::equal(left.dictionary(), right.dictionary(),
                                  [](const auto& one, const auto& other) {
                                      return one.first == other.first && sameTypes(one.second, other.second);
                                  });
    if (left.isArray())
        return std::ranges::equal(left.array(), right.array(), sameTypes);
    return true;
}

namespace test {

// bigEndian(0x1234, 2) gives 12 34. Width may be at most 8, as a larger shift is undefined, and a
// value too big for its width loses its high bytes silently: 0x1FF in one byte becomes FF.
inline QByteArray bigEndian(quint64 value, int width) {
    QByteArray bytes;
    for (int i = width - 1; i >= 0; --i)
        bytes.append(static_cast<char>(value >> (8 * i)));
    return bytes;
}

// A marker with its count: in the low nibble, or after 0xF as an integer object.
inline QByteArray countedMarker(unsigned type, quint64 count) {
    // 15 itself needs the long form, because a low nibble of 0xF announces that a count object
    // follows. Type 0x5 with count 3 is the single byte 53.
    if (count < 15)
        return QByteArray(1, static_cast<char>(type << 4 | count));
    // The integer object stores its width as a power of two. A count of 300 gives exponent 1,
    // hence two bytes, and a type 0x5 marker reads 5F 11 01 2C.
    const int exponent = count <= 0xFF ? 0 : count <= 0xFFFF ? 1 : count <= 0xFFFFFFFF ? 2 : 3;
    return QByteArray(1, static_cast<char>(type << 4 | 0xF)) +
           QByteArray(1, static_cast<char>(0x10 | exponent)) + bigEndian(count, 1 << exponent);
}

// The bytes go in unchecked, so text outside ASCII ends up under the ASCII marker as it is.
inline QByteArray asciiObject(const QByteArray& text) {
    return countedMarker(0x5, static_cast<quint64>(text.size())) + text;
}

inline QByteArray utf16Object(const QString& text) {
    // The count is in UTF-16 code units, not characters: one character beyond U+FFFF counts as 2
    // and takes four bytes.
    QByteArray bytes = countedMarker(0x6, static_cast<quint64>(text.size()));
    for (const QChar c : text)
        bytes += bigEndian(c.unicode(), 2);
    return bytes;
}

// References are positions in the object list given to binaryList(), and referenceSize must be the
// one passed there. arrayObject({1, 2}) gives A2 01 02.
inline QByteArray arrayObject(const QList<quint64>& references, int referenceSize = 1) {
    QByteArray bytes = countedMarker(0xA, static_cast<quint64>(references.size()));
    for (const quint64 reference : references)
        bytes += bigEndian(reference, referenceSize);
    return bytes;
}

// All keys come first, then all values, so key 1 with value 2 gives D1 01 02. The count is taken
// from the keys alone, and lists of unequal length are not caught.
inline QByteArray dictionaryObject(const QList<quint64>& keys, const QList<quint64>& values,
                                   int referenceSize = 1) {
    QByteArray bytes = countedMarker(0xD, static_cast<quint64>(keys.size()));
    for (const quint64 key : keys)
        bytes += bigEndian(key, referenceSize);
    for (const quint64 value : values)
        bytes += bigEndian(value, referenceSize);
    return bytes;
}

// Objects in index order; offsets (as narrow as they fit) and the trailer are computed.
inline QByteArray binaryList(const QList<QByteArray>& objects, quint64 top = 0, int referenceSize = 1) {
    // An array {1} followed by the string "a" lands at offsets 8 and 10. The offset table starts
    // at 12 and takes two bytes, and with the trailer the document is 46 bytes long.
    QByteArray bytes("bplist00");
    QList<quint64> offsets;
    for (const QByteArray& object : objects) {
        offsets << static_cast<quint64>(bytes.size());
        bytes += object;
    }
    const auto tableOffset = static_cast<quint64>(bytes.size());
    // The table follows the objects, so no object's offset exceeds tableOffset and a width that
    // holds it holds them all. A table at 308 needs two bytes per entry.
    const int offsetSize = tableOffset <= 0xFF ? 1 : tableOffset <= 0xFFFF ? 2 : 4;
    for (const quint64 offset : offsets)
        bytes += bigEndian(offset, offsetSize);
    // The trailer is 32 bytes: six zeros, the two widths, then three 8-byte numbers. Readers find
    // it by counting back from the end, so nothing may follow it.
    bytes += QByteArray(6, '\0');
    bytes += static_cast<char>(offsetSize);
    bytes += static_cast<char>(referenceSize);
    bytes += bigEndian(static_cast<quint64>(objects.size()), 8);
    bytes += bigEndian(top, 8);
    bytes += bigEndian(tableOffset, 8);
    return bytes;
}

// libplist 2.2 reports integers as bare 64-bit patterns and dates as whole int32 seconds plus
// microseconds (out-of-range seconds come back as INT32_MIN); both sides are compared in that form.
inline PlistValue::Date oracleDate(std::int32_t seconds, std::int32_t microseconds) {
    // NaN marks an out-of-range date on both sides, since oracleView() passes the same minimum for
    // such dates.
    if (seconds == std::numeric_limits<std::int32_t>::min())
        return {std::numeric_limits<double>::quiet_NaN()};
    return {seconds + microseconds / 1e6};
}

inline PlistValue oracleView(const PlistValue& value) {
    switch (value.type()) {
    case PlistValue::Type::Dictionary: {
        PlistValue::Dictionary entries;
        for (const auto& [key, entry] : value.dictionary())
            entries.emplace(key, oracleView(entry));
        return PlistValue(std::move(entries));
    }
    case PlistValue::Type::Array: {
        PlistValue::Array elements;
        for (const PlistValue& element : value.array())
            elements.push_back(oracleView(element));
        return PlistValue(std::move(elements));
    }
    case PlistValue::Type::Integer:
        // Drops the signedness, which the oracle's side does not have: unsigned
        // 18446744073709551615 and signed -1 both become -1.
        return PlistValue::fromInteger(static_cast<std::int64_t>(value.integer().bits));
    case PlistValue::Type::Date: {
        const double seconds = value.date().secondsSinceReferenceDate;
        const double whole = std::trunc(seconds);
        // Written as a negation so that NaN, which fails both comparisons, also lands here. The
        // minimum itself is excluded because it is the out-of-range mark, and casting a larger
        // double to int32 would be undefined.
        if (!(whole > std::numeric_limits<std::int32_t>::min() &&
              whole <= std::numeric_limits<std::int32_t>::max()))
            return PlistValue(oracleDate(std::numeric_limits<std::int32_t>::min(), 0));
        // Truncation goes towards zero and the fraction loses its sign: -1.5 becomes -1 second and
        // 500000 microseconds, which oracleDate() adds up to -0.5. The result is for comparison,
        // not a date to use.
        return PlistValue(oracleDate(static_cast<std::int32_t>(whole),
                                     static_cast<std::int32_t>(std::fabs(seconds - whole) * 1e6)));
    }
    default:
        return value;
    }
}

// Unlike QString::fromUtf8(), keeps a leading U+FEFF.
inline QString utf8(const char* text) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(text));
}

// Copies the tree recursively and only borrows the node, so the value stays valid after the tree
// is freed.
inline PlistValue fromOracle(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t flag = 0;
        plist_get_bool_val(node, &flag);
        return PlistValue(flag != 0);
    }
    case PLIST_UINT: {
        std::uint64_t bits = 0;
        plist_get_uint_val(node, &bits);
        return PlistValue::fromInteger(static_cast<std::int64_t>(bits));
    }
    case PLIST_REAL: {
        double real = 0;
        plist_get_real_val(node, &real);
        return PlistValue::fromReal(real);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        PlistValue value(utf8(text));
        // libplist hands out an allocated copy of the string, which may be released once decoded.
        std::free(text);
        return value;
    }
    case PLIST_DATA: {
        std::uint64_t length = 0;
        // Unlike the string getter, this returns a pointer into the node, so it is not freed here
        // and QByteArray makes its own copy.
        const char* bytes = plist_get_data_ptr(node, &length);
        return PlistValue(QByteArray(bytes, static_cast<qsizetype>(length)));
    }
    case PLIST_DATE: {
        std::int32_t seconds = 0;
        std::int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        return PlistValue(oracleDate(seconds, microseconds));
    }
    case PLIST_UID: {
        std::uint64_t uid = 0;
        plist_get_uid_val(node, &uid);
        // PlistValue has no case for a UID here, so it takes the dictionary form that XML property
        // lists use and cannot be mistaken for a plain integer.
        return PlistValue(PlistValue::Dictionary{
            {QStringLiteral("CF$UID"), PlistValue::fromInteger(static_cast<std::int64_t>(uid))}});
    }
    case PLIST_ARRAY: {
        PlistValue::Array elements;
        for (std::uint32_t i = 0; i < plist_array_get_size(node); ++i)
            elements.push_back(fromOracle(plist_array_get_item(node, i)));
        return PlistValue(std::move(elements));
    }
    case PLIST_DICT: {
        PlistValue::Dictionary entries;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        for (;;) {
            char* key = nullptr;
            plist_t entry = nullptr;
            plist_dict_next_item(node, iterator, &key, &entry);
            // A null key marks the end of the iteration. Otherwise the key is an allocated copy to
            // free, while the entry still belongs to the dictionary.
            if (!key)
                break;
            entries.insert_or_assign(utf8(key), fromOracle(entry));
            std::free(key);
        }
        std::free(iterator);
        return PlistValue(std::move(entries));
    }
    case PLIST_NONE:
        break;
    }
    // A visible placeholder makes an unexpected node show up in the failure message.
    return PlistValue(QStringLiteral("<unknown libplist node>"));
}

// The document as libplist reads it, in the form of oracleView(); nullopt when it rejects it.
inline std::optional<PlistValue> readWithOracle(const QByteArray& bytes) {
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), static_cast<std::uint32_t>(bytes.size()), &root);
    // root starts as null and stays so when parsing fails, which is how a rejected document is
    // told from an empty one.
    if (!root)
        return std::nullopt;
    // Converted before plist_free(), because fromOracle() reads from the live tree.
    PlistValue value = fromOracle(root);
    plist_free(root);
    return value;
}

} // namespace test

} // namespace quillory
