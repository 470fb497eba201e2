#pragma once

#include "plist/PlistValue.h"

#include <QByteArray>
#include <optional>
#include <string_view>

namespace quillory {

// The text forms of the XML leaf elements, shared by the reader and the writer so that both agree.
class XmlScalarFormat final {
public:
    // Decimal with an optional sign, or hexadecimal after "0x"; INT64_MIN..UINT64_MAX.
    static std::optional<PlistValue::Integer> parseInteger(std::string_view text);
    // Decimal with optional fraction and exponent, or nan / inf / infinity with an optional sign.
    static std::optional<double> parseReal(std::string_view text);
    // Whether parseReal() takes the text, told without converting it.
    static bool isReal(std::string_view text);
    // YYYY-MM-DDTHH:MM:SSZ, as seconds since the reference date.
    static std::optional<double> parseDate(std::string_view text);
    // Base64 with whitespace anywhere; the decoded bytes are appended to `out` when it is not null.
    static bool decodeBase64(std::string_view text, QByteArray* out);

    static void appendInteger(QByteArray& out, PlistValue::Integer value);
    // The shortest text that reads back as the same double.
    static void appendReal(QByteArray& out, double value);
    // Whole seconds (rounded down), clamped to the years 0000..9999; NaN writes the reference date.
    static void appendDate(QByteArray& out, double secondsSinceReferenceDate);
};

} // namespace quillory
