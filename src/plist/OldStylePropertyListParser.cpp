/*
 * Parses a text property list straight from the caller's bytes, with m_position as the shared
 * cursor and m_tree holding the open containers and the result. parse() and parseDictionary()
 * start the tree and run parseDocument(), where parseValues() alternates between beginValue(),
 * which reads a scalar or opens a container, and the punctuation between values. finishValue()
 * marks the enclosing frame as midElement, so a separator or closer must follow. Values that are
 * not wanted go through the same readers with a null output, so their syntax is still checked. The
 * cursor is never rewound, so one parser object serves one parse call.
 */
#include "plist/OldStylePropertyListParser.h"

#include "plist/PropertyListLimits.h"
#include "plist/Utf8Text.h"
#include "plist/XmlScalarFormat.h"

#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillory {

namespace {

// Each value is a separate bit because one character can belong to several classes: 'a' is bare,
// hexDigit and quotedPlain, so its table entry is 1 + 4 + 8 = 13.
enum CharacterClass : std::uint8_t {
    bare = 1,  // may stand in a string without quotes
    space = 2, // separates tokens
    hexDigit = 4,
    quotedPlain = 8, // needs no attention inside a quoted string
};

// Entries from 0x80 up stay zero, so a scan for any class stops at a non-ASCII byte and leaves it
// to the caller.
constexpr std::array<std::uint8_t, 256> characterClasses() {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0; c < 0x80; ++c) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (letter || digit || c == '_' || c == '$' || c == '/' || c == ':' || c == '.' || c == '-')
            classes[static_cast<std::size_t>(c)] |= bare;
        if (digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
            classes[static_cast<std::size_t>(c)] |= hexDigit;
        // Both quote characters are excluded, whichever one opened the string; readQuoted()
        // decides which of them ends it. Line breaks and control characters count as plain, so a
        // quoted string may span lines.
        if (c != '"' && c != '\'' && c != '\\')
            classes[static_cast<std::size_t>(c)] |= quotedPlain;
    }
    for (const char c : {' ', '\t', '\n', '\r', '\f', '\v'})
        classes[static_cast<unsigned char>(c)] |= space;
    return classes;
}

constexpr std::array<std::uint8_t, 256> classes = characterClasses();

// The cast matters where char is signed: a byte such as 0xE9 would otherwise become a negative
// index.
bool is(char c, CharacterClass characterClass) {
    return (classes[static_cast<unsigned char>(c)] & characterClass) != 0;
}

// Quoted text is mostly ASCII without quotes or escapes: skip it sixteen bytes at a time.
const char* skipQuotedPlain(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i doubleQuote = _mm_set1_epi8('"');
    const __m128i singleQuote = _mm_set1_epi8('\'');
    const __m128i backslash = _mm_set1_epi8('\\');
    // Only whole blocks are loaded, so no byte at or past end is read; the remaining 0 to 15 bytes
    // go to the loop below.
    while (end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // The sign bit flags bytes >= 0x80; the comparisons flag the three stops.
        const __m128i stops = _mm_or_si128(
            block,
            _mm_or_si128(_mm_cmpeq_epi8(block, doubleQuote),
                         _mm_or_si128(_mm_cmpeq_epi8(block, singleQuote), _mm_cmpeq_epi8(block, backslash))));
        // Bit i of the mask belongs to byte i, so the count of trailing zeros is the distance to
        // the first stop: a quote at byte 5 gives p + 5.
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
        if (mask != 0)
            return p + std::countr_zero(mask);
        p += 16;
    }
#endif
    // Must stop at the same bytes as the block loop, since it finishes the tail and does the whole
    // job without SSE2.
    while (p < end && is(*p, quotedPlain))
        ++p;
    return p;
}

// The caller must have checked for hexDigit first; whatever is not a digit or a lowercase letter
// is computed as uppercase, as in 'F' - 'A' + 10 = 15.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

// "YYYY-MM-DD HH:MM:SS +HHMM", as GNUstep writes its dates, in seconds since the reference date.
std::optional<double> parseDate(std::string_view text) {
    // In the pattern, d is a digit, s a sign, and other characters stand for themselves. The equal
    // length is what keeps the fixed indices up to text[24] in range.
    static constexpr std::string_view pattern = "dddd-dd-dd dd:dd:dd sdddd";
    if (text.size() != pattern.size())
        return std::nullopt;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = text[i];
        const bool fits = pattern[i] == 'd'   ? c >= '0' && c <= '9'
                          : pattern[i] == 's' ? c == '+' || c == '-'
                                              : c == pattern[i];
        if (!fits)
            return std::nullopt;
    }
    // The calendar part is the XML form's, read by the same rules.
    std::string utc(text.substr(0, 19));
    // Index 10 is the space between day and time: "2001-01-01 00:00:00" becomes
    // "2001-01-01T00:00:00Z".
    utc[10] = 'T';
    utc += 'Z';
    const std::optional<double> local = XmlScalarFormat::parseDate(utc);
    const int hours = (text[21] - '0') * 10 + (text[22] - '0');
    const int minutes = (text[23] - '0') * 10 + (text[24] - '0');
    if (!local || hours > 23 || minutes > 59)
        return std::nullopt;
    // A zone ahead of UTC shows a later clock, so its offset is subtracted: 12:00:00 +0130 gives
    // 5400 seconds and means 10:30:00 UTC.
    const double offset = (hours * 3600.0 + minutes * 60.0) * (text[20] == '-' ? -1 : 1);
    return *local - offset;
}

// The one character of a UTF-8 sequence that Utf8Text::sequenceLength() accepted.
char32_t decodeSequence(const char* p, std::size_t length) {
    // Going through unsigned char avoids sign extension, which would set the high bits of the
    // result. For the two bytes C3 A9, 0x03 << 6 | 0x29 gives U+00E9.
    const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(p[i])); };
    if (length == 2)
        return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    if (length == 3)
        return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    // Reached for every length other than 2 and 3, so the caller must not pass a single-byte
    // sequence.
    return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
}

// After a backslash at p: the character the escape stands for, with p past it; nothing for a malformed one.
std::optional<char32_t> readEscape(const char*& p, const char* end) {
    if (p == end)
        return std::nullopt;
    const char escaped = *p++;
    switch (escaped) {
    case 'a':
        return U'\a';
    case 'b':
        return U'\b';
    case 'f':
        return U'\f';
    case 'n':
        return U'\n';
    case 'r':
        return U'\r';
    case 't':
        return U'\t';
    case 'v':
        return U'\v';
    case 'U':
    case 'u': {
        // Up to four hexadecimal digits name one UTF-16 unit; a pair of them one character beyond U+FFFF.
        const auto unit = [&]() -> std::optional<char32_t> {
            char32_t value = 0;
            int digits = 0;
            // Stops at the first character that is not a hexadecimal digit, so \U41 followed by a
            // space is U+0041 and the space remains text.
            for (; digits < 4 && p < end && is(*p, hexDigit); ++digits)
                value = value * 16 + static_cast<char32_t>(hexValue(*p++));
            return digits == 0 ? std::nullopt : std::optional<char32_t>(value);
        };
        const std::optional<char32_t> first = unit();
        // A low surrogate cannot come first; it is only valid as the second half of a pair.
        if (!first || (*first >= 0xDC00 && *first <= 0xDFFF))
            return std::nullopt;
        if (*first < 0xD800 || *first > 0xDBFF)
            return first;
        if (end - p < 2 || p[0] != '\\' || (p[1] != 'U' && p[1] != 'u'))
            return std::nullopt;
        p += 2;
        const std::optional<char32_t> second = unit();
        if (!second || *second < 0xDC00 || *second > 0xDFFF)
            return std::nullopt;
        // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        return 0x10000 + ((*first - 0xD800) << 10) + (*second - 0xDC00);
    }
    default:
        break;
    }
    if (escaped >= '0' && escaped <= '7') {
        // Up to three octal digits, one character of U+0000..U+00FF.
        auto codePoint = static_cast<char32_t>(escaped - '0');
        for (int digits = 1; digits < 3 && p < end && *p >= '0' && *p <= '7'; ++digits)
            codePoint = codePoint * 8 + static_cast<char32_t>(*p++ - '0');
        return codePoint;
    }
    // p is already past the lead byte, hence p - 1 for the whole sequence and length - 1 for the
    // rest of it.
    if (static_cast<unsigned char>(escaped) >= 0x80) {
        // Any other character stands for itself.
        const std::size_t length = Utf8Text::sequenceLength(p - 1, end);
        if (length == 0)
            return std::nullopt;
        const char32_t codePoint = decodeSequence(p - 1, length);
        p += length - 1;
        return codePoint;
    }
    // Covers the escaped quotes and backslash, and also other ASCII characters without a meaning
    // of their own, such as a line break.
    return static_cast<unsigned char>(escaped);
}

} // namespace

// Only pointers are kept, so the bytes behind the view must outlive the parsing.
OldStylePropertyListParser::OldStylePropertyListParser(QByteArrayView data)
    : m_begin(data.data()), m_end(data.data() + data.size()), m_position(data.data()) {}

bool OldStylePropertyListParser::hasOldStyleStart(QByteArrayView data) {
    const char* p = data.data();
    const char* const end = p + data.size();
    if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
        p += 3;
    while (p < end && is(*p, space))
        ++p;
    // Empty or blank input also counts as old style; parseDocument() then rejects it.
    if (p == end || *p != '<')
        return true;
    ++p;
    if (p < end && *p == '*')
        return true;
    // "<0f bd>" runs through to its '>', while "<plist>" stops at the 'p' and is left to the XML
    // reader.
    while (p < end && (is(*p, hexDigit) || is(*p, space)))
        ++p;
    return p < end && *p == '>';
}

std::expected<PlistValue, PropertyListReadError> OldStylePropertyListParser::parse() {
    m_tree.start(true, false);
    if (!parseDocument())
        return std::unexpected(failure());
    return m_tree.takeRoot();
}

std::expected<PlistValue::Dictionary, PropertyListReadError>
OldStylePropertyListParser::parseDictionary(const QStringList& keys) {
    m_tree.start(false, true);
    // Set before parsing, because readKey() consults the list while the document is being read.
    m_wantedKeys = keys;
    if (!parseDocument())
        return std::unexpected(failure());
    // Checked after the whole document, so a syntax error takes precedence over a root of the
    // wrong type.
    if (!m_rootIsDictionary)
        return std::unexpected(PropertyListReadError::notADictionary);
    return m_tree.takeRootDictionary();
}

PropertyListReadError OldStylePropertyListParser::failure() const {
    // beginValue() has already stepped past the bracket that went too deep, so one is subtracted
    // to report the bracket itself.
    if (m_tooDeep)
        return {PropertyListReadError::tooDeep, m_position - 1 - m_begin};
    // "{ a = " stops at the end and is truncated; "{ a ; }" stops at the ';' and is malformed at
    // offset 4.
    return {m_position == m_end ? PropertyListReadError::truncated : PropertyListReadError::malformed,
            m_position - m_begin};
}

bool OldStylePropertyListParser::parseDocument() {
    if (m_end - m_position >= 3 && std::memcmp(m_position, "\xEF\xBB\xBF", 3) == 0)
        m_position += 3;
    if (!skipSpace() || m_position == m_end)
        return false;
    // Recorded now, since parseValues() moves the cursor past the opening bracket.
    m_rootIsDictionary = *m_position == '{';
    if (!parseValues())
        return false;
    // Only blanks and comments may follow the root; a second value makes the document invalid.
    return skipSpace() && m_position == m_end;
}

// Each turn of the outer loop reads one value, and the inner loop consumes punctuation until
// another value is due or the root is complete. For "( a, b )", the ',' clears midElement, 'b'
// leaves the inner loop as the next value, and ')' closes the array and returns to the root.
bool OldStylePropertyListParser::parseValues() {
    for (;;) {
        if (!beginValue())
            return false;
        for (;;) {
            if (m_tree.atRoot())
                return true;
            // Fetched anew on each turn, because closing a container makes its parent the
            // innermost frame.
            PlistTreeBuilder::Frame& frame = m_tree.innermost();
            if (!skipSpace() || m_position == m_end)
                return false;
            const char c = *m_position;
            const char close = frame.isDictionary ? '}' : ')';
            if (frame.midElement) {
                // A dictionary's last ';' may be left out, and an array may end in a ',', as GNUstep reads
                // them.
                if (c == close) {
                    ++m_position;
                    closeContainer();
                } else if (c == (frame.isDictionary ? ';' : ',')) {
                    ++m_position;
                    frame.midElement = false;
                } else {
                    return false;
                }
                continue;
            }
            // Reached after an opening bracket or a separator, so this accepts "()" and "{}" as
            // well as "(a,)" and "{ a = b; }".
            if (c == close) {
                ++m_position;
                closeContainer();
                continue;
            }
            if (frame.isDictionary && !readKey(frame))
                return false;
            break;
        }
    }
}

// Needs m_position before m_end, which the callers ensure. A scalar is finished here, but a
// container only becomes an element of its parent in closeContainer().
bool OldStylePropertyListParser::beginValue() {
    const bool build = m_tree.building();
    switch (*m_position) {
    case '{':
    case '(':
        ++m_position;
        if (m_tree.openContainer(m_position[-1] == '{', build))
            return true;
        m_tooDeep = true;
        return false;
    case '<':
        if (m_end - m_position >= 2 && m_position[1] == '*') {
            if (!readTyped(build))
                return false;
        } else {
            QByteArray bytes;
            if (!readData(build ? &bytes : nullptr))
                return false;
            if (build)
                m_tree.deliver(PlistValue(std::move(bytes)));
        }
        break;
    default: {
        QString text;
        if (!readString(build ? &text : nullptr))
            return false;
        if (build)
            m_tree.deliver(PlistValue(std::move(text)));
        break;
    }
    }
    finishValue();
    return true;
}

bool OldStylePropertyListParser::readKey(PlistTreeBuilder::Frame& frame) {
    QString key;
    const bool decode = frame.build;
    if (!readString(decode ? &key : nullptr) || !skipSpace() || m_position == m_end || *m_position != '=')
        return false;
    ++m_position;
    if (!skipSpace() || m_position == m_end)
        return false;
    // Without the filter every key of a built dictionary is kept. If the dictionary is not being
    // built, key was never decoded, and the first test keeps it from being looked up.
    frame.buildValue = frame.build && (!frame.filtered || m_wantedKeys.contains(key));
    if (frame.buildValue)
        frame.key = std::move(key);
    return true;
}

void OldStylePropertyListParser::closeContainer() {
    // The order matters: once the container is closed, finishValue() marks its parent rather than
    // the container itself.
    m_tree.closeContainer();
    finishValue();
}

void OldStylePropertyListParser::finishValue() {
    if (!m_tree.atRoot())
        m_tree.innermost().midElement = true;
}

// Returns false only for an unterminated block comment. Reaching the end of the input is a
// success, so callers that need another token test m_position against m_end themselves.
bool OldStylePropertyListParser::skipSpace() {
    const char* p = m_position;
    for (;;) {
        while (p < m_end && is(*p, space))
            ++p;
        if (m_end - p < 2 || p[0] != '/' || (p[1] != '/' && p[1] != '*')) {
            m_position = p;
            return true;
        }
        if (p[1] == '/') {
            const auto* newline =
                static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(m_end - p)));
            // A line comment on the last line may lack its newline and then runs to the end.
            p = newline ? newline + 1 : m_end;
            continue;
        }
        const auto* close =
            static_cast<const char*>(memmem(p + 2, static_cast<std::size_t>(m_end - p - 2), "*/", 2));
        if (!close)
            return false; // an unterminated comment
        p = close + 2;
    }
}

bool OldStylePropertyListParser::readString(QString* out) {
    if (m_position == m_end)
        return false;
    if (*m_position == '"' || *m_position == '\'')
        return readQuoted(out);
    const char* const start = m_position;
    const char* p = m_position;
    // '/' is a bare character, so a comment can start only between tokens: a//b is one string.
    while (p < m_end && is(*p, bare))
        ++p;
    // An empty word is an error, which is also how a stray ',' or an unquoted non-ASCII character
    // is rejected.
    if (p == start)
        return false;
    m_position = p;
    // Bare characters are all ASCII, so Latin-1 yields the same text as UTF-8.
    if (out)
        *out = QString::fromLatin1(start, p - start);
    return true;
}

bool OldStylePropertyListParser::readQuoted(QString* out) {
    const char quote = *m_position++;
    // chunk is the start of the literal text not yet copied. A string without escapes is decoded
    // directly from the input; otherwise the pieces are gathered in m_scratch. For a\tb, "a" is
    // flushed, the tab appended, and "b" flushed at the closing quote.
    const char* chunk = m_position;
    const char* p = m_position;
    bool assembled = false;
    const auto flush = [&](const char* upTo) {
        if (!out)
            return;
        // m_scratch is shared by successive strings, so the first flush must drop what an earlier
        // one left.
        if (!assembled) {
            m_scratch.clear();
            assembled = true;
        }
        m_scratch.append(chunk, static_cast<std::size_t>(upTo - chunk));
    };
    for (;;) {
        p = skipQuotedPlain(p, m_end);
        if (p == m_end)
            return false;
        const char c = *p;
        if (static_cast<unsigned char>(c) >= 0x80) {
            // Checked even when nothing is built, so invalid UTF-8 in an unwanted string still
            // fails the document.
            const std::size_t length = Utf8Text::sequenceLength(p, m_end);
            if (length == 0)
                return false;
            p += length;
            continue;
        }
        if (c == quote) {
            if (out) {
                if (assembled) {
                    flush(p);
                    *out = Utf8Text::decode(m_scratch);
                } else {
                    *out = Utf8Text::decode(std::string_view(chunk, static_cast<std::size_t>(p - chunk)));
                }
            }
            m_position = p + 1;
            return true;
        }
        if (c != '\\') { // the other quote character
            ++p;
            continue;
        }
        // Must come before the escape is appended, to keep the text in order and to clear
        // m_scratch first.
        flush(p);
        ++p;
        const std::optional<char32_t> codePoint = readEscape(p, m_end);
        if (!codePoint)
            return false;
        if (out)
            Utf8Text::append(m_scratch, *codePoint);
        // Skips the source of the escape, so that the next flush copies only what follows it.
        chunk = p;
    }
}

bool OldStylePropertyListParser::readData(QByteArray* out) {
    const char* p = m_position + 1;
    // Holds the first digit of a byte until the second arrives, with -1 for none. Blanks may fall
    // even between the two: "<0 f>" is the single byte 0 * 16 + 15 = 0x0F.
    int high = -1;
    for (;;) {
        while (p < m_end && is(*p, space))
            ++p;
        if (p == m_end)
            return false;
        if (*p == '>') {
            if (high >= 0)
                return false; // an odd number of digits
            m_position = p + 1;
            return true;
        }
        if (!is(*p, hexDigit))
            return false;
        const int value = hexValue(*p++);
        if (high < 0) {
            high = value;
        } else {
            if (out)
                out->append(static_cast<char>(high * 16 + value));
            high = -1;
        }
    }
}

bool OldStylePropertyListParser::readTyped(bool build) {
    // The caller has seen "<*"; the third byte is the type letter, and the text runs from there to
    // '>', so "<*I12>" yields "12".
    if (m_end - m_position < 3)
        return false;
    const char* const content = m_position + 3;
    const auto* close =
        static_cast<const char*>(std::memchr(content, '>', static_cast<std::size_t>(m_end - content)));
    if (!close)
        return false;
    const std::string_view text(content, static_cast<std::size_t>(close - content));
    // Stays empty for an unknown letter or unreadable text. The value is parsed even if it will
    // not be built, so that it is validated too.
    std::optional<PlistValue> value;
    switch (m_position[2]) {
    case 'I':
        if (const auto integer = XmlScalarFormat::parseInteger(text))
            value = integer->isUnsigned ? PlistValue::fromUnsignedInteger(integer->bits)
                                        : PlistValue::fromInteger(static_cast<std::int64_t>(integer->bits));
        break;
    case 'R':
        if (const auto real = XmlScalarFormat::parseReal(text))
            value = PlistValue::fromReal(*real);
        break;
    case 'B':
        if (text == "Y" || text == "N")
            value = PlistValue(text == "Y");
        break;
    case 'D':
        if (const auto seconds = parseDate(text))
            value = PlistValue(PlistValue::Date{*seconds});
        break;
    default:
        break;
    }
    if (!value)
        return false;
    if (build)
        m_tree.deliver(std::move(*value));
    // Moved only on success, so after a failure the cursor still points at the opening '<'.
    m_position = close + 1;
    return true;
}

} // namespace quillory
