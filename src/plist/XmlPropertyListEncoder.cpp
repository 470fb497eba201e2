/*
 * Serialises a dictionary as an XML property list by appending to one growing byte array. encode()
 * writes the header and the wrapper around the root, and appendValue() and appendDictionary() call
 * each other to go down through nested containers. The caller has already indented the line when a
 * value is appended, and each value ends its own line with a line feed. The depth passed along is
 * that of the value's own tags, so children are indented at depth + 1.
 */
#include "plist/XmlPropertyListEncoder.h"

#include "plist/Utf8Text.h"
#include "plist/XmlScalarFormat.h"

namespace quillory {

namespace {

// A multiple of 4, so each full line holds whole base64 groups: 76 / 4 * 3 = 57 bytes of data.
constexpr qsizetype base64LineLength = 76;

void appendIndent(QByteArray& out, int depth) {
    for (int i = 0; i < depth; ++i)
        out.append('\t');
}

// Markup characters become entities and control characters (other than tab and line feed, which
// survive as they are) character references, so the text reads back exactly. A lone surrogate has no
// UTF-8 form and is written as U+FFFD.
void appendEscaped(QByteArray& out, const QString& text) {
    const QChar* units = text.constData();
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        char32_t codePoint = units[i].unicode();
        // A valid pair is joined into one code point and the extra step skips its second half:
        // D83D DE00 becomes U+1F600, which takes four bytes in UTF-8. The length test keeps a high
        // surrogate at the very end from reading past the text.
        if (QChar::isHighSurrogate(codePoint) && i + 1 < length && units[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(units[i], units[i + 1]);
            ++i;
        } else if (QChar::isSurrogate(codePoint)) {
            codePoint = QChar::ReplacementCharacter;
        }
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
        case U'\t':
        case U'\n':
            out.append(static_cast<char>(codePoint));
            break;
        default:
            // A carriage return has to be a reference, because XML readers turn a literal one into
            // a line feed. The shortest form is written: 0x0D gives "&#xD;" and 0x1B gives
            // "&#x1B;".
            if (codePoint < 0x20) {
                static constexpr char hex[] = "0123456789ABCDEF";
                out.append("&#x");
                if (codePoint >= 0x10)
                    out.append(hex[codePoint >> 4]);
                out.append(hex[codePoint & 0xF]);
                out.append(';');
            } else {
                Utf8Text::append(out, codePoint);
            }
        }
    }
}

// Only the text is escaped; the tag goes out as it is and must be a plain element name.
void appendElement(QByteArray& out, const char* tag, const QString& text) {
    out.append('<').append(tag).append('>');
    appendEscaped(out, text);
    out.append("</").append(tag).append(">\n");
}

void appendValue(QByteArray& out, const PlistValue& value, int depth);

void appendDictionary(QByteArray& out, const PlistValue::Dictionary& dictionary, int depth) {
    if (dictionary.empty()) {
        out.append("<dict/>\n");
        return;
    }
    out.append("<dict>\n");
    // The map iterates in key order, so equal dictionaries list their keys in the same order
    // however they were filled.
    for (const auto& [key, entry] : dictionary) {
        appendIndent(out, depth + 1);
        appendElement(out, "key", key);
        appendIndent(out, depth + 1);
        appendValue(out, entry, depth + 1);
    }
    appendIndent(out, depth);
    out.append("</dict>\n");
}

void appendValue(QByteArray& out, const PlistValue& value, int depth) {
    switch (value.type()) {
    case PlistValue::Type::Dictionary:
        appendDictionary(out, value.dictionary(), depth);
        break;
    case PlistValue::Type::Array:
        if (value.array().empty()) {
            out.append("<array/>\n");
            break;
        }
        out.append("<array>\n");
        for (const PlistValue& element : value.array()) {
            appendIndent(out, depth + 1);
            appendValue(out, element, depth + 1);
        }
        appendIndent(out, depth);
        out.append("</array>\n");
        break;
    case PlistValue::Type::String:
        appendElement(out, "string", value.string());
        break;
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
        // Empty data gets a one-line element; the branch below would put a line break and
        // indentation between the tags.
        if (encoded.isEmpty()) {
            out.append("<data></data>\n");
            break;
        }
        out.append("<data>\n");
        for (qsizetype at = 0; at < encoded.size(); at += base64LineLength) {
            // Data lines sit at the depth of the tag itself, and their tabs do not count towards
            // the 76 characters.
            appendIndent(out, depth);
            out.append(encoded.mid(at, base64LineLength)).append('\n');
        }
        appendIndent(out, depth);
        out.append("</data>\n");
        break;
    }
    }
}

} // namespace

QByteArray XmlPropertyListEncoder::encode(const PlistValue::Dictionary& dictionary) {
    QByteArray out;
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n");
    // The root starts at depth 0: the plist wrapper adds no level of indentation.
    appendDictionary(out, dictionary, 0);
    out.append("</plist>\n");
    return out;
}

} // namespace quillory
