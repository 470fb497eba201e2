#pragma once

#include "plist/PropertyListReader.h"

#include <QByteArrayView>
#include <QStringList>
#include <array>
#include <cstdint>
#include <expected>
#include <vector>

namespace quillory {

// The binary form ("bplist00"). Every object reachable from the top is validated once, without
// recursion; a cycle, nesting beyond the depth limit or a shared-object graph that would expand
// beyond the node limit makes the input invalid. Only the selected values are then materialised.
class BinaryPropertyListParser final {
public:
    explicit BinaryPropertyListParser(QByteArrayView data);
    Q_DISABLE_COPY_MOVE(BinaryPropertyListParser)

    static bool hasMagic(QByteArrayView data);

    std::expected<PlistValue, PropertyListReadError> parse();
    std::expected<PlistValue::Dictionary, PropertyListReadError> parseDictionary(const QStringList& keys);

private:
    enum class Kind : std::uint8_t {
        boolean,
        integer,
        real,
        date,
        data,
        asciiString,
        utf16String,
        uid,
        array,
        dictionary,
    };
    // What a marker byte says of its object: its kind and how the size of its payload is told.
    struct MarkerForm {
        enum Layout : std::uint8_t { invalid, none, fixed, counted };
        Layout layout = invalid;
        Kind kind = Kind::boolean;
        std::uint8_t length = 0; // fixed: payload bytes; counted: bytes per unit, 0 for references
    };
    static const std::array<MarkerForm, 256> markerForms;
    struct Object {
        Kind kind = Kind::boolean;
        bool boolean = false;
        std::uint64_t count = 0;   // payload bytes of numbers, elements of containers, units of strings
        std::uint64_t payload = 0; // offset of the payload (references for containers)
    };
    struct Visit {
        std::uint64_t object;
        std::uint64_t next;
        std::uint64_t children;
        std::uint64_t references;
        std::uint32_t weight;
        std::uint16_t height;
        bool isDictionary;
    };
    // Not a character type, so that storing one does not make the compiler read every member again.
    enum class State : std::uint8_t { unvisited, active, done };
    struct Node {
        std::uint32_t weight = 0; // values the object expands to, saturated
        std::uint16_t height = 0; // containers nested in it, itself included
        State state = State::unvisited;
        Kind kind = Kind::boolean;
    };

    bool readTrailer();
    bool validate();
    bool enter(std::uint64_t index, bool mustBeString, std::vector<Visit>& stack);
    bool validPayload(const Object& object) const;
    void accumulate(Visit& parent, const Node& child) const;
    // False when the object at `index` or the size of its payload lies outside the bytes it may use.
    bool decode(std::uint64_t index, Object& result) const;
    // An object known to decode.
    Object object(std::uint64_t index) const;
    std::uint64_t reference(std::uint64_t position) const;
    std::uint64_t bigEndian(std::uint64_t position, std::uint64_t length) const;

    static bool isContainer(Kind kind) { return kind == Kind::array || kind == Kind::dictionary; }
    static bool isString(Kind kind) { return kind == Kind::asciiString || kind == Kind::utf16String; }
    PlistValue scalar(const Object& object) const;
    QString string(const Object& object) const;
    bool keyEquals(const Object& key, const QString& wanted) const;
    // With `rootDictionary`, the top dictionary is moved there instead of being returned.
    PlistValue materialise(std::uint64_t index, const QStringList* wantedKeys,
                           PlistValue::Dictionary* rootDictionary = nullptr);

    const unsigned char* m_data;
    std::uint64_t m_size;
    std::uint64_t m_offsetSize = 0;
    std::uint64_t m_referenceSize = 0;
    std::uint64_t m_objectCount = 0;
    std::uint64_t m_topObject = 0;
    std::uint64_t m_offsetTable = 0;
    std::uint32_t m_maxWeight = 0;
    std::vector<Node> m_nodes;
};

} // namespace quillory
