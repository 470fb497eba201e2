#include "plist/PropertyListReader.h"

#include "plist/BinaryPropertyListParser.h"
#include "plist/OldStylePropertyListParser.h"
#include "plist/XmlPropertyListParser.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quillory {

namespace {

// Far above any property list; refusing bigger files keeps a stray disk image from exhausting memory.
constexpr qint64 maxFileSize = qint64{1} << 30;

// Reads the whole open file into `buffer`, which keeps its capacity between calls: a catalogue load reads
// thousands of files, and fresh allocations for each would cost more than the reads themselves.
qint64 nanoseconds(const struct timespec& time) {
    return qint64(time.tv_sec) * 1'000'000'000 + qint64(time.tv_nsec);
}

PropertyListFileStamp stampOf(const struct stat& status) {
    return {S_ISREG(status.st_mode),
            static_cast<unsigned long long>(status.st_dev),
            static_cast<unsigned long long>(status.st_ino),
            static_cast<qint64>(status.st_size),
            nanoseconds(status.st_mtim),
            nanoseconds(status.st_ctim)};
}

// `known` is the stamp of the descriptor the caller just took, which spares a second fstat.
std::expected<QByteArrayView, PropertyListReadError>
readDescriptorInto(int descriptor, std::vector<char>& buffer, const PropertyListFileStamp* known = nullptr) {
    PropertyListFileStamp status;
    if (known) {
        status = *known;
    } else {
        struct stat taken {};
        if (::fstat(descriptor, &taken) != 0)
            return std::unexpected(PropertyListReadError::fileUnreadable);
        status = stampOf(taken);
    }
    if (!status.regular || status.size > maxFileSize)
        return std::unexpected(PropertyListReadError::fileUnreadable);
    // One byte more than the size, so a file that grew meanwhile is noticed and read on.
    std::size_t total = 0;
    buffer.resize(std::max<std::size_t>(buffer.size(), static_cast<std::size_t>(status.size) + 1));
    for (;;) {
        if (total == buffer.size()) {
            if (total > static_cast<std::size_t>(maxFileSize))
                return std::unexpected(PropertyListReadError::fileUnreadable);
            buffer.resize(total * 2);
        }
        const ssize_t count = ::read(descriptor, buffer.data() + total, buffer.size() - total);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::unexpected(PropertyListReadError::fileUnreadable);
        if (count == 0)
            break;
        total += static_cast<std::size_t>(count);
        // A regular file reads short only at its end: with every byte the size announced, a read that
        // stopped short of the spare byte was the last, and asking again would only hear the end.
        if (total == static_cast<std::size_t>(status.size) && total < buffer.size())
            break;
    }
    return QByteArrayView(buffer.data(), static_cast<qsizetype>(total));
}

std::expected<QByteArrayView, PropertyListReadError> readInto(const QString& path,
                                                              std::vector<char>& buffer) {
    // Non-blocking, so that a FIFO planted where a property list should be cannot stall the reader.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return std::unexpected(PropertyListReadError::fileUnreadable);
    auto bytes = readDescriptorInto(descriptor, buffer);
    ::close(descriptor);
    return bytes;
}

std::vector<char>& threadBuffer() {
    thread_local std::vector<char> buffer;
    return buffer;
}

// An exceptionally large file should not pin its memory for the life of the thread.
void trim(std::vector<char>& buffer) {
    constexpr std::size_t kept = std::size_t{16} << 20;
    if (buffer.capacity() > kept)
        std::vector<char>().swap(buffer);
}

} // namespace

QString PropertyListReadError::detail() const {
    QString what;
    switch (reason) {
    case fileUnreadable:
        what = QStringLiteral("unreadable");
        break;
    case malformed:
        what = QStringLiteral("malformed");
        break;
    case truncated:
        what = QStringLiteral("cut off");
        break;
    case invalidText:
        what = QStringLiteral("invalid text");
        break;
    case invalidValue:
        what = QStringLiteral("an invalid value");
        break;
    case tooDeep:
        what = QStringLiteral("nested too deep");
        break;
    case notADictionary:
        what = QStringLiteral("not a dictionary");
        break;
    }
    return offset < 0 ? what : what + QStringLiteral(" at byte ") + QString::number(offset);
}

std::expected<PlistValue, PropertyListReadError> PropertyListReader::read(QByteArrayView data) {
    if (BinaryPropertyListParser::hasMagic(data))
        return BinaryPropertyListParser(data).parse();
    if (OldStylePropertyListParser::hasOldStyleStart(data))
        return OldStylePropertyListParser(data).parse();
    return XmlPropertyListParser(data).parse();
}

std::expected<PlistValue, PropertyListReadError> PropertyListReader::readFile(const QString& path) {
    const auto bytes = readInto(path, threadBuffer());
    if (!bytes)
        return std::unexpected(bytes.error());
    auto result = read(*bytes);
    trim(threadBuffer());
    return result;
}

std::expected<PlistValue::Dictionary, PropertyListReadError>
PropertyListReader::readDictionary(QByteArrayView data, const QStringList& keys) {
    if (BinaryPropertyListParser::hasMagic(data))
        return BinaryPropertyListParser(data).parseDictionary(keys);
    if (OldStylePropertyListParser::hasOldStyleStart(data))
        return OldStylePropertyListParser(data).parseDictionary(keys);
    return XmlPropertyListParser(data).parseDictionary(keys);
}

std::expected<PlistValue::Dictionary, PropertyListReadError>
PropertyListReader::readDictionaryDescriptor(int descriptor, const QStringList& keys) {
    const auto bytes = readDescriptorInto(descriptor, threadBuffer());
    if (!bytes)
        return std::unexpected(bytes.error());
    auto result = readDictionary(*bytes, keys);
    trim(threadBuffer());
    return result;
}

std::optional<PropertyListFileStamp> PropertyListReader::stamp(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return std::nullopt;
    return stampOf(status);
}

std::expected<PlistValue::Dictionary, PropertyListReadError>
PropertyListReader::readDictionaryDescriptor(int descriptor, const PropertyListFileStamp& stamp,
                                             const QStringList& keys) {
    const auto bytes = readDescriptorInto(descriptor, threadBuffer(), &stamp);
    if (!bytes)
        return std::unexpected(bytes.error());
    auto result = readDictionary(*bytes, keys);
    trim(threadBuffer());
    return result;
}

std::expected<PlistValue::Dictionary, PropertyListReadError>
PropertyListReader::readDictionaryFile(const QString& path, const QStringList& keys) {
    const auto bytes = readInto(path, threadBuffer());
    if (!bytes)
        return std::unexpected(bytes.error());
    auto result = readDictionary(*bytes, keys);
    trim(threadBuffer());
    return result;
}

} // namespace quillory
