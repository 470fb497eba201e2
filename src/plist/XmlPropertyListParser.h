#pragma once

#include "plist/PlistTreeBuilder.h"
#include "plist/PropertyListReader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillory {

// The XML form, read in one pass with an explicit stack instead of recursion. The whole document is
// validated; values are materialised only where the caller asked for them.
class XmlPropertyListParser final {
public:
    explicit XmlPropertyListParser(QByteArrayView data);
    Q_DISABLE_COPY_MOVE(XmlPropertyListParser)

    std::expected<PlistValue, PropertyListReadError> parse();
    std::expected<PlistValue::Dictionary, PropertyListReadError> parseDictionary(const QStringList& keys);

private:
    enum class Tag : std::uint8_t {
        unknown,
        plist,
        dict,
        array,
        key,
        string,
        integer,
        real,
        trueValue,
        falseValue,
        date,
        data,
    };
    struct TagToken {
        Tag tag = Tag::unknown;
        bool closing = false;
        bool empty = false;       // <tag/>
        const char* at = nullptr; // its '<'
    };
    using Reason = PropertyListReadError::Reason;
    // Keeps the first fault found, the innermost, with where it is; always false.
    bool fail(Reason reason, const char* at);
    // A fault at `at` that is the end of the bytes is one of truncation.
    bool failAt(const char* at, Reason otherwise = Reason::malformed);
    bool parseDocument();
    bool parseProlog();
    bool parseValues(TagToken token);
    bool beginValue(const TagToken& token);
    bool readKey(PlistTreeBuilder::Frame& frame, bool empty);
    // Closes the innermost container, which ends an element of its parent.
    void closeContainer();
    void finishValue();
    bool isWanted(std::string_view key) const;

    static Tag tagNamed(std::uint64_t packedName);
    bool readTag(TagToken& token);
    // The usual spellings of the usual tags, matched whole.
    bool readCommonTag(TagToken& token);
    bool skipAttributes(const char*& p);
    bool readText(Tag tag, bool keep, std::string_view& text);
    bool skipMisc();
    bool skipDoctype();
    bool skipProcessingInstruction();
    bool startsWith(std::string_view prefix) const;

    const char* m_begin;
    const char* m_end;
    const char* m_position;
    bool m_rootIsDictionary = false;
    std::optional<PropertyListReadError> m_failure;
    std::vector<QByteArray> m_wantedKeys;
    std::string m_scratch;
    PlistTreeBuilder m_tree;
};

} // namespace quillory
