#include "core/platform/PropertyListWriter.h"

#include "core/platform/BinaryPropertyListEncoder.h"
#include "core/platform/ConfinedFolder.h"
#include "core/platform/XmlPropertyListEncoder.h"

#include <QFileInfo>

namespace quillory {

QByteArray PropertyListWriter::write(const PlistValue::Dictionary& dictionary, PropertyListFormat format) {
    return format == PropertyListFormat::xml ? XmlPropertyListEncoder::encode(dictionary)
                                             : BinaryPropertyListEncoder::encode(dictionary);
}

std::expected<void, PropertyListWriteError>
PropertyListWriter::writeFile(const QString& path, const PlistValue::Dictionary& dictionary,
                              PropertyListFormat format) {
    const QFileInfo file(path);
    const auto folder = ConfinedFolder::open(file.path());
    if (!folder)
        return std::unexpected(PropertyListWriteError::unwritable);
    const ConfinedFolder::WriteOptions options{ConfinedFolder::Replacement::replaceExisting, 0666, true};
    if (!folder->writeFile(file.fileName(), write(dictionary, format), options))
        return std::unexpected(PropertyListWriteError::unwritable);
    return {};
}

} // namespace quillory
