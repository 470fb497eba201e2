/*
 * Reads an XML property list in a single forward pass over bytes it does not own, checking the
 * whole document even where values are skipped. The two entry points configure the tree builder
 * and then run parseDocument(), which handles the prolog, the optional wrapper and the root value.
 * Nesting lives in the builder's stack of frames rather than in recursion, and each frame's
 * midElement flag tells whether a key still waits for its value. The methods share m_position as
 * the cursor, and the first fault recorded is the one returned. Nothing is reset between reads, so
 * an instance serves one read.
 */
#include "plist/XmlPropertyListParser.h"

#include "plist/PropertyListLimits.h"
#include "plist/Utf8Text.h"
#include "plist/XmlScalarFormat.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillory {

namespace {

// Multiplying `ones` by a character repeats it in all eight bytes: ones * '<' is
// 0x3C3C3C3C3C3C3C3C.
constexpr std::uint64_t ones = 0x0101010101010101ULL;
constexpr std::uint64_t highBits = 0x8080808080808080ULL;

// The values are separate bits because a byte can be in several classes: a blank is both plainText
// and space, 1 | 4 = 5.
enum CharacterClass : std::uint8_t {
    plainText = 1, // needs no attention inside character data
    nameCharacter = 2,
    space = 4,
};

// Bytes from 0x80 up stay in no class, so the text scan stops at them and their UTF-8 gets
// checked.
constexpr std::array<std::uint8_t, 256> characterClasses() {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0; c < 0x80; ++c) {
        if (c != '<' && c != '&')
            classes[static_cast<std::size_t>(c)] |= plainText;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
            c == '-' || c == '.' || c == ':')
            classes[static_cast<std::size_t>(c)] |= nameCharacter;
    }
    for (const char c : {' ', '\t', '\n', '\r'})
        classes[static_cast<unsigned char>(c)] |= space;
    return classes;
}

constexpr std::array<std::uint8_t, 256> classes = characterClasses();

// The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
bool is(char c, CharacterClass characterClass) {
    return (classes[static_cast<unsigned char>(c)] & characterClass) != 0;
}

// Sets the high bit of each zero byte. The subtraction can borrow into the next byte, so a 0x01
// just above a zero byte is flagged as well: 0x0100 gives 0x8080 in its low two bytes. Only the
// lowest flag can be relied on.
std::uint64_t zeroBytes(std::uint64_t word) {
    return (word - ones) & ~word & highBits;
}

// Character data is mostly ASCII without markup: skip it a word at a time.
const char* skipPlainText(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i less = _mm_set1_epi8('<');
    const __m128i ampersand = _mm_set1_epi8('&');
    // Each loop runs only while a full block is left, so no load reads past `end`; the narrower
    // loops below take the remainder.
    while (end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // The sign bit flags bytes >= 0x80; the comparisons flag the markup characters.
        const __m128i stops =
            _mm_or_si128(block, _mm_or_si128(_mm_cmpeq_epi8(block, less), _mm_cmpeq_epi8(block, ampersand)));
        // Bit i of the mask belongs to byte i, so the count of trailing zeros is the distance to
        // the first stop.
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
        if (mask != 0)
            return p + std::countr_zero(mask);
        p += 16;
    }
#endif
    while (end - p >= 8) {
        const std::uint64_t word = Utf8Text::load(p);
        // The XOR turns each matching character into a zero byte for zeroBytes() to find. A stop
        // in byte 2 sets bit 23, and 23 / 8 gives the offset 2.
        const std::uint64_t stops =
            (word & highBits) | zeroBytes(word ^ (ones * '<')) | zeroBytes(word ^ (ones * '&'));
        // The lowest flag is exact (a false one only ever follows a true one): it marks the first stop.
        if (stops != 0)
            return p + std::countr_zero(stops) / 8;
        p += 8;
    }
    while (p < end && is(*p, plainText))
        ++p;
    return p;
}

// The length runs from the '&' through the ';'. A length of 1 means a bare ampersand, which
// readText() leaves in place as ordinary text.
struct Reference {
    std::size_t length = 0; // 0: malformed
    char32_t codePoint = 0;
};

// The reference at `p` (an '&'). An ampersand that is not followed by name characters and ';' starts
// no reference and stands for itself; a complete reference must be one of the five predefined
// entities or a character reference to a Unicode scalar value.
Reference readReference(const char* p, const char* end) {
    const char* q = p + 1;
    const auto isReferenceCharacter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
    };
    while (q < end && isReferenceCharacter(*q))
        ++q;
    // In "a & b" the scan stops at the blank, and in "&;" there is no name, so both ampersands are
    // literal.
    if (q == end || *q != ';' || q == p + 1)
        return {1, U'&'};
    const std::string_view name(p + 1, static_cast<std::size_t>(q - p - 1));
    // The two extra characters are the '&' and the ';': "amp" gives 5.
    const std::size_t length = name.size() + 2;
    if (name == "amp")
        return {length, U'&'};
    if (name == "lt")
        return {length, U'<'};
    if (name == "gt")
        return {length, U'>'};
    if (name == "quot")
        return {length, U'"'};
    if (name == "apos")
        return {length, U'\''};
    // An unknown name such as "&nbsp;" is an error, not literal text. The size test also turns
    // away "&#;", so `digits` below has a first character to look at.
    if (name.size() < 2 || name[0] != '#')
        return {};
    std::string_view digits = name.substr(1);
    std::uint32_t base = 10;
    // Only a lower-case x selects hexadecimal; in "&#X41;" the X is taken as a decimal digit and
    // refused.
    if (digits[0] == 'x') {
        base = 16;
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return {};
    std::uint32_t value = 0;
    for (const char c : digits) {
        // 99 is above both bases, so a character that is no digit fails the same test as a digit
        // too large for the base.
        std::uint32_t digit = 99;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        if (digit >= base)
            return {};
        value = value * base + digit;
        // Checked after every digit, so the value is at most 0x10FFFF before the next
        // multiplication and the product stays far below the 32-bit limit, however many digits
        // follow.
        if (value > 0x10FFFF)
            return {};
    }
    // Surrogates are no scalar values and have no UTF-8 form, so Utf8Text::append() must not be
    // given one.
    if (value >= 0xD800 && value <= 0xDFFF)
        return {};
    return {length, value};
}

// Tag names packed into a word, so that recognising one takes a single switch.
constexpr std::uint64_t packed(std::string_view name) {
    // The first character goes into the lowest byte: "key" packs to 0x79656B. The name may have at
    // most eight characters, or the shift would reach the width of the word.
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < name.size(); ++i)
        word |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
    return word;
}

// By Tag, in the order of its enumerators.
constexpr std::string_view endTags[] = {"",        "</plist>",  "</dict>",    "</array>",
                                        "</key>",  "</string>", "</integer>", "</real>",
                                        "</true>", "</false>",  "</date>",    "</data>"};

// The end tags as two words and a mask for the second, so that the usual case needs no memcmp call.
struct EndTagWords {
    // The first eight bytes of the tag, padded with zeros when it is shorter.
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    // Has 0xFF for each byte of `second` that belongs to the tag; zero for tags of up to eight
    // bytes, so what follows them is ignored.
    std::uint64_t secondMask = 0;
};

// For "</integer>" the first word holds "</intege", the second holds "r>", and the mask is 0xFFFF.
constexpr std::array<EndTagWords, std::size(endTags)> endTagWords() {
    std::array<EndTagWords, std::size(endTags)> words{};
    for (std::size_t t = 0; t < std::size(endTags); ++t) {
        const std::string_view name = endTags[t];
        for (std::size_t i = 0; i < name.size(); ++i) {
            const std::uint64_t byte = static_cast<unsigned char>(name[i]);
            if (i < 8) {
                words[t].first |= byte << (8 * i);
            } else {
                words[t].second |= byte << (8 * (i - 8));
                words[t].secondMask |= std::uint64_t{0xFF} << (8 * (i - 8));
            }
        }
    }
    return words;
}

constexpr std::array<EndTagWords, std::size(endTags)> endTagWordTable = endTagWords();

// Whether the end tag `expected` (endTags[index]) starts at `p`.
bool matchesEndTag(const char* p, const char* end, std::size_t index, std::string_view expected) {
    // With sixteen bytes left both words can be loaded; tags shorter than eight bytes are masked.
    if (end - p >= 16) {
        // A tag of six bytes such as "</key>" gets a mask of 48 bits. Tags of eight or more are
        // treated apart because shifting a 64-bit word by 64 is undefined.
        const EndTagWords& words = endTagWordTable[index];
        const std::uint64_t firstMask =
            expected.size() >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * expected.size())) - 1;
        return (((Utf8Text::load(p) ^ words.first) & firstMask) |
                ((Utf8Text::load(p + 8) ^ words.second) & words.secondMask)) == 0;
    }
    // Close to the end of the input the two loads could overrun it, so only the tag's own length
    // is compared.
    return static_cast<std::size_t>(end - p) >= expected.size() &&
           std::memcmp(p, expected.data(), expected.size()) == 0;
}

bool isCommentStart(const char* p, const char* end) {
    return end - p >= 4 && p[0] == '<' && p[1] == '!' && p[2] == '-' && p[3] == '-';
}

// Gives the first occurrence, or nullptr when there is none.
const char* find(const char* from, const char* end, std::string_view needle) {
    if (end - from < static_cast<std::ptrdiff_t>(needle.size()))
        return nullptr;
    return static_cast<const char*>(
        memmem(from, static_cast<std::size_t>(end - from), needle.data(), needle.size()));
}

// The position after the comment that starts at `p`, or nullptr when it is not closed.
const char* commentEnd(const char* p, const char* end) {
    // The search starts after the opening four characters, so the dashes of "<!-->" cannot also
    // serve as its end.
    const char* close = find(p + 4, end, "-->");
    return close ? close + 3 : nullptr;
}

} // namespace

// Only pointers into the data are kept, so the bytes must outlive the parser.
XmlPropertyListParser::XmlPropertyListParser(QByteArrayView data)
    : m_begin(data.data()), m_end(data.data() + data.size()), m_position(data.data()) {}

std::expected<PlistValue, PropertyListReadError> XmlPropertyListParser::parse() {
    m_tree.start(true, false);
    if (!parseDocument())
        return std::unexpected(m_failure.value_or(PropertyListReadError::malformed));
    return m_tree.takeRoot();
}

std::expected<PlistValue::Dictionary, PropertyListReadError>
XmlPropertyListParser::parseDictionary(const QStringList& keys) {
    // With the root itself not built, a root that is no dictionary is checked but never delivered
    // to the tree.
    m_tree.start(false, true);
    // Kept as UTF-8 so that isWanted() can compare them with raw key bytes, without decoding each
    // key of the document.
    m_wantedKeys.reserve(static_cast<std::size_t>(keys.size()));
    for (const QString& key : keys)
        m_wantedKeys.push_back(key.toUtf8());
    if (!parseDocument())
        return std::unexpected(m_failure.value_or(PropertyListReadError::malformed));
    // Asked only once the document has parsed, so a broken list with an array as its root reports
    // the breakage instead.
    if (!m_rootIsDictionary)
        return std::unexpected(PropertyListReadError::notADictionary);
    return m_tree.takeRootDictionary();
}

// Later calls do not replace the first failure, which was recorded closest to the fault. The
// constant false lets callers fail and return in one statement.
bool XmlPropertyListParser::fail(Reason reason, const char* at) {
    if (!m_failure)
        m_failure = PropertyListReadError(reason, at - m_begin);
    return false;
}

// Running out of bytes is told apart from a wrong byte: at the end of the input the reason is
// truncated, elsewhere it is the one given.
bool XmlPropertyListParser::failAt(const char* at, Reason otherwise) {
    return fail(at == m_end ? Reason::truncated : otherwise, at);
}

// Succeeds only when the root value, and its wrapper if there is one, use up the input apart from
// space and comments.
bool XmlPropertyListParser::parseDocument() {
    if (m_begin == m_end)
        return fail(Reason::truncated, m_begin);
    if (!parseProlog() || !skipMisc())
        return false;
    TagToken token;
    if (!readTag(token))
        return false;
    if (token.closing)
        return fail(Reason::malformed, token.at);
    // The <plist> wrapper is optional; a bare root value is accepted too.
    const bool wrapped = token.tag == Tag::plist;
    // <plist/> has no room for a root value.
    if (wrapped && token.empty)
        return fail(Reason::malformed, token.at);
    // From here `token` is the root's own tag, wrapped or not.
    if (wrapped && (!skipMisc() || !readTag(token)))
        return false;
    m_rootIsDictionary = token.tag == Tag::dict;
    if (!parseValues(token))
        return false;
    // A second value after the root is read here as a tag and then refused because it is not
    // </plist>.
    if (wrapped && (!skipMisc() || !readTag(token)))
        return false;
    if (wrapped && (!token.closing || token.tag != Tag::plist))
        return fail(Reason::malformed, token.at);
    if (!skipMisc())
        return false;
    return m_position == m_end || fail(Reason::malformed, m_position);
}

bool XmlPropertyListParser::parseProlog() {
    // Skipped only here, at the very start; elsewhere between tags a byte order mark is an error.
    if (startsWith("\xEF\xBB\xBF"))
        m_position += 3;
    // A second DOCTYPE ends the prolog instead, and readTag() then rejects it as an unknown tag.
    bool seenDoctype = false;
    for (;;) {
        while (m_position < m_end && is(*m_position, space))
            ++m_position;
        if (startsWith("<!--")) {
            // Saved because commentEnd() gives nullptr for an unclosed comment, and the failure is
            // reported at the comment's start.
            const char* comment = m_position;
            m_position = commentEnd(m_position, m_end);
            if (!m_position)
                return fail(Reason::truncated, comment);
        } else if (startsWith("<?")) {
            if (!skipProcessingInstruction())
                return false;
        } else if (!seenDoctype && startsWith("<!DOCTYPE")) {
            seenDoctype = true;
            if (!skipDoctype())
                return false;
        } else {
            return true;
        }
    }
}

// The outer loop begins a value; the inner one consumes end tags and keys until the tag of the
// next value turns up. For <dict><key>a</key><true/></dict>, the dictionary opens, the key sets
// midElement, <true/> leaves the inner loop and is delivered, and </dict> closes the frame, which
// brings the tree back to the root and ends the read.
bool XmlPropertyListParser::parseValues(TagToken token) {
    for (;;) {
        if (!beginValue(token))
            return false;
        for (;;) {
            // True after a scalar or empty root, and again once the root container has closed.
            if (m_tree.atRoot())
                return true;
            if (!skipMisc() || !readTag(token))
                return false;
            // Fetched anew for each tag: opening a container can reallocate the frames, and
            // closing one changes which is innermost.
            PlistTreeBuilder::Frame& frame = m_tree.innermost();
            if (token.closing) {
                // Refuses an end tag of the wrong kind, and a dictionary that closes between a key
                // and its value.
                if (frame.midElement || token.tag != (frame.isDictionary ? Tag::dict : Tag::array))
                    return fail(Reason::malformed, token.at);
                closeContainer();
                continue;
            }
            // Between pairs a dictionary takes only a key. A <key> anywhere else goes on to
            // beginValue(), which refuses it.
            if (frame.isDictionary && !frame.midElement) {
                if (token.tag != Tag::key)
                    return fail(Reason::malformed, token.at);
                if (!readKey(frame, token.empty))
                    return false;
                continue;
            }
            break;
        }
    }
}

// This and the readers of keys, tags and the space between them run for every element: kept inline in the
// loop of parseValues(), they spare a call and its saved registers each time.
[[gnu::always_inline]] inline bool XmlPropertyListParser::beginValue(const TagToken& token) {
    // Inside containers parseValues() deals with end tags itself; this catches a missing root, as
    // in <plist></plist>.
    if (token.closing)
        return fail(Reason::malformed, token.at);
    // Taken before a container opens, since afterwards building() would answer for the new frame.
    const bool build = m_tree.building();
    std::string_view text;
    switch (token.tag) {
    case Tag::dict:
    case Tag::array:
        // Returns without finishValue(): the value is complete only when closeContainer() runs for
        // it.
        if (!token.empty)
            return m_tree.openContainer(token.tag == Tag::dict, build) || fail(Reason::tooDeep, token.at);
        // An empty container opens no frame and is delivered directly. The root <dict/> of a
        // filtered read is not delivered, and takeRootDictionary() then gives an empty dictionary.
        if (build)
            m_tree.deliver(token.tag == Tag::dict ? PlistValue(PlistValue::Dictionary{})
                                                  : PlistValue(PlistValue::Array{}));
        break;
    case Tag::string:
        // <string/> leaves `text` empty, which gives an empty string.
        if (!token.empty && !readText(Tag::string, build, text))
            return false;
        if (build)
            m_tree.deliver(PlistValue(Utf8Text::decode(text)));
        break;
    case Tag::integer: {
        if (token.empty)
            return fail(Reason::invalidValue, token.at);
        // The text is kept even for a value that is skipped, because it still has to be checked as
        // a number.
        if (!readText(Tag::integer, true, text))
            return false;
        const auto integer = XmlScalarFormat::parseInteger(text);
        if (!integer)
            return fail(Reason::invalidValue, token.at);
        // The cast reads the same 64 bits as signed: with isUnsigned false, all ones gives -1.
        if (build)
            m_tree.deliver(integer->isUnsigned
                               ? PlistValue::fromUnsignedInteger(integer->bits)
                               : PlistValue::fromInteger(static_cast<std::int64_t>(integer->bits)));
        break;
    }
    case Tag::real: {
        if (token.empty)
            return fail(Reason::invalidValue, token.at);
        if (!readText(Tag::real, true, text))
            return false;
        // A skipped real is only checked for its form; no number is made from it.
        if (!build) {
            if (!XmlScalarFormat::isReal(text))
                return fail(Reason::invalidValue, token.at);
            break;
        }
        const auto real = XmlScalarFormat::parseReal(text);
        if (!real)
            return fail(Reason::invalidValue, token.at);
        m_tree.deliver(PlistValue::fromReal(*real));
        break;
    }
    case Tag::date: {
        if (token.empty)
            return fail(Reason::invalidValue, token.at);
        if (!readText(Tag::date, true, text))
            return false;
        // Parsed whether or not it is built, so a bad date under an unwanted key still fails the
        // document.
        const auto seconds = XmlScalarFormat::parseDate(text);
        if (!seconds)
            return fail(Reason::invalidValue, token.at);
        if (build)
            m_tree.deliver(PlistValue(PlistValue::Date{*seconds}));
        break;
    }
    case Tag::data: {
        // <data/> goes on with empty text, unlike the numbers and dates above, which need content.
        if (!token.empty && !readText(Tag::data, true, text))
            return false;
        QByteArray bytes;
        if (!XmlScalarFormat::decodeBase64(text, build ? &bytes : nullptr))
            return fail(Reason::invalidValue, token.at);
        if (build)
            m_tree.deliver(PlistValue(std::move(bytes)));
        break;
    }
    case Tag::trueValue:
    case Tag::falseValue:
        // readTag() skips no space, so even a blank between <true> and </true> is an error.
        if (!token.empty) {
            // <true></true>, with nothing in between
            TagToken end;
            if (!readTag(end))
                return false;
            if (!end.closing || end.tag != token.tag)
                return fail(Reason::malformed, end.at);
        }
        if (build)
            m_tree.deliver(PlistValue(token.tag == Tag::trueValue));
        break;
    case Tag::unknown:
    case Tag::plist:
    case Tag::key:
        return fail(Reason::malformed, token.at);
    }
    // Reached only by values that are complete; it tells the enclosing frame that the next element
    // may start.
    finishValue();
    return true;
}

[[gnu::always_inline]] inline bool XmlPropertyListParser::readKey(PlistTreeBuilder::Frame& frame,
                                                                  bool empty) {
    std::string_view text;
    // The root of a filtered read has `build` set by openContainer(), so its key text is kept for
    // isWanted(). For <key/> the text stays empty and the key is the empty string.
    if (!empty && !readText(Tag::key, frame.build, text))
        return false;
    frame.midElement = true;
    // Filtering applies to the root alone. With "A" wanted, everything under "A" is built, while
    // under another key building() is false and so is `build` for every container inside.
    frame.buildValue = frame.build && (!frame.filtered || isWanted(text));
    // Decoded at once, because `text` may point into m_scratch, which a later readText()
    // overwrites.
    if (frame.buildValue)
        frame.key = Utf8Text::decode(text);
    return true;
}

void XmlPropertyListParser::closeContainer() {
    // The frame goes first, so that finishValue() clears the flag of the parent and not of the
    // container just closed.
    m_tree.closeContainer();
    finishValue();
}

[[gnu::always_inline]] inline void XmlPropertyListParser::finishValue() {
    // A root value has no enclosing frame to update.
    if (!m_tree.atRoot())
        m_tree.innermost().midElement = false;
}

// Compares exact bytes; with no keys listed nothing is wanted.
bool XmlPropertyListParser::isWanted(std::string_view key) const {
    for (const QByteArray& wanted : m_wantedKeys) {
        if (static_cast<std::size_t>(wanted.size()) == key.size() &&
            std::memcmp(wanted.constData(), key.data(), key.size()) == 0)
            return true;
    }
    return false;
}

// The word alone cannot show that a name was longer than eight characters, so readTag() checks the
// length before calling this.
XmlPropertyListParser::Tag XmlPropertyListParser::tagNamed(std::uint64_t word) {
    switch (word) {
    case packed("key"):
        return Tag::key;
    case packed("string"):
        return Tag::string;
    case packed("integer"):
        return Tag::integer;
    case packed("real"):
        return Tag::real;
    case packed("true"):
        return Tag::trueValue;
    case packed("false"):
        return Tag::falseValue;
    case packed("date"):
        return Tag::date;
    case packed("data"):
        return Tag::data;
    case packed("dict"):
        return Tag::dict;
    case packed("array"):
        return Tag::array;
    case packed("plist"):
        return Tag::plist;
    default:
        return Tag::unknown;
    }
}

[[gnu::always_inline]] inline bool XmlPropertyListParser::readTag(TagToken& token) {
    const char* p = m_position;
    // Set before anything can fail, so errors found later can point at the '<'.
    token.at = p;
    if (p == m_end || *p != '<')
        return failAt(p);
    // On a miss neither the token nor m_position has been changed, and the scan below starts from
    // the same '<'.
    if (readCommonTag(token))
        return true;
    ++p;
    token.closing = p < m_end && *p == '/';
    if (token.closing)
        ++p;
    // The name is packed while it is scanned; no known name is longer than seven characters.
    std::uint64_t word = 0;
    std::size_t length = 0;
    // The count goes on after the word is full, so a long name is not taken for its first eight
    // characters, and the shift stays below 64.
    for (; p < m_end && is(*p, nameCharacter); ++p, ++length) {
        if (length < 8)
            word |= std::uint64_t{static_cast<unsigned char>(*p)} << (8 * length);
    }
    token.tag = length <= 7 ? tagNamed(word) : Tag::unknown;
    // Input that ends within the name, such as "<stri", is truncated; a finished but unknown name
    // is reported at its '<'.
    if (token.tag == Tag::unknown)
        return failAt(p == m_end ? p : token.at);
    token.empty = false;
    // Attributes (version="1.0") are read over.
    if (!token.closing && token.tag == Tag::plist && !skipAttributes(p))
        return false;
    // Allows "</dict >" and "<dict />". Attributes are skipped only for an opening <plist>, so on
    // another tag they fail here, where '>' is expected.
    while (p < m_end && is(*p, space))
        ++p;
    if (!token.closing && p < m_end && *p == '/') {
        token.empty = true;
        ++p;
    }
    if (p == m_end || *p != '>')
        return failAt(p);
    // Moved only once the whole tag has been accepted.
    m_position = p + 1;
    return true;
}

// Writers spell tags the same way nearly always: those forms are matched whole before the general scan.
[[gnu::always_inline]] inline bool XmlPropertyListParser::readCommonTag(TagToken& token) {
    const char* p = m_position;
    // Changes the token and the position only on a full match, so several forms can be tried in
    // turn.
    const auto exactly = [&](std::string_view form, Tag tag, bool closing, bool empty) {
        if (static_cast<std::size_t>(m_end - p) < form.size() ||
            std::memcmp(p, form.data(), form.size()) != 0)
            return false;
        token.tag = tag;
        token.closing = closing;
        token.empty = empty;
        m_position = p + form.size();
        return true;
    };
    // Guards the look at p[1], which picks the few forms worth comparing.
    if (m_end - p >= 2) {
        switch (p[1]) {
        case 'k':
            if (exactly("<key>", Tag::key, false, false))
                return true;
            break;
        case 's':
            if (exactly("<string>", Tag::string, false, false) ||
                exactly("<string/>", Tag::string, false, true))
                return true;
            break;
        case 'i':
            if (exactly("<integer>", Tag::integer, false, false))
                return true;
            break;
        case 'r':
            if (exactly("<real>", Tag::real, false, false))
                return true;
            break;
        case 't':
            if (exactly("<true/>", Tag::trueValue, false, true))
                return true;
            break;
        case 'f':
            if (exactly("<false/>", Tag::falseValue, false, true))
                return true;
            break;
        case 'd':
            if (exactly("<dict>", Tag::dict, false, false) || exactly("<data>", Tag::data, false, false) ||
                exactly("<date>", Tag::date, false, false) || exactly("<dict/>", Tag::dict, false, true))
                return true;
            break;
        case 'a':
            if (exactly("<array>", Tag::array, false, false) || exactly("<array/>", Tag::array, false, true))
                return true;
            break;
        // Only container end tags are listed, since readText() consumes those of text elements.
        case '/':
            if (exactly("</dict>", Tag::dict, true, false) || exactly("</array>", Tag::array, true, false))
                return true;
            break;
        default:
            break;
        }
    }
    // Not an error: the general scan in readTag() decides what the tag is.
    return false;
}

// Attributes, each after at least one space, up to the tag's end; p past them.
bool XmlPropertyListParser::skipAttributes(const char*& p) {
    for (;;) {
        const char* before = p;
        while (p < m_end && is(*p, space))
            ++p;
        if (p == m_end)
            return failAt(p);
        // The '>' or '/' is left for readTag() to consume.
        if (*p == '>' || *p == '/')
            return true;
        // No space was passed, so this is something glued to the name or to the previous
        // attribute, as in a="1"b="2".
        if (p == before)
            return failAt(p);
        const char* attributeName = p;
        while (p < m_end && is(*p, nameCharacter))
            ++p;
        if (p == attributeName)
            return failAt(p);
        while (p < m_end && is(*p, space))
            ++p;
        if (p == m_end || *p != '=')
            return failAt(p);
        ++p;
        while (p < m_end && is(*p, space))
            ++p;
        if (p == m_end || (*p != '"' && *p != '\''))
            return failAt(p);
        // The value ends at the same kind of quote that opened it, so it may contain the other
        // kind.
        const char quote = *p++;
        while (p < m_end && *p != quote && *p != '<')
            ++p;
        if (p == m_end || *p != quote)
            return failAt(p);
        ++p;
    }
}

// Reads up to and past the end tag. Unbroken text is returned as a view of the input without
// copying; otherwise the view is of m_scratch and lasts until the next text is assembled. `chunk`
// marks the start of the run not yet copied. With `keep` false the bytes are still checked, but
// `text` may hold only the last run.
bool XmlPropertyListParser::readText(Tag tag, bool keep, std::string_view& text) {
    // endTags is indexed by Tag, so a tag added to one and not the other must not compile.
    static_assert(std::size(endTags) == static_cast<std::size_t>(Tag::data) + 1);
    const char* chunk = m_position;
    const char* p = m_position;
    bool assembled = false;
    // Text split by a reference, comment or CDATA section is assembled in m_scratch. (Appending by
    // pointer and length: the iterator-pair overload is quadratic with clang 14 and libstdc++ 12.)
    const auto flush = [&](const char* upTo) {
        if (!keep)
            return;
        // Cleared at the first split only, so later runs are added to the earlier ones.
        if (!assembled) {
            m_scratch.clear();
            assembled = true;
        }
        m_scratch.append(chunk, static_cast<std::size_t>(upTo - chunk));
    };
    for (;;) {
        p = skipPlainText(p, m_end);
        if (p == m_end)
            return fail(Reason::truncated, p);
        if (static_cast<unsigned char>(*p) >= 0x80) {
            const std::size_t length = Utf8Text::sequenceLength(p, m_end);
            if (length == 0)
                return fail(Reason::invalidText, p);
            p += length;
            continue;
        }
        if (*p == '&') {
            const Reference reference = readReference(p, m_end);
            if (reference.length == 0)
                return fail(Reason::invalidText, p);
            // For "a&lt;b" this copies "a", adds '<' and restarts the run at "b", giving "a<b". A
            // bare ampersand has length 1 and simply stays in the current run.
            if (reference.length > 1) {
                flush(p);
                if (keep)
                    Utf8Text::append(m_scratch, reference.codePoint);
                chunk = p + reference.length;
            }
            p += reference.length;
            continue;
        }
        // *p == '<'
        if (p + 1 < m_end && p[1] == '/') {
            // Remembered because the text stops here, while the cursor moves past the end tag.
            const char* textEnd = p;
            const std::string_view expected = endTags[static_cast<std::size_t>(tag)];
            if (matchesEndTag(p, m_end, static_cast<std::size_t>(tag), expected)) {
                m_position = p + expected.size();
            } else {
                // The end tag with spaces before its '>', or a wrong one
                m_position = p;
                TagToken end;
                if (!readTag(end))
                    return false;
                // The tag is known to be a closing one from the "</" seen above, so only its name
                // is compared.
                if (end.tag != tag)
                    return fail(Reason::malformed, end.at);
            }
            if (assembled) {
                flush(textEnd);
                text = m_scratch;
            } else {
                text = std::string_view(chunk, static_cast<std::size_t>(textEnd - chunk));
            }
            return true;
        }
        // startsWith() looks at m_position, so the cursor has to catch up with `p` first.
        m_position = p;
        if (startsWith("<!--")) {
            // The run ends before the comment and resumes after it: "ab<!--x-->cd" reads as
            // "abcd".
            flush(p);
            const char* comment = p;
            p = commentEnd(p, m_end);
            if (!p)
                return fail(Reason::truncated, comment);
            chunk = p;
            continue;
        }
        if (startsWith("<![CDATA[")) {
            flush(p);
            // Nine is the length of "<![CDATA[".
            const char* content = p + 9;
            const char* close = find(content, m_end, "]]>");
            if (!close)
                return fail(Reason::truncated, p);
            // The main loop jumps over this content, so its UTF-8 is checked here. Markup
            // characters in it are literal and need no decoding.
            if (!Utf8Text::isValid(content, close))
                return fail(Reason::invalidText, p);
            if (keep)
                m_scratch.append(content, static_cast<std::size_t>(close - content));
            p = chunk = close + 3;
            continue;
        }
        // What remains is a child element or other markup, which has no place inside text.
        return fail(Reason::malformed, p);
    }
}

[[gnu::always_inline]] inline bool XmlPropertyListParser::skipMisc() {
    // A local cursor: stores through m_position inside the loop could alias the text being read.
    const char* p = m_position;
    for (;;) {
        while (p < m_end && is(*p, space))
            ++p;
        if (!isCommentStart(p, m_end)) {
            m_position = p;
            return true;
        }
        const char* comment = p;
        p = commentEnd(p, m_end);
        if (!p) {
            // The callers here return at once on false and do not use the position again.
            m_position = nullptr;
            return fail(Reason::truncated, comment);
        }
    }
}

bool XmlPropertyListParser::skipDoctype() {
    // Nine is the length of "<!DOCTYPE". m_position stays at the start until the end is found, so
    // failures are reported there.
    const char* p = m_position + 9;
    // Declarations between '[' and ']' have a '>' of their own, which must not end the DOCTYPE.
    bool inInternalSubset = false;
    while (p < m_end) {
        const char c = *p;
        // Quoted text is jumped over whole, so a '>' or a bracket inside it does not count.
        if (c == '"' || c == '\'') {
            const auto* close =
                static_cast<const char*>(std::memchr(p + 1, c, static_cast<std::size_t>(m_end - p - 1)));
            if (!close)
                return fail(Reason::truncated, m_position);
            p = close + 1;
            continue;
        }
        // Skipped as a unit because an apostrophe in a comment would otherwise be taken for an
        // opening quote.
        if (inInternalSubset && m_end - p >= 4 && std::memcmp(p, "<!--", 4) == 0) {
            p = commentEnd(p, m_end);
            if (!p)
                return fail(Reason::truncated, m_position);
            continue;
        }
        if (c == '[') {
            inInternalSubset = true;
        } else if (c == ']') {
            inInternalSubset = false;
        } else if (c == '>' && !inInternalSubset) {
            m_position = p + 1;
            return true;
        }
        ++p;
    }
    return fail(Reason::truncated, m_position);
}

bool XmlPropertyListParser::skipProcessingInstruction() {
    // Starts after "<?", so the question mark of "<?>" is not also used as the beginning of its
    // end.
    const char* close = find(m_position + 2, m_end, "?>");
    if (!close)
        return fail(Reason::truncated, m_position);
    m_position = close + 2;
    return true;
}

// The length is tested first, so close to the end of the input the answer is false and nothing is
// read beyond it.
bool XmlPropertyListParser::startsWith(std::string_view prefix) const {
    return static_cast<std::size_t>(m_end - m_position) >= prefix.size() &&
           std::memcmp(m_position, prefix.data(), prefix.size()) == 0;
}

} // namespace quillory
