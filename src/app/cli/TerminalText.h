#pragma once

#include <QString>
#include <QStringView>

namespace quillory {

// Text from outside (bundle names, other computers' records, file names in the shared folder) made safe to
// print on a terminal: the characters that move the cursor, start a terminal command, reorder the line or
// hide themselves (UnsafeCharacters) are written as backslash escapes, a backslash as two, and an unpaired
// surrogate as U+FFFD (the decoders already turn invalid UTF-8 into it). Everything else, wide and combining
// characters included, stays.
class TerminalText final {
public:
    static QString escaped(QStringView text);
    // The same, cut to at most `maximumLength` UTF-16 units with an ellipsis as the last one when it is
    // longer; never inside an escape or a surrogate pair.
    static QString escaped(QStringView text, qsizetype maximumLength);
};

} // namespace quillory
