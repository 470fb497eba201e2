#pragma once

#include "plist/PlistValue.h"

#include <QByteArray>
#include <optional>

namespace quillory {

// Writes the XML form: UTF-8, tab-indented, every string escaped so that it reads back unchanged. Nothing
// when a key or a string holds a character that XML 1.0 cannot carry (a C0 control other than tab, line
// feed and carriage return, U+FFFE, U+FFFF): no standard reader would read the document.
class XmlPropertyListEncoder final {
public:
    static std::optional<QByteArray> encode(const PlistValue::Dictionary& dictionary);
};

} // namespace quillory
