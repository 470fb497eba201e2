#pragma once

#include "plist/PlistValue.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <expected>
#include <optional>

namespace quillory {

// Why a property list could not be read, and where the reader stopped in the bytes.
struct PropertyListReadError {
    enum class Reason {
        fileUnreadable, // the file does not exist or cannot be opened or read
        // The bytes are no valid property list in any of the three forms:
        malformed,    // no property list's structure: an unknown, misplaced or unbalanced element, text or a
                      // byte where none belongs, something after the root
        truncated,    // the bytes end inside the document: in a tag, a value, a comment or a section
        invalidText,  // bytes that are no UTF-8, or a reference to no character
        invalidValue, // an integer, real, date or data that does not read as one
        tooDeep,      // containers nested deeper than PropertyListLimits::maxDepth
        notADictionary, // a valid property list whose root is not a dictionary
    };
    using enum Reason;

    PropertyListReadError(Reason why = fileUnreadable, qint64 at = -1) : reason(why), offset(at) {}

    // Whether the bytes are no property list at all, rather than unreadable or of another root.
    bool isNotAPropertyList() const { return reason != fileUnreadable && reason != notADictionary; }
    // What is wrong and where, worded once for every message: "cut off at byte 120".
    QString detail() const;
    friend bool operator==(const PropertyListReadError&, const PropertyListReadError&) = default;

    Reason reason;
    // The byte where the reader found the fault, from the start of the bytes; -1 where none applies (an
    // unreadable file, a root of another type, a form read without positions).
    qint64 offset;
};

// What one fstat of an open file says of it: whether it is a regular file, and what tells whether its bytes
// changed since (device, inode, size, modification and change time in nanoseconds).
struct PropertyListFileStamp {
    bool regular = false;
    unsigned long long device = 0;
    unsigned long long inode = 0;
    qint64 size = 0;
    qint64 modified = 0;
    qint64 changed = 0;
    friend bool operator==(const PropertyListFileStamp&, const PropertyListFileStamp&) = default;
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
    // The stamp of an open file, for a caller that reads it only when it changed; nothing when fstat fails.
    static std::optional<PropertyListFileStamp> stamp(int descriptor);
    // readDictionaryDescriptor() of a file whose stamp the caller just took, without a second fstat.
    static std::expected<PlistValue::Dictionary, PropertyListReadError>
    readDictionaryDescriptor(int descriptor, const PropertyListFileStamp& stamp, const QStringList& keys);
};

} // namespace quillory
