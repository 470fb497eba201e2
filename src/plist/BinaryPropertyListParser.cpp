#include "plist/BinaryPropertyListParser.h"

#include "plist/PropertyListLimits.h"

#include <QLatin1StringView>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

constexpr std::uint64_t headerSize = 8;
constexpr std::uint64_t trailerSize = 32;

} // namespace

constexpr std::array<BinaryPropertyListParser::MarkerForm, 256> BinaryPropertyListParser::markerForms = [] {
    std::array<MarkerForm, 256> forms{};
    forms[0x08] = {MarkerForm::none, Kind::boolean, 0};
    forms[0x09] = {MarkerForm::none, Kind::boolean, 0};
    for (unsigned info = 0; info < 16; ++info) {
        if (info <= 4)
            forms[0x10 | info] = {MarkerForm::fixed, Kind::integer, static_cast<std::uint8_t>(1u << info)};
        if (info == 2 || info == 3)
            forms[0x20 | info] = {MarkerForm::fixed, Kind::real, static_cast<std::uint8_t>(1u << info)};
        if (info <= 7)
            forms[0x80 | info] = {MarkerForm::fixed, Kind::uid, static_cast<std::uint8_t>(info + 1)};
        forms[0x40 | info] = {MarkerForm::counted, Kind::data, 1};
        forms[0x50 | info] = {MarkerForm::counted, Kind::asciiString, 1};
        forms[0x60 | info] = {MarkerForm::counted, Kind::utf16String, 2};
        forms[0xA0 | info] = {MarkerForm::counted, Kind::array, 0};
        forms[0xD0 | info] = {MarkerForm::counted, Kind::dictionary, 0};
    }
    forms[0x33] = {MarkerForm::fixed, Kind::date, 8};
    return forms;
}();

BinaryPropertyListParser::BinaryPropertyListParser(QByteArrayView data)
    : m_data(reinterpret_cast<const unsigned char*>(data.data())),
      m_size(static_cast<std::uint64_t>(data.size())) {}

// Looser than the check in readTrailer(): data starting with bplist01 passes here, but parse()
// answers notAPropertyList.
bool BinaryPropertyListParser::hasMagic(QByteArrayView data) {
    return data.startsWith("bplist");
}

std::expected<PlistValue, PropertyListReadError> BinaryPropertyListParser::parse() {
    // The binary form's faults are told apart by kind, not by position.
    if (!readTrailer() || !validate())
        return std::unexpected(PropertyListReadError::malformed);
    return materialise(m_topObject, nullptr);
}

std::expected<PlistValue::Dictionary, PropertyListReadError>
BinaryPropertyListParser::parseDictionary(const QStringList& keys) {
    if (!readTrailer() || !validate())
        return std::unexpected(PropertyListReadError::malformed);
    const Kind kind = m_nodes[m_topObject].kind;
    if (kind == Kind::dictionary) {
        PlistValue::Dictionary entries;
        materialise(m_topObject, &keys, &entries);
        return entries;
    }
    if (kind != Kind::uid)
        return std::unexpected(PropertyListReadError::notADictionary);
    // A UID reads as the one-entry dictionary {"CF$UID": n}.
    PlistValue::Dictionary entries = materialise(m_topObject, nullptr).dictionary();
    std::erase_if(entries, [&](const auto& entry) { return !keys.contains(entry.first); });
    return entries;
}

bool BinaryPropertyListParser::readTrailer() {
    if (m_size < headerSize + trailerSize || std::memcmp(m_data, "bplist00", headerSize) != 0)
        return false;
    const std::uint64_t trailer = m_size - trailerSize;
    m_offsetSize = m_data[trailer + 6];
    m_referenceSize = m_data[trailer + 7];
    m_objectCount = bigEndian(trailer + 8, 8);
    m_topObject = bigEndian(trailer + 16, 8);
    m_offsetTable = bigEndian(trailer + 24, 8);
    if (m_offsetSize < 1 || m_offsetSize > 8 || m_referenceSize < 1 || m_referenceSize > 8)
        return false;
    // Objects lie between the header and the offset table, which ends before the trailer.
    if (m_objectCount == 0 || m_topObject >= m_objectCount || m_offsetTable <= headerSize ||
        m_offsetTable > trailer)
        return false;
    // Division avoids the overflow that count times width could cause. It also ties the object
    // count to the file size, which bounds the node table allocated in validate(). With the table
    // at 9 and the trailer at 10, one-byte offsets allow one object.
    if (m_objectCount > (trailer - m_offsetTable) / m_offsetSize)
        return false;
    // Kept below the largest 32-bit value so that accumulate() can store m_maxWeight + 1 to mean
    // over the limit.
    m_maxWeight = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        PropertyListLimits::maxNodes(m_size), std::numeric_limits<std::uint32_t>::max() - 1));
    return true;
}

bool BinaryPropertyListParser::validate() {
    m_nodes.assign(m_objectCount, Node{});
    std::vector<Visit> stack;
    stack.reserve(16);
    if (!enter(m_topObject, false, stack))
        return false;
    while (!stack.empty()) {
        // The innermost container's references are read with its state in registers, until one of them
        // opens a container of its own.
        const std::size_t depth = stack.size() - 1;
        Visit visit = stack[depth];
        // A dictionary's references are its keys, then its values.
        const std::uint64_t keys = visit.isDictionary ? visit.children / 2 : 0;
        bool descended = false;
        while (visit.next < visit.children) {
            const bool isKey = visit.next < keys;
            const std::uint64_t child = reference(visit.references + visit.next * m_referenceSize);
            ++visit.next;
            if (child >= m_objectCount)
                return false;
            const Node& node = m_nodes[child];
            if (node.state == State::unvisited) {
                if (!enter(child, isKey, stack)) // may grow the stack
                    return false;
                if (node.state != State::done) {
                    stack[depth] = visit;
                    descended = true;
                    break;
                }
            } else if (node.state == State::active) { // a cycle
                return false;
            } else if (isKey && !isString(node.kind)) {
                return false;
            }
            accumulate(visit, node);
            if (visit.weight > m_maxWeight)
                return false;
        }
        if (descended)
            continue;
        Node& node = m_nodes[visit.object];
        node.height = static_cast<std::uint16_t>(visit.height + 1);
        node.weight = visit.weight;
        node.state = State::done;
        stack.pop_back();
        if (node.height > PropertyListLimits::maxDepth)
            return false;
        if (!stack.empty()) {
            accumulate(stack.back(), node);
            if (stack.back().weight > m_maxWeight)
                return false;
        }
    }
    return true;
}

[[gnu::always_inline]] inline bool BinaryPropertyListParser::enter(std::uint64_t index, bool mustBeString,
                                                                   std::vector<Visit>& stack) {
    Object decoded;
    if (!decode(index, decoded) || (mustBeString && !isString(decoded.kind)))
        return false;
    Node& node = m_nodes[index];
    node.kind = decoded.kind;
    if (!isContainer(decoded.kind)) {
        if (!validPayload(decoded))
            return false;
        node.state = State::done;
        // A UID is a dictionary holding an integer.
        node.height = decoded.kind == Kind::uid ? 1 : 0;
        node.weight = decoded.kind == Kind::uid ? 3 : 1;
        return true;
    }
    if (stack.size() >= static_cast<std::size_t>(PropertyListLimits::maxDepth))
        return false;
    node.state = State::active;
    const bool isDictionary = decoded.kind == Kind::dictionary;
    stack.push_back(Visit{index, 0, isDictionary ? 2 * decoded.count : decoded.count, decoded.payload, 1, 0,
                          isDictionary});
    return true;
}

[[gnu::always_inline]] inline bool BinaryPropertyListParser::validPayload(const Object& object) const {
    const unsigned char* payload = m_data + object.payload;
    switch (object.kind) {
    case Kind::integer:
        if (object.count == 16) {
            // Sixteen bytes carry values up to UINT64_MAX; anything wider has no 64-bit value.
            const std::uint64_t high = bigEndian(object.payload, 8);
            const std::uint64_t low = bigEndian(object.payload + 8, 8);
            return high == 0 || (high == ~std::uint64_t{0} && (low >> 63) != 0);
        }
        return true;
    case Kind::asciiString: {
        constexpr std::uint64_t highBits = 0x8080808080808080ULL;
        // Eight bytes at a time; the last word overlaps the one before it, or, for a string shorter than a
        // word, is masked to its length. The offset table and the trailer follow every object, so a word
        // from the payload's start never reads past the bytes.
        if (object.count < 8) {
            const std::uint64_t length = (std::uint64_t{1} << (8 * object.count)) - 1;
            return (qFromUnaligned<quint64>(payload) & length & highBits) == 0;
        }
        std::uint64_t seen = 0;
        for (std::uint64_t i = 0; i + 8 <= object.count; i += 8)
            seen |= qFromUnaligned<quint64>(payload + i);
        seen |= qFromUnaligned<quint64>(payload + object.count - 8);
        return (seen & highBits) == 0;
    }
    case Kind::utf16String:
        for (std::uint64_t i = 0; i < object.count; ++i) {
            const unsigned unit = static_cast<unsigned>(payload[2 * i] << 8 | payload[2 * i + 1]);
            if (unit >= 0xDC00 && unit <= 0xDFFF)
                return false;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                if (++i == object.count)
                    return false;
                const unsigned low = static_cast<unsigned>(payload[2 * i] << 8 | payload[2 * i + 1]);
                if (low < 0xDC00 || low > 0xDFFF)
                    return false;
            }
        }
        return true;
    case Kind::boolean:
    case Kind::real:
    case Kind::date:
    case Kind::data:
    case Kind::uid:
    case Kind::array:
    case Kind::dictionary:
        return true;
    }
    return false;
}

// The helpers below run once per object or reference during validation: kept inline in those loops.
[[gnu::always_inline]] inline void BinaryPropertyListParser::accumulate(Visit& parent,
                                                                        const Node& child) const {
    parent.height = std::max(parent.height, child.height);
    // Added in 64 bits and clamped, so repeated sharing cannot wrap the sum: with a limit of 1000,
    // 900 plus 900 is stored as 1001, which validate() rejects.
    parent.weight = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{parent.weight} + child.weight, std::uint64_t{m_maxWeight} + 1));
}

[[gnu::always_inline]] inline bool BinaryPropertyListParser::decode(std::uint64_t index,
                                                                    Object& result) const {
    const std::uint64_t offset = bigEndian(m_offsetTable + index * m_offsetSize, m_offsetSize);
    const std::uint64_t end = m_offsetTable;
    if (offset < headerSize || offset >= end)
        return false;
    const unsigned marker = m_data[offset];
    // One look-up instead of a switch per object: the kinds follow each other in no order.
    const MarkerForm form = markerForms[marker];
    if (form.layout == MarkerForm::invalid)
        return false;
    std::uint64_t position = offset + 1;
    result.kind = form.kind;
    if (form.layout == MarkerForm::none) {
        result.boolean = marker == 0x09;
        return true;
    }
    if (form.layout == MarkerForm::fixed) {
        // `length` bytes after the marker.
        if (form.length > end - position)
            return false;
        result.count = form.length;
        result.payload = position;
        return true;
    }
    // Counted: the count is in the marker, or follows it as an integer object when it is 0xF.
    std::uint64_t count = marker & 0x0F;
    if (count == 0x0F) {
        if (position == end)
            return false;
        const unsigned countMarker = m_data[position];
        if ((countMarker & 0xF0) != 0x10 || (countMarker & 0x0F) > 3)
            return false;
        const std::uint64_t length = std::uint64_t{1} << (countMarker & 0x0F);
        if (length > end - position - 1)
            return false;
        count = bigEndian(position + 1, length);
        if (length == 8 && (count >> 63) != 0)
            return false;
        position += 1 + length;
    }
    // Containers count references, dictionaries two per entry.
    const std::uint64_t unitSize = form.length != 0           ? form.length
                                   : form.kind == Kind::array ? m_referenceSize
                                                              : 2 * m_referenceSize;
    // count * unitSize > end - position, without a division for every object
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(count, unitSize, &bytes) || bytes > end - position)
        return false;
    result.count = count;
    result.payload = position;
    return true;
}

[[gnu::always_inline]] inline BinaryPropertyListParser::Object
BinaryPropertyListParser::object(std::uint64_t index) const {
    // Only called after validate(), so every object decodes.
    Object result;
    decode(index, result);
    return result;
}

[[gnu::always_inline]] inline std::uint64_t
BinaryPropertyListParser::reference(std::uint64_t position) const {
    return bigEndian(position, m_referenceSize);
}

// Reads 1 to 8 bytes without a bounds check; the callers must make sure that the range lies within
// the data. Widths such as 3 can come from the trailer or a UID and take the byte loop.
[[gnu::always_inline]] inline std::uint64_t BinaryPropertyListParser::bigEndian(std::uint64_t position,
                                                                                std::uint64_t length) const {
    const unsigned char* bytes = m_data + position;
    switch (length) {
    case 1:
        return bytes[0];
    case 2:
        return qFromBigEndian<quint16>(bytes);
    case 4:
        return qFromBigEndian<quint32>(bytes);
    case 8:
        return qFromBigEndian<quint64>(bytes);
    default: {
        std::uint64_t value = 0;
        for (std::uint64_t i = 0; i < length; ++i)
            value = value << 8 | bytes[i];
        return value;
    }
    }
}

PlistValue BinaryPropertyListParser::scalar(const Object& object) const {
    switch (object.kind) {
    case Kind::boolean:
        return PlistValue(object.boolean);
    case Kind::integer: {
        if (object.count == 16) {
            const std::uint64_t low = bigEndian(object.payload + 8, 8);
            // validPayload() left two cases: a zero upper half with an unsigned value below it, or
            // a sign extension, where the lower half alone is the number.
            return bigEndian(object.payload, 8) == 0
                       ? PlistValue::fromUnsignedInteger(low)
                       : PlistValue::fromInteger(static_cast<std::int64_t>(low));
        }
        // The same FF bytes differ by width: one of them is 255, eight are -1.
        const std::uint64_t bits = bigEndian(object.payload, object.count);
        // One to four bytes are unsigned, eight bytes signed.
        return object.count == 8 ? PlistValue::fromInteger(static_cast<std::int64_t>(bits))
                                 : PlistValue::fromUnsignedInteger(bits);
    }
    case Kind::real: {
        const std::uint64_t bits = bigEndian(object.payload, object.count);
        if (object.count == 4)
            return PlistValue::fromReal(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
        return PlistValue::fromReal(std::bit_cast<double>(bits));
    }
    case Kind::date:
        return PlistValue(PlistValue::Date{std::bit_cast<double>(bigEndian(object.payload, 8))});
    case Kind::data:
        return PlistValue(QByteArray(reinterpret_cast<const char*>(m_data + object.payload),
                                     static_cast<qsizetype>(object.count)));
    case Kind::asciiString:
    case Kind::utf16String:
        return PlistValue(string(object));
    case Kind::uid:
        return PlistValue(PlistValue::Dictionary{
            {u"CF$UID"_s, PlistValue::fromUnsignedInteger(bigEndian(object.payload, object.count))}});
    case Kind::array:
    case Kind::dictionary:
        break;
    }
    return {};
}

QString BinaryPropertyListParser::string(const Object& object) const {
    const auto length = static_cast<qsizetype>(object.count);
    if (object.kind == Kind::asciiString)
        return QString::fromLatin1(reinterpret_cast<const char*>(m_data + object.payload), length);
    QString text(length, Qt::Uninitialized);
    char16_t* units = reinterpret_cast<char16_t*>(text.data());
    const unsigned char* bytes = m_data + object.payload;
    for (qsizetype i = 0; i < length; ++i)
        units[i] = static_cast<char16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    return text;
}

// Compares without building a QString for the key. The count is in UTF-16 units for both
// encodings, so differing lengths settle the matter early.
bool BinaryPropertyListParser::keyEquals(const Object& key, const QString& wanted) const {
    if (key.count != static_cast<std::uint64_t>(wanted.size()))
        return false;
    const unsigned char* bytes = m_data + key.payload;
    if (key.kind == Kind::asciiString)
        return QLatin1StringView(reinterpret_cast<const char*>(bytes), wanted.size()) == wanted;
    const QChar* units = wanted.constData();
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        if (units[i].unicode() != (bytes[2 * i] << 8 | bytes[2 * i + 1]))
            return false;
    }
    return true;
}

PlistValue BinaryPropertyListParser::materialise(std::uint64_t index, const QStringList* wantedKeys,
                                                 PlistValue::Dictionary* rootDictionary) {
    // Only called after validate(), so every object decodes and every reference is in range.
    const Object top = object(index);
    if (!isContainer(top.kind))
        return scalar(top);
    struct Frame {
        Object container;
        std::uint64_t next = 0;
        bool filtered = false;
        QString key;
        PlistValue::Dictionary dictionary;
        PlistValue::Array array;
    };
    // The lengths of the wanted keys, a bit each (the last for all from 63 on): most keys of a filtered
    // dictionary are passed over by their length alone.
    std::uint64_t wantedLengths = 0;
    if (wantedKeys) {
        for (const QString& wanted : *wantedKeys)
            wantedLengths |= std::uint64_t{1} << std::min<qsizetype>(wanted.size(), 63);
    }
    std::vector<Frame> frames;
    frames.push_back(Frame{top, 0, wantedKeys != nullptr, {}, {}, {}});
    if (top.kind == Kind::array)
        frames.back().array.reserve(static_cast<std::size_t>(top.count));
    const auto deliver = [](Frame& frame, PlistValue&& value) {
        // Writers store keys sorted, so the end is the usual place; a repeated key: the last one wins.
        if (frame.container.kind == Kind::dictionary)
            frame.dictionary.insert_or_assign(frame.dictionary.end(), std::move(frame.key), std::move(value));
        else
            frame.array.push_back(std::move(value));
    };
    for (;;) {
        Frame& frame = frames.back();
        if (frame.next == frame.container.count) {
            if (frames.size() == 1 && rootDictionary) {
                *rootDictionary = std::move(frame.dictionary);
                return {};
            }
            PlistValue value = frame.container.kind == Kind::dictionary
                                   ? PlistValue(std::move(frame.dictionary))
                                   : PlistValue(std::move(frame.array));
            frames.pop_back();
            if (frames.empty())
                return value;
            deliver(frames.back(), std::move(value));
            continue;
        }
        const std::uint64_t i = frame.next++;
        std::uint64_t child = 0;
        if (frame.container.kind == Kind::dictionary) {
            const Object key = object(reference(frame.container.payload + i * m_referenceSize));
            if (frame.filtered &&
                (((wantedLengths >> std::min<std::uint64_t>(key.count, 63)) & 1) == 0 ||
                 std::none_of(wantedKeys->begin(), wantedKeys->end(),
                              [&](const QString& wanted) { return keyEquals(key, wanted); })))
                continue;
            frame.key = string(key);
            child = reference(frame.container.payload + (frame.container.count + i) * m_referenceSize);
        } else {
            child = reference(frame.container.payload + i * m_referenceSize);
        }
        const Object value = object(child);
        if (!isContainer(value.kind)) {
            deliver(frame, scalar(value));
            continue;
        }
        frames.push_back(Frame{value, 0, false, {}, {}, {}}); // `frame` dangles from here on
        if (value.kind == Kind::array)
            frames.back().array.reserve(static_cast<std::size_t>(value.count));
    }
}

} // namespace quillory
