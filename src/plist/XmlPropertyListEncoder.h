#pragma once

#include "plist/PlistValue.h"

#include <QByteArray>

namespace quillory {

// Writes the XML form: UTF-8, tab-indented, every string escaped so that it reads back unchanged.
class XmlPropertyListEncoder final {
public:
    static QByteArray encode(const PlistValue::Dictionary& dictionary);
};

} // namespace quillory
