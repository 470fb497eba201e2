#pragma once

#include "plist/PlistValue.h"
#include "plist/PropertyListWriter.h"

#include <QString>
#include <expected>

namespace quillory {

enum class PropertyListWriteError { unwritable };

// A property list saved as a file, through the confined folder's one atomic write.
class PropertyListFile final {
public:
    // Atomic: the file is replaced only once the whole document is written, and flushed to the disk first.
    // The folder's own path may hold links; the file's name is never followed (a link there is replaced).
    static std::expected<void, PropertyListWriteError>
    write(const QString& path, const PlistValue::Dictionary& dictionary, PropertyListFormat format);
};

} // namespace quillory
