/*
 * Flattens a dictionary tree into a numbered list of objects, then writes that list as a binary
 * property list. The add functions number a container before its children and record the
 * children's indices; appendObject() then serialises the list in that order while encode() notes
 * where each object begins. The width of a reference depends on the final object count, so the
 * numbering must be complete before the first object is written. The list points into the caller's
 * values instead of copying them, so they must stay unchanged until encode() returns.
 */
#include "plist/BinaryPropertyListEncoder.h"

#include <bit>
#include <cstdint>
#include <vector>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// Gives the narrowest of 1, 2, 4 or 8 bytes that holds the value. The result is a power of two,
// which the integer markers need because they store its logarithm.
std::uint64_t widthFor(std::uint64_t largest) {
    if (largest <= 0xFF)
        return 1;
    if (largest <= 0xFFFF)
        return 2;
    if (largest <= 0xFFFFFFFF)
        return 4;
    return 8;
}

void appendBigEndian(QByteArray& out, std::uint64_t value, std::uint64_t width) {
    for (std::uint64_t i = width; i > 0; --i)
        out.append(static_cast<char>(value >> (8 * (i - 1))));
}

// A marker whose low nibble holds the count, or 0xF followed by the count as an integer object.
void appendMarker(QByteArray& out, unsigned type, std::uint64_t count) {
    // A count of 14 still fits the nibble; 15 does not, since 0xF announces a separate count. An
    // ASCII string of 15 characters therefore starts 5F 10 0F, and an array of 300 elements AF 11
    // 01 2C.
    if (count < 0x0F) {
        out.append(static_cast<char>(type << 4 | static_cast<unsigned>(count)));
        return;
    }
    out.append(static_cast<char>(type << 4 | 0x0F));
    const std::uint64_t width = widthFor(count);
    out.append(static_cast<char>(0x10 | std::countr_zero(width)));
    appendBigEndian(out, count, width);
}

bool isUid(const PlistValue::Dictionary& dictionary) {
    if (dictionary.size() != 1 || dictionary.begin()->first != u"CF$UID"_s ||
        dictionary.begin()->second.type() != PlistValue::Type::Integer)
        return false;
    // Other writers keep UIDs to 32 bits (and readers may refuse wider ones); larger values stay
    // dictionaries.
    const PlistValue::Integer integer = dictionary.begin()->second.integer();
    // The bits of a negative number have the top bit set, so this comparison turns those away too.
    return integer.bits <= 0xFFFFFFFF;
}

void appendString(QByteArray& out, const QString& string) {
    const QChar* units = string.constData();
    const auto length = static_cast<std::uint64_t>(string.size());
    bool ascii = true;
    for (std::uint64_t i = 0; i < length && ascii; ++i)
        ascii = units[i].unicode() < 0x80;
    if (ascii) {
        appendMarker(out, 0x5, length);
        for (std::uint64_t i = 0; i < length; ++i)
            out.append(static_cast<char>(units[i].unicode()));
        return;
    }
    // The count is in UTF-16 units, not characters or bytes. Replacing a lone surrogate swaps one
    // unit for one, so the count written here stays right.
    appendMarker(out, 0x6, length);
    for (std::uint64_t i = 0; i < length; ++i) {
        char16_t unit = units[i].unicode();
        // A lone surrogate would make the file unreadable: store U+FFFD instead.
        const bool pairedHigh =
            QChar::isHighSurrogate(unit) && i + 1 < length && units[i + 1].isLowSurrogate();
        // In the sequence high, high, low only the first unit is replaced: the second pairs with
        // the low one.
        const bool pairedLow = QChar::isLowSurrogate(unit) && i > 0 && units[i - 1].isHighSurrogate();
        if (QChar::isSurrogate(unit) && !pairedHigh && !pairedLow)
            unit = QChar::ReplacementCharacter;
        appendBigEndian(out, unit, 2);
    }
}

void appendInteger(QByteArray& out, PlistValue::Integer integer) {
    if (integer.isUnsigned) {
        // Values above INT64_MAX take sixteen bytes, the upper eight being zero.
        out.append('\x14');
        appendBigEndian(out, 0, 8);
        appendBigEndian(out, integer.bits, 8);
        return;
    }
    // One, two and four bytes are read as unsigned; negative values need all eight.
    const std::uint64_t width = static_cast<std::int64_t>(integer.bits) < 0 ? 8 : widthFor(integer.bits);
    // The low nibble is the base-two logarithm of the width: 200 becomes 10 C8, and -1 becomes 13
    // followed by eight FF bytes.
    out.append(static_cast<char>(0x10 | std::countr_zero(width)));
    appendBigEndian(out, integer.bits, width);
}

} // namespace

// Returns the index of an equal string already listed, whether it was met as a key or as a value,
// so {"a": "a"} yields two objects: the dictionary and one string.
std::uint64_t BinaryPropertyListEncoder::addString(const QString& string) {
    const auto known = m_strings.constFind(string);
    if (known != m_strings.constEnd())
        return *known;
    const std::uint64_t index = m_objects.size();
    m_objects.push_back(Object{nullptr, nullptr, &string, false, {}});
    m_strings.insert(string, index);
    return index;
}

std::uint64_t BinaryPropertyListEncoder::addDictionary(const PlistValue::Dictionary& dictionary) {
    // Takes the index before descending, which puts the parent ahead of its children and gives the
    // top dictionary index 0.
    const std::uint64_t index = m_objects.size();
    m_objects.push_back(Object{nullptr, &dictionary, nullptr, isUid(dictionary), {}});
    // A UID is written from the dictionary itself, so neither its key nor its number becomes an
    // object of its own.
    if (m_objects[index].isUid)
        return index;
    std::vector<std::uint64_t> children;
    children.reserve(2 * dictionary.size());
    for (const auto& entry : dictionary)
        children.push_back(addString(entry.first));
    for (const auto& entry : dictionary)
        children.push_back(add(entry.second));
    // Looked up again by index: the calls above may have grown m_objects and moved its elements,
    // so a reference held across them would dangle.
    m_objects[index].children = std::move(children);
    return index;
}

std::uint64_t BinaryPropertyListEncoder::add(const PlistValue& value) {
    if (value.type() == PlistValue::Type::String)
        return addString(value.string());
    if (value.type() == PlistValue::Type::Dictionary)
        return addDictionary(value.dictionary());
    const std::uint64_t index = m_objects.size();
    m_objects.push_back(Object{&value, nullptr, nullptr, false, {}});
    if (value.type() == PlistValue::Type::Array) {
        std::vector<std::uint64_t> children;
        children.reserve(value.array().size());
        for (const PlistValue& element : value.array())
            children.push_back(add(element));
        m_objects[index].children = std::move(children);
    }
    return index;
}

void BinaryPropertyListEncoder::appendObject(QByteArray& out, const Object& object,
                                             std::uint64_t referenceSize) {
    if (object.string) {
        appendString(out, *object.string);
        return;
    }
    if (object.dictionary) {
        if (object.isUid) {
            const std::uint64_t uid = object.dictionary->begin()->second.integer().bits;
            const std::uint64_t width = widthFor(uid);
            // The low nibble is the width less one, not its logarithm as for an integer: UID 300
            // is written 81 01 2C.
            out.append(static_cast<char>(0x80 | (width - 1)));
            appendBigEndian(out, uid, width);
            return;
        }
        appendMarker(out, 0xD, object.children.size() / 2);
        for (const std::uint64_t child : object.children)
            appendBigEndian(out, child, referenceSize);
        return;
    }
    const PlistValue& value = *object.value;
    switch (value.type()) {
    case PlistValue::Type::Dictionary: // held in object.dictionary
        return;
    case PlistValue::Type::Array:
        appendMarker(out, 0xA, object.children.size());
        for (const std::uint64_t child : object.children)
            appendBigEndian(out, child, referenceSize);
        return;
    case PlistValue::Type::String:
        appendString(out, value.string());
        return;
    case PlistValue::Type::Integer:
        appendInteger(out, value.integer());
        return;
    case PlistValue::Type::Real:
        out.append('\x23');
        appendBigEndian(out, std::bit_cast<std::uint64_t>(value.real()), 8);
        return;
    case PlistValue::Type::Boolean:
        out.append(value.boolean() ? '\x09' : '\x08');
        return;
    case PlistValue::Type::Date:
        out.append('\x33');
        appendBigEndian(out, std::bit_cast<std::uint64_t>(value.date().secondsSinceReferenceDate), 8);
        return;
    case PlistValue::Type::Data:
        appendMarker(out, 0x4, static_cast<std::uint64_t>(value.data().size()));
        out.append(value.data());
        return;
    }
}

QByteArray BinaryPropertyListEncoder::encode(const PlistValue::Dictionary& dictionary) {
    BinaryPropertyListEncoder encoder;
    encoder.addDictionary(dictionary);
    const std::vector<Object>& objects = encoder.m_objects;
    // Indices start at 0, so 256 objects still fit one-byte references. The list is not empty
    // here, since it holds at least the top dictionary.
    const std::uint64_t referenceSize = widthFor(objects.size() - 1);

    QByteArray out("bplist00");
    std::vector<std::uint64_t> offsets;
    offsets.reserve(objects.size());
    for (const Object& object : objects) {
        offsets.push_back(static_cast<std::uint64_t>(out.size()));
        appendObject(out, object, referenceSize);
    }
    const auto offsetTable = static_cast<std::uint64_t>(out.size());
    const std::uint64_t offsetSize = widthFor(offsets.back());
    for (const std::uint64_t offset : offsets)
        appendBigEndian(out, offset, offsetSize);

    // The trailer takes 32 bytes: six zeros, two widths and three eight-byte numbers. An empty
    // dictionary gives 42 bytes in total: 8 of header, the object D0, one offset byte and the
    // trailer.
    out.append(6, '\0');
    out.append(static_cast<char>(offsetSize));
    out.append(static_cast<char>(referenceSize));
    appendBigEndian(out, objects.size(), 8);
    appendBigEndian(out, 0, 8); // the top object comes first
    appendBigEndian(out, offsetTable, 8);
    return out;
}

} // namespace quillory
