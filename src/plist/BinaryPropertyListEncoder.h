#pragma once

#include "plist/PlistValue.h"

#include <QByteArray>
#include <QHash>
#include <cstdint>
#include <vector>

namespace quillory {

// Writes the binary form ("bplist00") with the narrowest offsets and references that fit. Equal strings
// (most often keys) are stored once; a dictionary {"CF$UID": n} with 0 <= n <= UINT32_MAX is stored as a
// UID, which reads back as the same dictionary.
class BinaryPropertyListEncoder final {
public:
    static QByteArray encode(const PlistValue::Dictionary& dictionary);

private:
    // One object of the file; containers list the indices of their children (a dictionary: keys, then
    // values).
    struct Object {
        const PlistValue* value = nullptr; // a scalar or an array
        const PlistValue::Dictionary* dictionary = nullptr;
        const QString* string = nullptr;
        bool isUid = false;
        std::vector<std::uint64_t> children;
    };

    BinaryPropertyListEncoder() = default;
    Q_DISABLE_COPY_MOVE(BinaryPropertyListEncoder)

    std::uint64_t add(const PlistValue& value);
    std::uint64_t addDictionary(const PlistValue::Dictionary& dictionary);
    std::uint64_t addString(const QString& string);
    static void appendObject(QByteArray& out, const Object& object, std::uint64_t referenceSize);

    std::vector<Object> m_objects;
    QHash<QString, std::uint64_t> m_strings;
};

} // namespace quillory
