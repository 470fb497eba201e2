#pragma once

#include "core/platform/PlistValue.h"

#include <QByteArray>
#include <QString>

#include <expected>

namespace quillory {

enum class PropertyListFormat { xml, binary };

enum class PropertyListWriteError { unwritable };

class PropertyListWriter final {
public:
    static QByteArray write(const PlistValue::Dictionary& dictionary, PropertyListFormat format);
    // Atomic: the file is replaced only once the whole document is written.
    static std::expected<void, PropertyListWriteError> writeFile(const QString& path,
                                                                const PlistValue::Dictionary& dictionary,
                                                                PropertyListFormat format);
};

} // namespace quillory
