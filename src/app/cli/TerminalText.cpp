/*
 * Builds a printable copy of a string one character at a time. Both overloads walk the UTF-16
 * units through one helper, which returns the printed form and sets `consumed`, the step the loop
 * then takes. The overload with a limit measures the printed form, so an escape counts at its full
 * width.
 */
#include "app/cli/TerminalText.h"

#include "core/platform/UnsafeCharacters.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

QString hex(char32_t codePoint, int digits) {
    return QString::number(codePoint, 16).rightJustified(digits, u'0');
}

// The printed form of the character that starts at `index`, and how many units of `text` it takes.
QString printedCharacter(QStringView text, qsizetype index, qsizetype& consumed) {
    const QChar unit = text[index];
    consumed = 1;
    if (unit.isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate()) {
        consumed = 2;
        return text.sliced(index, 2).toString();
    }
    // Whole pairs have returned above, so this unit has no partner. `consumed` stays 1, and the
    // unit after it is looked at by itself.
    if (unit.isSurrogate())
        return QString(QChar::ReplacementCharacter);
    const char32_t codePoint = unit.unicode();
    switch (codePoint) {
    case U'\\':
        return u"\\\\"_s;
    case U'\t':
        return u"\\t"_s;
    case U'\n':
        return u"\\n"_s;
    case U'\r':
        return u"\\r"_s;
    default:
        break;
    }
    if (!UnsafeCharacters::contains(codePoint))
        return QString(unit);
    if (codePoint < 0x80)
        return u"\\x"_s + hex(codePoint, 2);
    return u"\\u"_s + hex(codePoint, 4);
}

} // namespace

QString TerminalText::escaped(QStringView text) {
    QString result;
    result.reserve(text.size());
    qsizetype consumed = 0;
    for (qsizetype index = 0; index < text.size(); index += consumed)
        result += printedCharacter(text, index, consumed);
    return result;
}

QString TerminalText::escaped(QStringView text, qsizetype maximumLength) {
    QString result;
    result.reserve(std::min(text.size(), maximumLength));
    qsizetype consumed = 0;
    for (qsizetype index = 0; index < text.size(); index += consumed) {
        const QString printed = printedCharacter(text, index, consumed);
        // The ellipsis needs a unit of its own unless this character ends the text.
        const qsizetype room = index + consumed == text.size() ? maximumLength : maximumLength - 1;
        // With a limit of 4, "abcd" fits whole because its last character may use all 4 units,
        // while "abcde" stops at the d, which has only 3, and gives "abc" and the ellipsis.
        if (result.size() + printed.size() > room) {
            // With a limit of 0 even the ellipsis would be too long, so the result stays empty.
            if (maximumLength > 0)
                result += u'\u2026';
            return result;
        }
        result += printed;
    }
    return result;
}

} // namespace quillory
