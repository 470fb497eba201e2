/*
 * Parses shell-like assignments in one forward pass, with a single cursor, m_position, over a view
 * of the caller's text. value() finds a key and moves the cursor to its value; readValue() then
 * picks the quoted or the bare reader, which consumes the value and the rest of its line, so that
 * the loop resumes at a line start or at the end. peek() and take() check no bounds, so atEnd()
 * has to be tested before either.
 */
#include "platform/linux/EnvironmentFile.h"

namespace quillory {

namespace {

// '\r' counts as a blank so that files saved with CRLF line ends read the same.
bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r';
}

bool isEscapableInDoubleQuotes(QChar c) {
    return c == u'"' || c == u'\\' || c == u'`' || c == u'$';
}

} // namespace

std::optional<QString> EnvironmentFile::value(QStringView text, QStringView key) {
    EnvironmentFile file(text);
    std::optional<QString> found;
    while (!file.atEnd()) {
        file.skipBlanks();
        if (file.atEnd())
            break;
        if (file.peek() == u'#') {
            file.skipLine();
            continue;
        }
        const qsizetype keyStart = file.m_position;
        while (!file.atEnd() && file.peek() != u'=' && file.peek() != u'\n')
            ++file.m_position;
        if (file.atEnd() || file.peek() == u'\n') {
            file.skipLine(); // not an assignment
            continue;
        }
        const QStringView assignedKey = text.sliced(keyStart, file.m_position - keyStart).trimmed();
        ++file.m_position; // '='
        file.skipBlanks();
        std::optional<QString> assigned = file.readValue();
        // A later assignment replaces an earlier one, even with an empty value; a voided one
        // leaves the earlier result standing.
        if (assigned && assignedKey == key)
            found = std::move(assigned);
    }
    return found;
}

void EnvironmentFile::skipBlanks() {
    while (!atEnd() && isBlank(peek()))
        ++m_position;
}

void EnvironmentFile::skipLine() {
    while (!atEnd() && take() != u'\n') {
    }
}

std::optional<QString> EnvironmentFile::readValue() {
    if (atEnd())
        return QString();
    if (peek() == u'"' || peek() == u'\'')
        return readQuoted(take());
    return readBare();
}

std::optional<QString> EnvironmentFile::readQuoted(QChar quote) {
    QString value;
    while (!atEnd()) {
        const QChar c = take();
        if (c == quote) {
            skipLine();
            return value;
        }
        if (quote == u'"' && c == u'\\' && !atEnd()) {
            const QChar next = take();
            if (next == u'\n')
                continue;
            if (!isEscapableInDoubleQuotes(next))
                value += c; // before anything else a backslash stands for itself
            value += next;
            continue;
        }
        value += c;
    }
    // The text ended before the closing quote: everything up to the end is consumed, so value()
    // finds no further assignment.
    return std::nullopt;
}

QString EnvironmentFile::readBare() {
    QString value;
    qsizetype kept = 0; // trailing blanks are dropped, escaped ones are not
    while (!atEnd()) {
        const QChar c = take();
        if (c == u'\n')
            break;
        if (c == u'\\') {
            if (atEnd())
                break;
            const QChar next = take();
            if (next != u'\n')
                value += next;
            kept = value.size();
            continue;
        }
        value += c;
        if (!isBlank(c))
            kept = value.size();
    }
    // For the input a, backslash, blank, blank, the value grows to three characters while kept
    // stops at 2, so the result is a with its one escaped blank.
    value.truncate(kept);
    return value;
}

} // namespace quillory
