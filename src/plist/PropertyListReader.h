#pragma once

#include "plist/PlistValue.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <expected>

namespace quillory {

enum class PropertyListReadError {
    fileUnreadable,   // the file does not exist or cannot be opened or read
    notAPropertyList, // the bytes are no valid property list in any of the three forms
    notADictionary,   // a valid property list whose root is not a dictionary
};

// Reads property lists in the XML, binary and old-style text forms. Never crashes, hangs or leaks on any
// input.
class PropertyListReader final {
public:
    static std::expected<PlistValue, PropertyListReadError> read(QByteArrayView data);
    static std::expected<PlistValue, PropertyListReadError> readFile(const QString& path);

    // The whole document is validated, but only the listed top-level keys of the root dictionary are
    // materialised; the others are skipped. An empty list materialises nothing (a validity check).
    static std::expected<PlistValue::Dictionary, PropertyListReadError>
    readDictionary(QByteArrayView data, const QStringList& keys);
    static std::expected<PlistValue::Dictionary, PropertyListReadError>
    readDictionaryFile(const QString& path, const QStringList& keys);
    // The same from a file the caller opened (non-blocking, at its start), which stays open: the caller
    // already knows where it is and what opening it said.
    static std::expected<PlistValue::Dictionary, PropertyListReadError>
    readDictionaryDescriptor(int descriptor, const QStringList& keys);
};

} // namespace quillory
