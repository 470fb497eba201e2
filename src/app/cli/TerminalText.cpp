/*
 * Turns text into a printable form in one pass over its UTF-16 units. Surrogates are settled
 * first, then the characters with a short escape, and what is left is tested by needsEscape() and
 * either copied or written in hexadecimal.
 */
#include "app/cli/TerminalText.h"

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// Characters that move the cursor, start a terminal command or reorder what follows them on the line.
bool needsEscape(char32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7f && codePoint < 0xa0) || codePoint == 0x2028 ||
           codePoint == 0x2029 || (codePoint >= 0x202a && codePoint <= 0x202e) ||
           (codePoint >= 0x2066 && codePoint <= 0x2069);
}

// Pads with zeros to a fixed length: 0x07 with two digits gives "07", 0x9b with four gives "009b".
QString hex(char32_t codePoint, int digits) {
    return QString::number(codePoint, 16).rightJustified(digits, u'0');
}

} // namespace

QString TerminalText::escaped(QStringView text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar unit = text[index];
        // A valid pair is copied whole and the index moved past its second half, which would
        // otherwise be taken for an unpaired surrogate.
        if (unit.isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate()) {
            result += unit;
            result += text[++index];
            continue;
        }
        if (unit.isSurrogate()) {
            result += QChar::ReplacementCharacter;
            continue;
        }
        const char32_t codePoint = unit.unicode();
        switch (codePoint) {
        // Doubled, so a backslash followed by "n" in the text differs from an escaped line feed.
        case U'\\':
            result += u"\\\\"_s;
            continue;
        case U'\t':
            result += u"\\t"_s;
            continue;
        case U'\n':
            result += u"\\n"_s;
            continue;
        case U'\r':
            result += u"\\r"_s;
            continue;
        default:
            break;
        }
        if (!needsEscape(codePoint))
            result += unit;
        else if (codePoint < 0x80)
            result += u"\\x"_s + hex(codePoint, 2);
        else
            result += u"\\u"_s + hex(codePoint, 4);
    }
    return result;
}

} // namespace quillory
