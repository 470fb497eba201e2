/*
 * Reads the file system through direct Linux calls: it lists folders, opens files and folders,
 * reports identity, ownership and dates, and reads whole files up to a size limit. Descriptors
 * travel in FileDescriptor, so an early return closes them. Path-based calls mostly open or stat
 * and then share the work with descriptor-based ones: readRegularFile goes through openRegularFile
 * and regularFile to readOpenFile, and a listing by path through openDirectory to the listing by
 * descriptor. Failures come back as an empty optional, a bare errno or an Error with a readable
 * message. No state is kept between calls, but listing or reading moves the position of the
 * descriptor used.
 */
#include "core/platform/FileSystem.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <linux/openat2.h>
#include <memory>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace quillory {

// For a folder at /a/b the message reads "Refused /a/b: it is a folder, not a file"; the refusal
// and path are also kept as fields, so a caller need not parse the text.
FileSystem::Error FileSystem::refused(Refusal refusal, const QString& path, int code) {
    return {u"Refused "_s + path + u": "_s + reasonOf(refusal), code, refusal, path};
}

QString FileSystem::reasonOf(Refusal refusal) {
    // Without a default case the compiler can warn when a new Refusal has no text here; none falls
    // out of the switch to the empty string.
    switch (refusal) {
    case Refusal::none:
        break;
    case Refusal::link:
        return u"it is a symbolic link, which is never followed here"_s;
    case Refusal::folder:
        return u"it is a folder, not a file"_s;
    case Refusal::notAFolder:
        return u"it is not a folder"_s;
    case Refusal::notARegularFile:
        return u"it is not a regular file"_s;
    }
    return {};
}

// A name that passes can be appended to a folder without leaving it or descending further. The
// null character is excluded because the C calls stop at it: "a", null, "b" would reach the kernel
// as "a". Names such as "..." or ".hidden" pass.
bool FileSystem::isSinglePathComponent(const QString& name) {
    return !name.isEmpty() && name != u"."_s && name != u".."_s && !name.contains(u'/') &&
           !name.contains(QChar());
}

// stat follows links, so a link whose target is missing counts as absent, and so does a path that
// cannot be examined, for example for lack of permission.
bool FileSystem::exists(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0;
}

std::optional<std::vector<QString>> FileSystem::listDirectory(const QString& path) {
    std::optional<std::vector<Listed>> listed = listDirectory(openDirectory(path));
    if (!listed)
        return std::nullopt;
    std::vector<QString> result;
    result.reserve(listed->size());
    for (Listed& entry : *listed)
        result.push_back(std::move(entry.name));
    return result;
}

namespace {

// Every entry of an open folder, "." and ".." too, straight from the kernel into one buffer: no directory
// stream, whose opening asks again what the descriptor already is. As a directory stream, it ends at an
// error with the names read before it.
template <typename Each> void readEntries(int folder, const Each& each) {
    // The records are read in place through a cast, so the buffer needs the alignment of dirent64.
    // Each refill overwrites it: a callback must copy whatever it wants to keep.
    alignas(dirent64) char buffer[32768];
    for (;;) {
        const ssize_t count = ::getdents64(folder, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        for (ssize_t offset = 0; offset < count;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
            each(*entry);
            // Records vary in length with their names, so only d_reclen leads to the next one.
            offset += entry->d_reclen;
        }
    }
}

} // namespace

// Reads from the descriptor's current position and leaves it at the end, so a second call on the
// same descriptor finds no entries unless it is rewound. A descriptor from openFolder cannot be
// read this way.
std::optional<std::vector<FileSystem::Listed>> FileSystem::listDirectory(const FileDescriptor& folder) {
    if (!folder.isValid())
        return std::nullopt;
    std::vector<std::pair<QByteArray, unsigned char>> names;
    readEntries(folder.get(), [&](const dirent64& entry) {
        // Drops hidden entries along with "." and "..".
        if (entry.d_name[0] != '.')
            names.emplace_back(QByteArray(entry.d_name), entry.d_type);
    });
    // QByteArray compares as unsigned bytes, which is the order of UTF-8 code points.
    std::ranges::sort(names, {}, [](const auto& entry) -> const QByteArray& { return entry.first; });
    const auto kind = [](unsigned char type) {
        switch (type) {
        case DT_DIR:
            return Listed::Kind::folder;
        case DT_LNK:
            return Listed::Kind::link;
        case DT_REG:
            return Listed::Kind::file;
        // Some file systems do not report a type in the listing, so unknown means the caller has
        // to ask for it separately. A link is reported as a link, whatever it points to.
        case DT_UNKNOWN:
            return Listed::Kind::unknown;
        default:
            return Listed::Kind::other;
        }
    };
    std::vector<Listed> result;
    result.reserve(names.size());
    for (const auto& [name, type] : names)
        result.push_back({QFile::decodeName(name), kind(type)});
    return result;
}

std::optional<QSet<QByteArray>> FileSystem::namesIn(const FileDescriptor& folder) {
    // Opening "." anew gives this listing its own position, so it starts at the first entry and
    // leaves the caller's descriptor untouched. It also lets a descriptor from openFolder serve,
    // which could not be read itself. Unlike listDirectory, the result includes hidden names.
    const FileDescriptor listed(::openat(folder.get(), ".", O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC));
    if (!listed.isValid())
        return std::nullopt;
    QSet<QByteArray> names;
    readEntries(listed.get(), [&](const dirent64& entry) {
        if (std::strcmp(entry.d_name, ".") != 0 && std::strcmp(entry.d_name, "..") != 0)
            names.insert(QByteArray(entry.d_name));
    });
    return names;
}

FileDescriptor FileSystem::openDirectory(const QString& path) {
    return FileDescriptor(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC));
}

FileDescriptor FileSystem::openDirectoryAt(const FileDescriptor& folder, const QString& name) {
    return FileDescriptor(::openat(folder.get(), QFile::encodeName(name).constData(),
                                   O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC));
}

QString FileSystem::resolvingSymlinks(const QString& path) {
    // With a null buffer realpath allocates the result, hence the free. It fails when a component
    // is missing, and the path is then returned as given.
    const std::unique_ptr<char, void (*)(void*)> resolved(
        ::realpath(QFile::encodeName(path).constData(), nullptr), std::free);
    return resolved ? QFile::decodeName(resolved.get()) : path;
}

std::expected<void, FileSystem::Error> FileSystem::createFolderIfNeeded(const QString& path) {
    if (exists(path))
        return {};
    // The error_code overload reports failure here instead of throwing. Missing parent folders are
    // created too.
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(path).toStdString(), error);
    if (error)
        return std::unexpected(Error{QString::fromStdString(error.message()) + u": "_s + path});
    return {};
}

std::optional<QDateTime> FileSystem::modificationDate(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    // Nanoseconds are cut to whole milliseconds: 5 s and 123456789 ns give 5123.
    const qint64 milliseconds = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
    return QDateTime::fromMSecsSinceEpoch(milliseconds);
}

std::expected<std::optional<FileSystem::RegularFile>, FileSystem::Error>
FileSystem::openRegularFile(const QString& path) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe, and
    // O_NOCTTY keeps a terminal from becoming the controlling one. The type is checked only
    // afterwards, on the open descriptor, so replacing the path in between cannot change what was
    // checked.
    FileDescriptor descriptor(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    return regularFile(std::move(descriptor), path);
}

// Takes over the descriptor and closes it unless it is returned. An invalid one must come straight
// from the failed open, because the error is taken from errno. An empty optional means the open
// worked but found something other than a regular file.
std::expected<std::optional<FileSystem::RegularFile>, FileSystem::Error>
FileSystem::regularFile(FileDescriptor descriptor, const QString& path) {
    struct stat status {};
    if (!descriptor.isValid() || ::fstat(descriptor.get(), &status) != 0) {
        const int code = errno;
        return std::unexpected(
            Error{u"Cannot open "_s + path + u": "_s + QString::fromLocal8Bit(std::strerror(code)), code});
    }
    if (!S_ISREG(status.st_mode))
        return std::nullopt;
    // Only the permission bits are kept: a mode of 0100644 becomes 0644.
    return RegularFile{std::move(descriptor), static_cast<unsigned>(status.st_mode & 0777u)};
}

// O_PATH needs no read permission on the folder itself. The descriptor serves as a starting point
// for the calls relative to a folder and for identity, not for reading entries.
FileDescriptor FileSystem::openFolder(const QString& path) {
    return FileDescriptor(::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

std::expected<FileDescriptor, int> FileSystem::openForReading(const QString& path) {
    FileDescriptor descriptor(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!descriptor.isValid())
        return std::unexpected(errno);
    return descriptor;
}

std::expected<FileDescriptor, int> FileSystem::openBelowWithoutLinks(const FileDescriptor& folder,
                                                                     const QString& relative) {
    // Must start zeroed: the kernel rejects a non-zero mode when no file is being created.
    open_how how{};
    how.flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // A link in any component fails the open, as does an absolute path or a ".." that climbs above
    // the folder. A kernel without openat2 yields ENOSYS, which the caller receives like any other
    // error.
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
    const long opened =
        ::syscall(SYS_openat2, folder.get(), QFile::encodeName(relative).constData(), &how, sizeof how);
    if (opened < 0)
        return std::unexpected(errno);
    return FileDescriptor(static_cast<int>(opened));
}

// Device and inode together name a file, so two paths that reach the same one, through links or
// hard links, compare equal.
std::optional<FileSystem::Identity> FileSystem::identity(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return Identity{static_cast<unsigned long long>(status.st_dev),
                    static_cast<unsigned long long>(status.st_ino)};
}

std::optional<FileSystem::Identity> FileSystem::identity(const FileDescriptor& open) {
    struct stat status {};
    if (!open.isValid() || ::fstat(open.get(), &status) != 0)
        return std::nullopt;
    return Identity{static_cast<unsigned long long>(status.st_dev),
                    static_cast<unsigned long long>(status.st_ino)};
}

namespace {

// With flags 0 a link is followed, so the identity and folder flag are those of its target, and a
// dangling link gives nothing. AT_FDCWD as the folder makes this an ordinary path lookup.
std::optional<FileSystem::Entry> entryRelativeTo(int folder, const QString& name) {
    struct stat status {};
    if (::fstatat(folder, QFile::encodeName(name).constData(), &status, 0) != 0)
        return std::nullopt;
    return FileSystem::Entry{
        {static_cast<unsigned long long>(status.st_dev), static_cast<unsigned long long>(status.st_ino)},
        S_ISDIR(status.st_mode)};
}

} // namespace

std::optional<FileSystem::Entry> FileSystem::entryAt(const FileDescriptor& folder, const QString& name) {
    return entryRelativeTo(folder.get(), name);
}

std::optional<FileSystem::Entry> FileSystem::entry(const QString& path) {
    return entryRelativeTo(AT_FDCWD, path);
}

std::expected<FileDescriptor, int> FileSystem::openForReadingAt(const FileDescriptor& folder,
                                                                const QString& relative) {
    FileDescriptor descriptor(::openat(folder.get(), QFile::encodeName(relative).constData(),
                                       O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!descriptor.isValid())
        return std::unexpected(errno);
    return descriptor;
}

namespace {

QString nameOfUser(uid_t user) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry yields success with a null result, so both are checked; the number
    // then stands in for the name. The name points into the buffer and is decoded into a copy
    // before that goes away.
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QFile::decodeName(found->pw_name);
    return QString::number(user);
}

QString nameOfGroup(gid_t group) {
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->gr_name)
        return QFile::decodeName(found->gr_name);
    return QString::number(group);
}

} // namespace

std::optional<FileSystem::Ownership> FileSystem::ownership(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return Ownership{nameOfUser(status.st_uid), nameOfGroup(status.st_gid), status.st_mode & 0777u,
                     status.st_uid == ::geteuid()};
}

unsigned FileSystem::openFileLimit() {
    rlimit limit{};
    // The cap of 1u << 30 below keeps a huge limit within unsigned; an unlimited or unreadable one
    // counts as 1024.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1024;
    return static_cast<unsigned>(std::min<rlim_t>(limit.rlim_cur, 1u << 30));
}

QString FileSystem::userName() {
    return nameOfUser(::geteuid());
}

// Reads from the descriptor's current position to the end and leaves it open. A size passed in
// saves the fstat, but it is only a first estimate: the limit is enforced on the bytes really
// read.
std::expected<QByteArray, FileSystem::Error>
FileSystem::readOpenFile(int descriptor, const QString& path, qint64 maxSize, std::optional<qint64> size) {
    const auto cannotRead = [&](int code) {
        return Error{u"Cannot read "_s + path + u": "_s + QString::fromLocal8Bit(std::strerror(code)), code};
    };
    const auto tooLarge = [&] {
        return Error{
            u"Refused "_s + path + u": it is larger than "_s + QString::number(maxSize) + u" bytes"_s, EFBIG};
    };
    if (!size) {
        struct stat status {};
        if (::fstat(descriptor, &status) != 0)
            return std::unexpected(cannotRead(errno));
        size = qint64(status.st_size);
    }
    if (*size > maxSize)
        return std::unexpected(tooLarge());
    // One byte more than allowed, so a file that grew since fstat is noticed.
    QByteArray data(qsizetype(*size) + 1, Qt::Uninitialized);
    qsizetype total = 0;
    for (;;) {
        if (total == data.size()) {
            if (total > maxSize)
                return std::unexpected(tooLarge());
            // Reached when the file holds more than its reported size, as with files that report
            // 0. With size 10 and maxSize 100 the buffer starts at 11 bytes; if those fill up, it
            // grows to min(101, max(22, 4096)) = 101, and filling that too proves the file too
            // large.
            data.resize(std::min<qsizetype>(qsizetype(maxSize) + 1, std::max<qsizetype>(total * 2, 4096)));
        }
        const ssize_t count = ::read(descriptor, data.data() + total, size_t(data.size() - total));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::unexpected(cannotRead(errno));
        if (count == 0)
            break;
        total += count;
    }
    if (total > maxSize)
        return std::unexpected(tooLarge());
    data.truncate(total);
    return data;
}

std::expected<QByteArray, FileSystem::Error> FileSystem::readRegularFile(const QString& path,
                                                                         qint64 maxSize) {
    const auto opened = openRegularFile(path);
    if (!opened)
        return std::unexpected(opened.error());
    // The outer result tells whether the open worked, the inner one whether it found a regular
    // file.
    if (!*opened)
        return std::unexpected(Error{u"Not a regular file: "_s + path, EINVAL});
    return readOpenFile((*opened)->descriptor.get(), path, maxSize);
}

} // namespace quillory
