#pragma once

#include <QString>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quillory {

// UTF-8 as both text forms of property lists hold it. Inline: the readers call these in their inner loops.
class Utf8Text final {
public:
    // The length of the well-formed UTF-8 sequence at `p` (a byte >= 0x80), or 0: no overlong forms,
    // no surrogates, nothing above U+10FFFF.
    static std::size_t sequenceLength(const char* p, const char* end) {
        const auto byte = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(p[i]); };
        const auto continuation = [&](std::ptrdiff_t i) { return i < end - p && (byte(i) & 0xC0) == 0x80; };
        const unsigned char lead = byte(0);
        if (lead >= 0xC2 && lead <= 0xDF)
            return continuation(1) ? 2 : 0;
        if (lead >= 0xE0 && lead <= 0xEF) {
            if (!continuation(1) || !continuation(2))
                return 0;
            if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) > 0x9F))
                return 0;
            return 3;
        }
        if (lead >= 0xF0 && lead <= 0xF4) {
            if (!continuation(1) || !continuation(2) || !continuation(3))
                return 0;
            if ((lead == 0xF0 && byte(1) < 0x90) || (lead == 0xF4 && byte(1) > 0x8F))
                return 0;
            return 4;
        }
        return 0;
    }

    static bool isValid(const char* p, const char* end) {
        constexpr std::uint64_t highBits = 0x8080808080808080ULL;
        while (p < end) {
            while (end - p >= 8 && (load(p) & highBits) == 0)
                p += 8;
            if (p == end)
                break;
            if (static_cast<unsigned char>(*p) < 0x80) {
                ++p;
                continue;
            }
            const std::size_t length = sequenceLength(p, end);
            if (length == 0)
                return false;
            p += length;
        }
        return true;
    }

    // Onto a std::string or a QByteArray.
    template <typename Bytes> static void append(Bytes& out, char32_t codePoint) {
        if (codePoint < 0x80) {
            out.push_back(static_cast<char>(codePoint));
        } else if (codePoint < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        } else if (codePoint < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        }
    }

    // QString::fromUtf8() drops a leading byte order mark, but inside a value U+FEFF is a character like any
    // other.
    static QString decode(std::string_view text) {
        constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
        qsizetype marks = 0;
        while (text.starts_with(byteOrderMark)) {
            text.remove_prefix(byteOrderMark.size());
            ++marks;
        }
        const QString rest = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        return marks == 0 ? rest : QString(marks, QChar(0xFEFF)) + rest;
    }

    // The word tricks read the first byte as the lowest one.
    static_assert(std::endian::native == std::endian::little);
    static std::uint64_t load(const char* p) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, sizeof word);
        return word;
    }
};

} // namespace quillory
