#pragma once

#include <QString>
#include <QStringView>

namespace quillory {

// Text from outside (bundle names, other computers' records, file names in the shared folder) made safe to
// print on a terminal: control characters (C0, DEL, C1), line and paragraph separators and the bidirectional
// overrides are written as backslash escapes, a backslash as two, and an unpaired surrogate as U+FFFD (the
// decoders already turn invalid UTF-8 into it). Everything else, wide and combining characters included,
// stays.
class TerminalText final {
public:
    static QString escaped(QStringView text);
};

} // namespace quillory
