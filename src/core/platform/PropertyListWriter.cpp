#include "core/platform/PropertyListWriter.h"

#include "core/platform/BinaryPropertyListEncoder.h"
#include "core/platform/XmlPropertyListEncoder.h"

#include <QSaveFile>

namespace quillory {

QByteArray PropertyListWriter::write(const PlistValue::Dictionary& dictionary, PropertyListFormat format) {
    return format == PropertyListFormat::xml ? XmlPropertyListEncoder::encode(dictionary)
                                             : BinaryPropertyListEncoder::encode(dictionary);
}

std::expected<void, PropertyListWriteError>
PropertyListWriter::writeFile(const QString& path, const PlistValue::Dictionary& dictionary,
                              PropertyListFormat format) {
    // QSaveFile writes beside the target and renames over it on commit; until then the old file stays.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(PropertyListWriteError::unwritable);
    const QByteArray bytes = write(dictionary, format);
    if (file.write(bytes) != bytes.size() || !file.commit())
        return std::unexpected(PropertyListWriteError::unwritable);
    return {};
}

} // namespace quillory
