#include "app/cli/TerminalJson.h"

#include "core/platform/UnsafeCharacters.h"

using namespace Qt::StringLiterals;

namespace quillory {

QString TerminalJson::indented(const QJsonDocument& document) {
    const QString text = QString::fromUtf8(document.toJson(QJsonDocument::Indented));
    QString result;
    result.reserve(text.size());
    for (const QChar unit : text) {
        const char16_t codePoint = unit.unicode();
        // Below U+007F the writer escapes what it must itself, and the rest is the layout (line feeds).
        // Everything at or above it can only stand inside a string, and is never half of a surrogate pair.
        if (codePoint >= 0x7f && UnsafeCharacters::contains(codePoint))
            result += u"\\u"_s + QString::number(codePoint, 16).rightJustified(4, u'0');
        else
            result += unit;
    }
    return result;
}

} // namespace quillory
