/*
 * Declares the two output forms and the one call that serialises a root dictionary.
 */
#pragma once

#include "plist/PlistValue.h"

#include <QByteArray>

namespace quillory {

enum class PropertyListFormat { xml, binary };

class PropertyListWriter final {
public:
    static QByteArray write(const PlistValue::Dictionary& dictionary, PropertyListFormat format);
};

} // namespace quillory
