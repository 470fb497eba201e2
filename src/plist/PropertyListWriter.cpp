/*
 * Tries the XML encoder when XML is asked for, and uses the binary encoder when that returns
 * nothing or binary was asked for.
 */
#include "plist/PropertyListWriter.h"

#include "plist/BinaryPropertyListEncoder.h"
#include "plist/XmlPropertyListEncoder.h"

namespace quillory {

QByteArray PropertyListWriter::write(const PlistValue::Dictionary& dictionary, PropertyListFormat format) {
    if (format == PropertyListFormat::xml) {
        if (std::optional<QByteArray> xml = XmlPropertyListEncoder::encode(dictionary))
            return *std::move(xml);
    }
    return BinaryPropertyListEncoder::encode(dictionary);
}

} // namespace quillory
