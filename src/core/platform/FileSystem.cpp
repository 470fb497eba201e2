#include "core/platform/FileSystem.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace quillory {

bool FileSystem::isSinglePathComponent(const QString& name) {
    return !name.isEmpty() && name != u"."_s && name != u".."_s && !name.contains(u'/') && !name.contains(QChar());
}

bool FileSystem::exists(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0;
}

std::optional<std::vector<QString>> FileSystem::listDirectory(const QString& path) {
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(QFile::encodeName(path).constData()), ::closedir);
    if (!directory)
        return std::nullopt;
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(directory.get())) {
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    }
    // QByteArray compares as unsigned bytes, which is the order of UTF-8 code points.
    std::ranges::sort(names);
    std::vector<QString> result;
    result.reserve(names.size());
    for (const QByteArray& name : names)
        result.push_back(QFile::decodeName(name));
    return result;
}

QString FileSystem::resolvingSymlinks(const QString& path) {
    const std::unique_ptr<char, void (*)(void*)> resolved(::realpath(QFile::encodeName(path).constData(), nullptr),
                                                          std::free);
    return resolved ? QFile::decodeName(resolved.get()) : path;
}

std::expected<void, FileSystem::Error> FileSystem::createFolderIfNeeded(const QString& path) {
    if (exists(path))
        return {};
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(path).toStdString(), error);
    if (error)
        return std::unexpected(Error{QString::fromStdString(error.message()) + u": "_s + path});
    return {};
}

namespace {

FileSystem::Error systemError(const QString& what, const QString& path) {
    return {what + u' ' + path + u": "_s + QString::fromLocal8Bit(std::strerror(errno))};
}

// Closes on every path out.
class Descriptor final {
public:
    explicit Descriptor(int descriptor) : m_descriptor(descriptor) {}
    ~Descriptor() {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    Q_DISABLE_COPY_MOVE(Descriptor)
    int get() const { return m_descriptor; }
    // close() reports write errors that earlier calls did not.
    bool close() {
        const int descriptor = std::exchange(m_descriptor, -1);
        return ::close(descriptor) == 0;
    }

private:
    int m_descriptor;
};

} // namespace

std::expected<void, FileSystem::Error> FileSystem::copyFile(const QString& source, const QString& target) {
    Descriptor input(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    if (input.get() < 0)
        return std::unexpected(systemError(u"Cannot open"_s, source));
    struct stat status {};
    if (::fstat(input.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        errno = errno ? errno : EINVAL;
        return std::unexpected(systemError(u"Not a regular file:"_s, source));
    }
    Descriptor output(::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                             status.st_mode & 0777));
    if (output.get() < 0)
        return std::unexpected(systemError(u"Cannot create"_s, target));
    // The kernel copies without a round trip through our memory where it can.
    bool copied = true;
    for (;;) {
        const ssize_t count = ::copy_file_range(input.get(), nullptr, output.get(), nullptr, 1 << 30, 0);
        if (count == 0)
            break;
        if (count < 0) {
            copied = errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP;
            if (!copied)
                return std::unexpected(systemError(u"Cannot copy to"_s, target));
            // Fall back to plain reads and writes from where the kernel stopped.
            std::vector<char> buffer(1 << 17);
            for (ssize_t read; (read = ::read(input.get(), buffer.data(), buffer.size())) != 0;) {
                if (read < 0) {
                    if (errno == EINTR)
                        continue;
                    return std::unexpected(systemError(u"Cannot read"_s, source));
                }
                for (ssize_t written = 0; written < read;) {
                    const ssize_t n = ::write(output.get(), buffer.data() + written, static_cast<size_t>(read - written));
                    if (n < 0 && errno != EINTR)
                        return std::unexpected(systemError(u"Cannot write"_s, target));
                    written += std::max<ssize_t>(n, 0);
                }
            }
            break;
        }
    }
    if (!output.close())
        return std::unexpected(systemError(u"Cannot write"_s, target));
    return {};
}

std::expected<void, FileSystem::Error> FileSystem::replace(const QString& source, const QString& target) {
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0)
        return std::unexpected(systemError(u"Cannot move into place"_s, target));
    return {};
}

std::expected<void, FileSystem::Error> FileSystem::setModificationDateToNow(const QString& path) {
    const std::array<timespec, 2> times{timespec{0, UTIME_OMIT}, timespec{0, UTIME_NOW}};
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times.data(), 0) != 0)
        return std::unexpected(systemError(u"Cannot set the date of"_s, path));
    return {};
}

std::optional<QDateTime> FileSystem::modificationDate(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    const qint64 milliseconds = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
    return QDateTime::fromMSecsSinceEpoch(milliseconds);
}

void FileSystem::remove(const QString& path) {
    ::unlink(QFile::encodeName(path).constData());
}

std::expected<void, FileSystem::Error> FileSystem::removeItem(const QString& path) {
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        return std::unexpected(systemError(u"Cannot remove"_s, path));
    return {};
}

QString FileSystem::temporarySibling(const QString& target) {
    // Hidden, so listings of the folder never show a file that is still being written.
    const QFileInfo info(target);
    return info.path() + u"/."_s + info.fileName() + u".quillory-"_s +
           QString::number(QRandomGenerator::global()->generate64(), 36);
}

std::expected<void, FileSystem::Error> FileSystem::copyFileAtomically(const QString& source, const QString& target) {
    const QString temporary = temporarySibling(target);
    auto result = copyFile(source, temporary);
    if (result)
        result = replace(temporary, target);
    if (!result)
        remove(temporary);
    return result;
}

std::expected<void, FileSystem::Error> FileSystem::moveIntoPlace(const QString& source, const QString& target) {
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        return {};
    if (errno != EXDEV)
        return std::unexpected(systemError(u"Cannot move into place"_s, target));
    if (auto copied = copyFileAtomically(source, target); !copied)
        return copied;
    remove(source);
    return {};
}

std::optional<FileSystem::Identity> FileSystem::identity(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return Identity{static_cast<unsigned long long>(status.st_dev), static_cast<unsigned long long>(status.st_ino)};
}

} // namespace quillory
