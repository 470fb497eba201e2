/*
 * Loads a file whole into memory and hands the bytes to the binary parser when they carry its
 * magic, otherwise to the XML parser, which thus also judges data that is neither. Trouble with
 * the file comes back as fileUnreadable before any parsing, while a parser's result is passed on
 * unchanged. The dictionary variants take the same path but give the parser the wanted keys.
 */
#include "core/platform/PropertyListReader.h"

#include "core/platform/BinaryPropertyListParser.h"
#include "core/platform/XmlPropertyListParser.h"

#include <QFile>

namespace quillory {

namespace {

// Far above any property list; refusing bigger files keeps a stray disk image from exhausting memory.
constexpr qint64 maxFileSize = qint64{1} << 30;

std::expected<QByteArray, PropertyListReadError> readBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(PropertyListReadError::fileUnreadable);
    const qint64 size = file.size();
    // Exactly 1 GiB (1073741824 bytes) still passes. The check has to come before the buffer of
    // that size is allocated.
    if (size < 0 || size > maxFileSize)
        return std::unexpected(PropertyListReadError::fileUnreadable);
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 total = 0;
    // One read may return less than was asked for, so each continues where the last stopped. Bytes
    // appended after the size was taken are not read.
    while (total < size) {
        const qint64 count = file.read(bytes.data() + total, size - total);
        if (count < 0)
            return std::unexpected(PropertyListReadError::fileUnreadable);
        if (count == 0) // the file shrank meanwhile
            break;
        total += count;
    }
    // Cuts off the uninitialized tail: a file sized 100 that ended after 60 bytes gives 60.
    bytes.truncate(total);
    return bytes;
}

} // namespace

std::expected<PlistValue, PropertyListReadError> PropertyListReader::read(QByteArrayView data) {
    if (BinaryPropertyListParser::hasMagic(data))
        return BinaryPropertyListParser(data).parse();
    return XmlPropertyListParser(data).parse();
}

std::expected<PlistValue, PropertyListReadError> PropertyListReader::readFile(const QString& path) {
    const auto bytes = readBytes(path);
    if (!bytes)
        return std::unexpected(bytes.error());
    return read(*bytes);
}

std::expected<PlistValue::Dictionary, PropertyListReadError>
PropertyListReader::readDictionary(QByteArrayView data, const QStringList& keys) {
    if (BinaryPropertyListParser::hasMagic(data))
        return BinaryPropertyListParser(data).parseDictionary(keys);
    return XmlPropertyListParser(data).parseDictionary(keys);
}

std::expected<PlistValue::Dictionary, PropertyListReadError>
PropertyListReader::readDictionaryFile(const QString& path, const QStringList& keys) {
    const auto bytes = readBytes(path);
    if (!bytes)
        return std::unexpected(bytes.error());
    return readDictionary(*bytes, keys);
}

} // namespace quillory
