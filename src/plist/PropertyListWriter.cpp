/*
 * Turns a root dictionary into bytes, using the XML encoder when xml is asked for and the binary
 * encoder otherwise.
 */
#include "plist/PropertyListWriter.h"

#include "plist/BinaryPropertyListEncoder.h"
#include "plist/XmlPropertyListEncoder.h"

namespace quillory {

QByteArray PropertyListWriter::write(const PlistValue::Dictionary& dictionary, PropertyListFormat format) {
    return format == PropertyListFormat::xml ? XmlPropertyListEncoder::encode(dictionary)
                                             : BinaryPropertyListEncoder::encode(dictionary);
}

} // namespace quillory
