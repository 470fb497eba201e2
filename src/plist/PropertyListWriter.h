#pragma once

#include "plist/PlistValue.h"

#include <QByteArray>

namespace quillory {

enum class PropertyListFormat { xml, binary };

// Every reader, ours and the standard ones, reads back what is written, value for value. The XML form is
// written when asked for and when it can carry every string; a key or string with a character XML 1.0 has
// no form for (most C0 controls, U+FFFE, U+FFFF) makes it the binary form, which carries any string.
class PropertyListWriter final {
public:
    static QByteArray write(const PlistValue::Dictionary& dictionary, PropertyListFormat format);
};

} // namespace quillory
