/*
 * Converts the text of property list scalars (integers, reals, dates and base64 data) to values,
 * and writes integers, reals and dates back as text. Text that breaks a form's rules yields an
 * empty optional or false. Numbers and dates may have XML whitespace around them, while base64 may
 * have it anywhere. Dates are seconds from 2001-01-01T00:00:00Z and pass through a pair of
 * day-count functions that undo each other. One classifier serves both the parsing and the
 * checking of reals, so the two must go on accepting the same texts.
 */
#include "plist/XmlScalarFormat.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillory {

namespace {

constexpr std::int64_t secondsPerDay = 86400;
// Held unsigned so that parsed magnitudes compare with it directly; one more than this is the
// magnitude of the smallest std::int64_t.
constexpr std::uint64_t int64Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Narrows the view without copying, so the result is valid only as long as the caller's characters
// are. Text of whitespace alone becomes empty.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isXmlSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isXmlSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Only `text` is folded, and only its ASCII letters, so `lowerCase` must already be in lower case.
bool equalsIgnoringCase(std::string_view text, std::string_view lowerCase) {
    if (text.size() != lowerCase.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lowerCase[i])
            return false;
    }
    return true;
}

int digitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Larger than either base in use, so the caller's single test `digit >= base` refuses both
    // stray characters and hex letters in a decimal number.
    return 99;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// from_chars reports values beyond the double range without one; the decimal exponent of the
// leading digit tells an overflow (infinity) from an underflow (zero).
double outOfRangeValue(std::string_view text) {
    std::size_t i = 0;
    std::int64_t leading = 0;
    bool seenSignificant = false;
    std::int64_t integerDigits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        // Leading zeros carry no magnitude: "000123" counts three digits, which puts its leading
        // digit at exponent 2.
        if (text[i] != '0' || seenSignificant) {
            seenSignificant = true;
            ++integerDigits;
        }
    }
    if (seenSignificant)
        leading = integerDigits - 1;
    if (i < text.size() && text[i] == '.') {
        ++i;
        std::int64_t zeros = 0;
        for (; i < text.size() && isDigit(text[i]); ++i) {
            if (!seenSignificant) {
                if (text[i] == '0') {
                    ++zeros;
                } else {
                    seenSignificant = true;
                    // For "0.00012" three zeros precede the 1, so its exponent is -4.
                    leading = -(zeros + 1);
                }
            }
        }
    }
    std::int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negative = text[i++] == '-';
        // The cap keeps a very long exponent from overflowing the integer while leaving it far
        // beyond the range of a double.
        for (; i < text.size() && isDigit(text[i]); ++i)
            exponent = std::min<std::int64_t>(exponent * 10 + (text[i] - '0'), 1'000'000'000);
        if (negative)
            exponent = -exponent;
    }
    // "1e400" gives 0 + 400, hence infinity; "0.001e-400" gives -3 - 400, hence zero. The sign of
    // the sum is enough because only text already found out of range gets here.
    return leading + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

// Days since 1970-01-01 in the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Years are counted from March, which puts the leap day at the end of the year and lets one
    // formula serve all months.
    year -= month <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted first to round down. January
    // of year 0 becomes year -1 and must fall in era -1, or yearOfEra would be negative and wrap.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // The term (153 * m + 2) / 5 is the number of days before month m, with March as 0: April
    // gives 155 / 5 = 31.
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 1970-01-01 itself, era 4 and day 135080 give 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Inverse of daysFromCivil, using the same eras and March-based years; the two must change
// together.
CivilDate civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes the leap days out before dividing by 365, so the last day of a leap year doesn't spill
    // into the next. Day 146096, the last of an era, gives 145999 / 365 = 399.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const unsigned month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // January and February belong to the March-based year before, so they get the year back here.
    return {static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// `month` must be 1 to 12, as it indexes the table. By the century rule 1900 has a February of 28
// days and 2000 one of 29.
unsigned daysInMonth(std::int64_t year, unsigned month) {
    static constexpr std::array<unsigned, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

const std::int64_t referenceDays = daysFromCivil(2001, 1, 1);

enum class RealForm { invalid, nan, infinity, decimal };

// The form of a real's text, with its spaces and sign taken off `text` (and told in `negative`). from_chars
// would also take "inf" and "nan" spelt differently: a decimal must start with a digit or a point.
RealForm realForm(std::string_view& text, bool& negative) {
    text = trimmed(text);
    // `negative` is written only when there is a sign, so callers must set it to false first. Just
    // one sign is taken: "+-5" still starts with a sign afterwards and is invalid.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (equalsIgnoringCase(text, "nan"))
        return RealForm::nan;
    if (equalsIgnoringCase(text, "inf") || equalsIgnoringCase(text, "infinity"))
        return RealForm::infinity;
    if (text.empty() || !(isDigit(text.front()) || text.front() == '.'))
        return RealForm::invalid;
    return RealForm::decimal;
}

// Maps the alphabet to 0 to 63, whitespace to 0x40, '=' to 0x41 and other bytes to 0xFF.
// Everything outside the alphabet has bit 6 set, so several codes can be ORed and tested with one
// comparison against 0x40.
std::array<std::uint8_t, 256> base64Table() {
    std::array<std::uint8_t, 256> table{};
    table.fill(0xFF);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    for (const char c : {' ', '\t', '\n', '\r'})
        table[static_cast<unsigned char>(c)] = 0x40;
    table['='] = 0x41;
    return table;
}

#if defined(__SSE2__)
// The alphabet characters among the sixteen bytes at `p`, or -1 when one of them is neither that nor
// whitespace. Bytes >= 0x80 compare as negative and so fall outside every range.
int base64BlockSextets(const unsigned char* p) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto inRange = [&](char low, char high) {
        // The comparisons are strict, hence the bounds one below and one above.
        return _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8(static_cast<char>(low - 1))),
                             _mm_cmplt_epi8(block, _mm_set1_epi8(static_cast<char>(high + 1))));
    };
    const auto is = [&](char c) { return _mm_cmpeq_epi8(block, _mm_set1_epi8(c)); };
    const __m128i alphabet = _mm_or_si128(_mm_or_si128(inRange('A', 'Z'), inRange('a', 'z')),
                                          _mm_or_si128(inRange('0', '9'), _mm_or_si128(is('+'), is('/'))));
    const __m128i space = _mm_or_si128(_mm_or_si128(is(' '), is('\t')), _mm_or_si128(is('\n'), is('\r')));
    const auto alphabetMask = static_cast<unsigned>(_mm_movemask_epi8(alphabet));
    const auto spaceMask = static_cast<unsigned>(_mm_movemask_epi8(space));
    // Padding is in neither mask, so a block with '=' also gives -1 and is left to the byte loop.
    if ((alphabetMask | spaceMask) != 0xFFFF)
        return -1;
    // Counted in the register: without the POPCNT instruction std::popcount is a library call.
    unsigned count = alphabetMask - ((alphabetMask >> 1) & 0x5555);
    // Sums neighbouring bit pairs, then nibbles, then bytes. A full mask 0xFFFF goes through
    // 0xAAAA, 0x4444 and 0x0808 to 16, which is why the last mask needs five bits.
    count = (count & 0x3333) + ((count >> 2) & 0x3333);
    count = (count + (count >> 4)) & 0x0F0F;
    return static_cast<int>((count + (count >> 8)) & 0x1F);
}
#endif

// Appends at least `width` digits, padded with zeros: 7 with width 2 gives "07". A longer value is
// not cut.
void appendDigits(QByteArray& out, std::uint64_t value, int width) {
    std::array<char, 24> buffer{};
    int length = 0;
    // Digits come out lowest first and are appended in reverse below. Testing at the end gives
    // zero its one digit.
    do {
        buffer[static_cast<std::size_t>(length++)] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = length; i < width; ++i)
        out.append('0');
    while (length > 0)
        out.append(buffer[static_cast<std::size_t>(--length)]);
}

} // namespace

std::optional<PlistValue::Integer> XmlScalarFormat::parseInteger(std::string_view text) {
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // Needs a digit after the prefix: a bare "0x" stays decimal and fails on the 'x'. The sign
    // comes before the prefix, so "-0x10" is -16.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return std::nullopt;
    std::uint64_t magnitude = 0;
    for (const char c : text) {
        const int digit = digitValue(c);
        if (digit >= base)
            return std::nullopt;
        // Beyond UINT64_MAX; checked without a division per digit.
        if (__builtin_mul_overflow(magnitude, static_cast<std::uint64_t>(base), &magnitude) ||
            __builtin_add_overflow(magnitude, static_cast<std::uint64_t>(digit), &magnitude))
            return std::nullopt;
    }
    if (negative) {
        // A negative number may reach 2^63, one more than a positive signed one.
        if (magnitude > int64Max + 1)
            return std::nullopt;
        // Unsigned subtraction wraps to the two's complement bits, which works even for 2^63,
        // where negating a signed value would overflow.
        return PlistValue::Integer{0 - magnitude, false};
    }
    // Marked unsigned only when the value doesn't fit a signed integer, so 5 is signed and
    // 9223372036854775808 is unsigned.
    return PlistValue::Integer{magnitude, magnitude > int64Max};
}

std::optional<double> XmlScalarFormat::parseReal(std::string_view text) {
    bool negative = false;
    double value = 0;
    switch (realForm(text, negative)) {
    case RealForm::invalid:
        return std::nullopt;
    case RealForm::nan:
        value = std::numeric_limits<double>::quiet_NaN();
        break;
    case RealForm::infinity:
        value = std::numeric_limits<double>::infinity();
        break;
    case RealForm::decimal: {
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
        // Refuses trailing characters, as in "1.5x" or "1e", and also text without a digit such as
        // ".", where nothing is consumed. It comes before the range check, so "1e400x" is refused
        // too.
        if (stop != end)
            return std::nullopt;
        if (error == std::errc::result_out_of_range)
            value = outOfRangeValue(text);
        else if (error != std::errc{})
            return std::nullopt;
        break;
    }
    }
    // The sign goes on last, so "-0" keeps its negative zero and "-1e400" becomes minus infinity.
    return negative ? -value : value;
}

bool XmlScalarFormat::isReal(std::string_view text) {
    bool negative = false;
    switch (realForm(text, negative)) {
    case RealForm::invalid:
        return false;
    case RealForm::nan:
    case RealForm::infinity:
        return true;
    case RealForm::decimal:
        break;
    }
    // The decimal form from_chars takes whole: digits with at most one point, at least one digit, then
    // an optional exponent with digits. Values beyond the range of a double are taken too.
    std::size_t i = 0;
    std::size_t digits = 0;
    const auto skipDigits = [&] {
        const std::size_t from = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        return i - from;
    };
    digits += skipDigits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        digits += skipDigits();
    }
    // Digits on either side of the point will do: "5." and ".5" pass, "." doesn't.
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (skipDigits() == 0)
            return false;
    }
    return i == text.size();
}

std::optional<double> XmlScalarFormat::parseDate(std::string_view text) {
    text = trimmed(text);
    // 'd' stands for a digit; other characters must match exactly. The fixed length lets the
    // fields be read at fixed offsets.
    static constexpr std::string_view pattern = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != pattern.size())
        return std::nullopt;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == 'd' ? !isDigit(text[i]) : text[i] != pattern[i])
            return std::nullopt;
    }
    const auto number = [&](std::size_t at, std::size_t length) {
        unsigned value = 0;
        for (std::size_t i = at; i < at + length; ++i)
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
        return value;
    };
    const std::int64_t year = number(0, 4);
    const unsigned month = number(5, 2);
    const unsigned day = number(8, 2);
    const unsigned hour = number(11, 2);
    const unsigned minute = number(14, 2);
    const unsigned second = number(17, 2);
    // The month is tested before daysInMonth is called, which keeps its table index in range. A
    // second of 60 is refused.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    const std::int64_t days = daysFromCivil(year, month, day) - referenceDays;
    // Negative before 2001; 2001-01-02T00:00:01Z gives 86401.
    return static_cast<double>(days * secondsPerDay + hour * 3600 + minute * 60 + second);
}

// With a null `out` the text is only validated. Otherwise bytes are appended as groups complete,
// so `out` may already have grown when false is returned.
bool XmlScalarFormat::decodeBase64(std::string_view text, QByteArray* out) {
    static const std::array<std::uint8_t, 256> table = base64Table();
    // An upper bound, as whitespace counts too: ten characters reserve nine bytes, though they can
    // hold at most seven.
    if (out)
        out->reserve(out->size() + static_cast<qsizetype>(text.size() / 4 * 3 + 3));
    std::uint32_t quantum = 0;
    int sextets = 0;
    int padding = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        // Only validating: a run of eight alphabet characters leaves the group position unchanged,
        // so it can be passed over without tracking the bits. Not after padding, which nothing may follow.
        if (!out && padding == 0) {
#if defined(__SSE2__)
            // Lines with their breaks in sixteen-byte blocks: only the group position is carried.
            while (end - p >= 16) {
                const int count = base64BlockSextets(p);
                if (count < 0)
                    break;
                // Only the position modulo 4 matters: at position 3, a block with 14 alphabet
                // characters leads to 17 & 3 = 1.
                sextets = (sextets + count) & 3;
                p += 16;
            }
#endif
            while (end - p >= 8 && (table[p[0]] | table[p[1]] | table[p[2]] | table[p[3]] | table[p[4]] |
                                    table[p[5]] | table[p[6]] | table[p[7]]) < 0x40)
                p += 8;
            if (p == end)
                break;
        }
        const std::uint8_t code = table[*p++];
        if (code == 0x40)
            continue;
        if (code == 0x41) {
            ++padding;
            continue;
        }
        // Whitespace was skipped above, so a line break may follow padding, but another alphabet
        // character may not.
        if (code == 0xFF || padding > 0)
            return false;
        quantum = quantum << 6 | code;
        if (++sextets == 4) {
            if (out) {
                out->append(static_cast<char>(quantum >> 16));
                out->append(static_cast<char>(quantum >> 8));
                out->append(static_cast<char>(quantum));
            }
            quantum = 0;
            sextets = 0;
        }
    }
    // A final group of two or three characters holds one or two bytes; padding, if any, completes it.
    if (sextets == 1 || (padding > 0 && sextets + padding != 4))
        return false;
    if (out && sextets == 2) {
        out->append(static_cast<char>(quantum >> 4));
    } else if (out && sextets == 3) {
        // Three characters hold 18 bits, of which the lowest two are dropped: "TWE=" gives 79236,
        // whose shifts yield 'M' and 'a'.
        out->append(static_cast<char>(quantum >> 10));
        out->append(static_cast<char>(quantum >> 2));
    }
    return true;
}

// `isUnsigned` decides how the same 64 bits are read. The longest result has 20 characters, so the
// conversion can't run out of room.
void XmlScalarFormat::appendInteger(QByteArray& out, PlistValue::Integer value) {
    std::array<char, 24> buffer{};
    const auto result =
        value.isUnsigned ? std::to_chars(buffer.begin(), buffer.end(), value.bits)
                         : std::to_chars(buffer.begin(), buffer.end(), static_cast<std::int64_t>(value.bits));
    out.append(buffer.data(), result.ptr - buffer.data());
}

void XmlScalarFormat::appendReal(QByteArray& out, double value) {
    if (std::isnan(value)) {
        out.append("nan");
    } else if (std::isinf(value)) {
        // parseReal takes the sign off and reads both spellings back.
        out.append(value < 0 ? "-infinity" : "+infinity");
    } else {
        std::array<char, 32> buffer{};
        // Without a precision, to_chars writes the shortest text that reads back as the same
        // double.
        const auto result = std::to_chars(buffer.begin(), buffer.end(), value);
        out.append(buffer.data(), result.ptr - buffer.data());
    }
}

void XmlScalarFormat::appendDate(QByteArray& out, double secondsSinceReferenceDate) {
    // The limits are the first second of year 0 and the last of year 9999, so the year has four
    // digits and is never negative when cast to unsigned below.
    static const double earliest =
        static_cast<double>((daysFromCivil(0, 1, 1) - referenceDays) * secondsPerDay);
    static const double latest =
        static_cast<double>((daysFromCivil(10000, 1, 1) - referenceDays) * secondsPerDay - 1);
    // NaN is replaced before clamping, which would let it through to an integer conversion that is
    // undefined for it. Infinities end at the limits.
    const double seconds = std::isnan(secondsSinceReferenceDate)
                               ? 0.0
                               : std::clamp(std::floor(secondsSinceReferenceDate), earliest, latest);
    const auto whole = static_cast<std::int64_t>(seconds);
    std::int64_t days = whole / secondsPerDay;
    std::int64_t rest = whole % secondsPerDay;
    // Remainders of negative numbers are negative, so a day is borrowed. For -0.5 the floor is -1,
    // which becomes day -1 and second 86399: 2000-12-31T23:59:59Z.
    if (rest < 0) {
        rest += secondsPerDay;
        --days;
    }
    const CivilDate date = civilFromDays(days + referenceDays);
    appendDigits(out, static_cast<std::uint64_t>(date.year), 4);
    out.append('-');
    appendDigits(out, date.month, 2);
    out.append('-');
    appendDigits(out, date.day, 2);
    out.append('T');
    appendDigits(out, static_cast<std::uint64_t>(rest / 3600), 2);
    out.append(':');
    appendDigits(out, static_cast<std::uint64_t>(rest / 60 % 60), 2);
    out.append(':');
    appendDigits(out, static_cast<std::uint64_t>(rest % 60), 2);
    out.append('Z');
}

} // namespace quillory
