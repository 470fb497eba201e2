/*
 * Turns a dictionary into bytes with the encoder for the requested format.
 */
#include "core/platform/PropertyListWriter.h"

#include "core/platform/BinaryPropertyListEncoder.h"
#include "core/platform/XmlPropertyListEncoder.h"

namespace quillory {

QByteArray PropertyListWriter::write(const PlistValue::Dictionary& dictionary, PropertyListFormat format) {
    // Only xml is tested for, so a format added to the enum would get the binary encoder until it
    // has its own branch.
    return format == PropertyListFormat::xml ? XmlPropertyListEncoder::encode(dictionary)
                                             : BinaryPropertyListEncoder::encode(dictionary);
}

} // namespace quillory
