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
    // Atomic: the file is replaced only once the whole document is written, and flushed to the disk first.
    // The folder's own path may hold links; the file's name is never followed (a link there is replaced).
    static std::expected<void, PropertyListWriteError>
    writeFile(const QString& path, const PlistValue::Dictionary& dictionary, PropertyListFormat format);
};

} // namespace quillory
