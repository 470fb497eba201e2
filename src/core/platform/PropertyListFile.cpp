/*
 * Splits the path into folder and file name, encodes the dictionary in memory and has the confined
 * folder write the bytes. A failure to open the folder and a failure to write both come back as
 * unwritable, without the folder's own error.
 */
#include "core/platform/PropertyListFile.h"

#include "core/platform/ConfinedFolder.h"

#include <QFileInfo>

namespace quillory {

std::expected<void, PropertyListWriteError> PropertyListFile::write(const QString& path,
                                                                    const PlistValue::Dictionary& dictionary,
                                                                    PropertyListFormat format) {
    // A bare "a.plist" splits into the folder "." and the name "a.plist".
    const QFileInfo file(path);
    const auto folder = ConfinedFolder::open(file.path());
    if (!folder)
        return std::unexpected(PropertyListWriteError::unwritable);
    const ConfinedFolder::WriteOptions options{ConfinedFolder::Replacement::replaceExisting, 0666, true};
    if (!folder->writeFile(file.fileName(), PropertyListWriter::write(dictionary, format), options))
        return std::unexpected(PropertyListWriteError::unwritable);
    return {};
}

} // namespace quillory
