#pragma once

#include "plist/PlistValue.h"

#include <QByteArrayView>
#include <QString>
#include <expected>

namespace quillory {

// A KConfig file's groups and keys, so that two versions compare by what they say, not by their bytes:
// comments, blank lines, the order of groups and keys and the spaces around "=" make no difference.
class KConfigText final {
public:
    // Keys before the first group header belong to this group, as KConfig has it.
    static inline const QString defaultGroup = QStringLiteral("<default>");

    // Group header ("[General]", "[A][B]" as "A][B") to a dictionary of key to value. A file that is not
    // UTF-8 text, holds a NUL byte, or a line that is neither a header, a comment nor "key=value", is
    // refused with the line it fails on.
    static std::expected<PlistValue::Dictionary, QString> parse(QByteArrayView content);
    // The text of such a dictionary: the default group's keys first, then each group under its header, in
    // the dictionary's order; groups without keys are left out. Refused when parse() would not read it back
    // as the same groups and keys (a value that is no string, a line break, a key that reads as a header).
    static std::expected<QByteArray, QString> write(const PlistValue::Dictionary& groups);
    // `content` (a file parse() takes) changed so that it says `groups`, with as few changed lines as can be:
    // a key whose value differs is written again in its place, a key that is gone is taken out, a new key
    // goes after the last key of its group (a new group at the end, new keys of the default group at the
    // start); comments, blank lines and the order of the rest stay. Refused when `groups` says what no
    // KConfig file can (a value that is no one-line string, a key that holds "=").
    static std::expected<QByteArray, QString> withValues(QByteArrayView content,
                                                         const PlistValue::Dictionary& groups);
};

} // namespace quillory
