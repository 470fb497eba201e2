#pragma once

#include "plist/PlistValue.h"

#include <QStringList>
#include <optional>
#include <vector>

namespace quillory {

// The key-level difference between two versions of a preferences dictionary: the keys added, removed and
// changed, nested dictionaries entered key by key so that a change deep inside names its whole path
// ("Group/Key"); a dictionary added or removed whole is listed by its keys. Arrays and other values compare
// whole; numbers by value (1 equals 1.0).
class DictionaryDifference final {
public:
    enum class Kind { added, removed, changed };

    struct Change {
        QStringList path;
        Kind kind = Kind::changed;
        // Absent when added or removed.
        std::optional<PlistValue> before;
        std::optional<PlistValue> after;
    };

    // From `before` to `after`, in key order, a dictionary's own changes before those of the keys after it.
    static std::vector<Change> between(const PlistValue::Dictionary& before,
                                       const PlistValue::Dictionary& after);
    // "added", "removed", "changed": the word the command line's data and the window's table use.
    static QString kindName(Kind kind);
    // A value in one short line: strings quoted, numbers and dates as text, data as "<N bytes>", arrays and
    // dictionaries as their size.
    static QString valueText(const PlistValue& value);
};

} // namespace quillory
