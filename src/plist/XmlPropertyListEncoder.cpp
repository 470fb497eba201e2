/*
 * Turns a dictionary into an XML document by walking the value tree recursively, with one growing
 * byte buffer passed down by reference. Containers and their entries call each other through
 * appendValue(), and each element written ends with its own line feed. The caller writes the
 * indent before an element, so the depth passed down is that of the element's own tag. A string
 * XML cannot carry makes the innermost call return false; each caller passes that up at once, and
 * the partly filled buffer is dropped.
 */
#include "plist/XmlPropertyListEncoder.h"

#include "plist/Utf8Text.h"
#include "plist/XmlScalarFormat.h"

namespace quillory {

namespace {

// A multiple of four, so each full line stands for whole bytes: 76 characters for 57.
constexpr qsizetype base64LineLength = 76;

void appendIndent(QByteArray& out, int depth) {
    for (int i = 0; i < depth; ++i)
        out.append('\t');
}

// XML 1.0 has no form at all, not even a character reference, for the other C0 controls and for U+FFFE
// and U+FFFF: standard readers refuse a document that holds one.
bool xmlCarries(char32_t codePoint) {
    return codePoint >= 0x20 ? codePoint != 0xFFFE && codePoint != 0xFFFF
                             : codePoint == U'\t' || codePoint == U'\n' || codePoint == U'\r';
}

// Markup characters become entities and a carriage return a character reference (a reader would turn a
// raw one into a line feed), so the text reads back exactly; false for a character XML cannot carry. A lone
// surrogate has no UTF-8 form and is written as U+FFFD.
bool appendEscaped(QByteArray& out, const QString& text) {
    const QChar* units = text.constData();
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        char32_t codePoint = units[i].unicode();
        // The length test comes before the look at the next unit, so a high surrogate at the very
        // end falls to the branch below. The pair D83D DE00 becomes U+1F600 and takes two steps of
        // i.
        if (QChar::isHighSurrogate(codePoint) && i + 1 < length && units[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(units[i], units[i + 1]);
            ++i;
        } else if (QChar::isSurrogate(codePoint)) {
            codePoint = QChar::ReplacementCharacter;
        }
        // Tested after surrogates are resolved, so it sees whole code points.
        if (!xmlCarries(codePoint))
            return false;
        switch (codePoint) {
        case U'&':
            out.append("&amp;");
            break;
        case U'<':
            out.append("&lt;");
            break;
        case U'>':
            out.append("&gt;");
            break;
        case U'\r':
            out.append("&#xD;");
            break;
        default:
            Utf8Text::append(out, codePoint);
        }
    }
    return true;
}

bool appendElement(QByteArray& out, const char* tag, const QString& text) {
    out.append('<').append(tag).append('>');
    if (!appendEscaped(out, text))
        return false;
    out.append("</").append(tag).append(">\n");
    return true;
}

bool appendValue(QByteArray& out, const PlistValue& value, int depth);

// Expects the caller to have indented the opening tag; on false, `out` is left holding a partial
// element.
bool appendDictionary(QByteArray& out, const PlistValue::Dictionary& dictionary, int depth) {
    if (dictionary.empty()) {
        out.append("<dict/>\n");
        return true;
    }
    out.append("<dict>\n");
    // The map iterates in key order, so equal dictionaries come out with their keys in the same
    // order.
    for (const auto& [key, entry] : dictionary) {
        appendIndent(out, depth + 1);
        if (!appendElement(out, "key", key))
            return false;
        appendIndent(out, depth + 1);
        if (!appendValue(out, entry, depth + 1))
            return false;
    }
    appendIndent(out, depth);
    out.append("</dict>\n");
    return true;
}

bool appendValue(QByteArray& out, const PlistValue& value, int depth) {
    switch (value.type()) {
    case PlistValue::Type::Dictionary:
        return appendDictionary(out, value.dictionary(), depth);
    case PlistValue::Type::Array:
        if (value.array().empty()) {
            out.append("<array/>\n");
            break;
        }
        out.append("<array>\n");
        for (const PlistValue& element : value.array()) {
            appendIndent(out, depth + 1);
            if (!appendValue(out, element, depth + 1))
                return false;
        }
        appendIndent(out, depth);
        out.append("</array>\n");
        break;
    case PlistValue::Type::String:
        return appendElement(out, "string", value.string());
    case PlistValue::Type::Integer:
        out.append("<integer>");
        XmlScalarFormat::appendInteger(out, value.integer());
        out.append("</integer>\n");
        break;
    case PlistValue::Type::Real:
        out.append("<real>");
        XmlScalarFormat::appendReal(out, value.real());
        out.append("</real>\n");
        break;
    case PlistValue::Type::Boolean:
        out.append(value.boolean() ? "<true/>\n" : "<false/>\n");
        break;
    case PlistValue::Type::Date:
        out.append("<date>");
        XmlScalarFormat::appendDate(out, value.date().secondsSinceReferenceDate);
        out.append("</date>\n");
        break;
    case PlistValue::Type::Data: {
        const QByteArray encoded = value.data().toBase64();
        // Handled apart because the wrapped form would put a line feed and tabs between the tags
        // even with no bytes.
        if (encoded.isEmpty()) {
            out.append("<data></data>\n");
            break;
        }
        out.append("<data>\n");
        // mid() stops at the end of the text, so 100 characters give lines of 76 and 24. These
        // lines are indented like the <data> tag itself, not one level deeper.
        for (qsizetype at = 0; at < encoded.size(); at += base64LineLength) {
            appendIndent(out, depth);
            out.append(encoded.mid(at, base64LineLength)).append('\n');
        }
        appendIndent(out, depth);
        out.append("</data>\n");
        break;
    }
    }
    return true;
}

} // namespace

std::optional<QByteArray> XmlPropertyListEncoder::encode(const PlistValue::Dictionary& dictionary) {
    QByteArray out;
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n");
    if (!appendDictionary(out, dictionary, 0))
        return std::nullopt;
    out.append("</plist>\n");
    return out;
}

} // namespace quillory
