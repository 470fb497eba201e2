#pragma once

#include <QJsonDocument>
#include <QString>

namespace quillory {

// The indented JSON form of a document, for standard output: the characters that would reorder or hide text
// on a terminal, or drive it (UnsafeCharacters), are written as \uXXXX escapes, which JSON allows in any
// string, so the document stays valid and every value stays the same.
class TerminalJson final {
public:
    static QString indented(const QJsonDocument& document);
};

} // namespace quillory
