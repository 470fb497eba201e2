#include "core/platform/ConfinedFolder.h"

#include "core/platform/Log.h"
#include "core/platform/StopPoint.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/vfs.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quillory {

// The result of walking a relative path: the folder holding the last component, and that component
// encoded for system calls. Sharing the descriptor keeps the folder open while this exists,
// whether it was opened by the walk or belongs to the ConfinedFolder itself.
struct ConfinedFolder::Parent {
    std::shared_ptr<const FileDescriptor> descriptor;
    QByteArray name;
    int get() const { return descriptor->get(); }
};

namespace {

// O_NOFOLLOW guards only the final component of a path, which is why folders are opened one name
// at a time.
constexpr int directoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

using Listing = std::unique_ptr<DIR, int (*)(DIR*)>;

// The folder open for reading its entries from the start, or the errno why not. fdopendir takes the
// descriptor over, so it gets its own: a fresh open rather than a dup, whose shared read position would mix
// up two listings of one handle on two threads.
std::expected<Listing, int> openListing(int folder) {
    const int duplicate = ::openat(folder, ".", directoryFlags);
    if (duplicate < 0)
        return std::unexpected(errno);
    Listing directory(::fdopendir(duplicate), ::closedir);
    if (!directory) {
        // When fdopendir fails the descriptor still belongs to us, and closing it could overwrite
        // the errno to be returned.
        const int code = errno;
        ::close(duplicate);
        return std::unexpected(code);
    }
    ::rewinddir(directory.get());
    return directory;
}

// The code travels beside the text so that callers can branch on it, as openCreating() does on
// ENOENT.
ConfinedFolder::Error failure(const QString& what, const QString& path, int code) {
    return {what + u' ' + path + u": "_s + QString::fromLocal8Bit(std::strerror(code)), code};
}

ConfinedFolder::FlushFault& injectedFlushFault() {
    static ConfinedFolder::FlushFault fault;
    return fault;
}

// 0, or the code the flush failed with.
int flushed(ConfinedFolder::Flush kind, int descriptor) {
    if (const ConfinedFolder::FlushFault& fault = injectedFlushFault()) {
        if (const int code = fault(kind))
            return code;
    }
    using enum ConfinedFolder::Flush;
    const int done = kind == fileSystem ? ::syncfs(descriptor)
                     : kind == folder   ? ::fsync(descriptor)
                                        : ::fdatasync(descriptor);
    return done == 0 ? 0 : errno;
}

// Wrong kinds are logged once per path: the registry looks at the same entries every five seconds.
void reportRefusal(const QString& path, FileSystem::Refusal refusal) {
    Log::writeOnce(Log::destination(), path, FileSystem::refused(refusal, path, 0).description);
}

// Why a folder could not be opened without following links, when the entry is of the wrong kind.
FileSystem::Refusal folderRefusal(int folder, const QByteArray& name, int code) {
    if (code != ELOOP && code != ENOTDIR)
        return FileSystem::Refusal::none;
    struct stat status {};
    if (::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))
        return FileSystem::Refusal::link;
    return FileSystem::Refusal::notAFolder;
}

// An entry of the wrong kind is refused with a logged reason; other failures say what the system said.
ConfinedFolder::Error folderFailure(int folder, const QByteArray& name, const QString& path, int code) {
    const FileSystem::Refusal refusal = folderRefusal(folder, name, code);
    if (refusal == FileSystem::Refusal::none)
        return failure(u"Cannot open the folder"_s, path, code);
    reportRefusal(path, refusal);
    // O_DIRECTORY makes a link look like a non-folder (ENOTDIR); callers learn that it was a link.
    return FileSystem::refused(refusal, path, refusal == FileSystem::Refusal::link ? ELOOP : code);
}

// The mode must come from a stat that does not follow links, or a link would be reported as the
// kind of its target.
ConfinedFolder::Kind kindOf(mode_t mode) {
    if (S_ISREG(mode))
        return ConfinedFolder::Kind::file;
    if (S_ISDIR(mode))
        return ConfinedFolder::Kind::folder;
    if (S_ISLNK(mode))
        return ConfinedFolder::Kind::link;
    return ConfinedFolder::Kind::other;
}

// A single write may take only part of the data, so this continues from the bytes already
// accepted. Empty data succeeds without a call.
bool writeAll(int descriptor, QByteArrayView data) {
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t step = ::write(descriptor, data.data() + written, size_t(data.size() - written));
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0) {
            // A write of zero bytes sets no errno, yet callers build their message from it.
            if (step == 0)
                errno = EIO;
            return false;
        }
        written += step;
    }
    return true;
}

// From the start of the source, whatever its current offset; the kernel copies without a round trip through
// our memory where it can.
bool copyAll(int source, int target) {
    // Passing our own offset leaves the source's position alone, while the target's position
    // advances with each copy.
    loff_t offset = 0;
    for (;;) {
        const ssize_t count = ::copy_file_range(source, &offset, target, nullptr, std::size_t{1} << 30, 0);
        if (count == 0)
            return true;
        if (count > 0)
            continue;
        if (errno == EINTR)
            continue;
        // These codes say that the kernel cannot copy between these two files, so plain reads and
        // writes take over. Other codes are real failures.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return false;
        break;
    }
    // The loop below continues at the offset reached so far: if 1 GiB was copied before the
    // refusal, reading starts at 1 GiB and the target already stands there.
    std::vector<char> buffer(std::size_t{1} << 17);
    for (;;) {
        const ssize_t count = ::pread(source, buffer.data(), buffer.size(), offset);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0)
            return true;
        if (!writeAll(target, QByteArrayView(buffer.data(), count)))
            return false;
        // pread does not move the source's position, so the offset advances by hand, once the
        // whole chunk is written.
        offset += count;
    }
}

// Up to `size` bytes from `offset`, however the reads come; fewer only at the end or on a failure.
qsizetype readAt(int descriptor, char* buffer, qsizetype size, qint64 offset) {
    qsizetype done = 0;
    while (done < size) {
        const ssize_t count = ::pread(descriptor, buffer + done, size_t(size - done), offset + done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        done += count;
    }
    return done;
}

constexpr qsizetype comparedChunk = qsizetype{1} << 15;

// Whether the open file holds exactly `data` from its start (its size is known to match).
bool holdsData(int existing, QByteArrayView data) {
    std::vector<char> buffer(comparedChunk);
    for (qsizetype offset = 0; offset < data.size(); offset += comparedChunk) {
        const qsizetype wanted = std::min(comparedChunk, data.size() - offset);
        if (readAt(existing, buffer.data(), wanted, offset) != wanted ||
            std::memcmp(buffer.data(), data.data() + offset, size_t(wanted)) != 0)
            return false;
    }
    return true;
}

// Whether the open file of `size` bytes holds what a copy of the source, read to its end, would write.
bool holdsCopy(int existing, qint64 size, int source) {
    struct stat status {};
    if (::fstat(source, &status) != 0 || qint64(status.st_size) != size)
        return false;
    std::vector<char> theirs(comparedChunk);
    std::vector<char> ours(comparedChunk);
    for (qint64 offset = 0; offset < size; offset += comparedChunk) {
        const auto wanted = qsizetype(std::min<qint64>(comparedChunk, size - offset));
        if (readAt(existing, theirs.data(), wanted, offset) != wanted ||
            readAt(source, ours.data(), wanted, offset) != wanted ||
            std::memcmp(theirs.data(), ours.data(), size_t(wanted)) != 0)
            return false;
    }
    // A source that grew meanwhile would be copied to its new end.
    char more = 0;
    return readAt(source, &more, 1, size) == 0;
}

// Whether `name`, the regular file `seen`, already holds the new bytes; it is then dated now, as a rewrite
// would date it, and flushed when durable. A file changed meanwhile, or a step that fails, leaves it to be
// replaced as any other.
bool keepsSameContent(int folder, const QByteArray& name, const struct stat& seen, bool durable,
                      const std::function<bool(int, qint64)>& holds) {
    // A second link may be someone's own file, which only a rename leaves as it is.
    if (seen.st_nlink != 1)
        return false;
    const FileDescriptor existing(
        ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (!existing.isValid() || ::fstat(existing.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino || opened.st_nlink != 1 ||
        !holds(existing.get(), qint64(opened.st_size)))
        return false;
    struct stat after {};
    if (::fstat(existing.get(), &after) != 0 || after.st_size != opened.st_size ||
        after.st_mtim.tv_sec != opened.st_mtim.tv_sec || after.st_mtim.tv_nsec != opened.st_mtim.tv_nsec ||
        after.st_ctim.tv_sec != opened.st_ctim.tv_sec || after.st_ctim.tv_nsec != opened.st_ctim.tv_nsec)
        return false;
    const timespec now[2]{{0, UTIME_NOW}, {0, UTIME_NOW}};
    return ::futimens(existing.get(), now) == 0 &&
           (!durable || flushed(ConfinedFolder::Flush::file, existing.get()) == 0);
}

bool isPlainName(const QString& component) {
    return FileSystem::isSinglePathComponent(component);
}

// Moves `from` to `to` without ever replacing what stands at `to`; 0, or the errno (EEXIST when something is
// there). RENAME_NOREPLACE where the file system has it; else (network and FUSE mounts among them) a hard
// link and the removal of the old name, just as exclusive: a kill in between leaves both names on one file;
// else (FAT and the like) a look and a plain rename, whose gap only a writer of the same name at that very
// moment could fall into.
int moveExclusively(int fromFolder, const char* from, int toFolder, const char* to) {
    if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    if (::linkat(fromFolder, from, toFolder, to, 0) == 0) {
        if (::unlinkat(fromFolder, from, 0) == 0)
            return 0;
        const int code = errno;
        ::unlinkat(toFolder, to, 0);
        return code;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EMLINK)
        return errno;
    struct stat status {};
    if (::fstatat(toFolder, to, &status, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::renameat(fromFolder, from, toFolder, to) == 0 ? 0 : errno;
}

// How many durable files of one batch on one file system make one flush of the whole file system cheaper
// than a flush of each: below it, a flush of the whole would also wait for whatever else is being written.
constexpr std::size_t wholeFileSystemFlushFrom = 8;

// Whether the file system under the descriptor flushes all it holds, data and entries, in one syncfs, and
// says when that failed: the local disk file systems do; a network or FUSE mount may not, and has each file
// flushed on its own.
bool flushesWhole(int descriptor) {
    struct statfs status {};
    if (::fstatfs(descriptor, &status) != 0)
        return false;
    constexpr unsigned long ext4 = 0xEF53;
    constexpr unsigned long xfs = 0x58465342;
    constexpr unsigned long btrfs = 0x9123683E;
    constexpr unsigned long f2fs = 0xF2F52010;
    const auto type = static_cast<unsigned long>(status.f_type);
    return type == ext4 || type == xfs || type == btrfs || type == f2fs;
}

// Whether syncfs says that writing back what it flushed failed: Linux does from 5.8; before, it returns 0
// all the same, and only each file's own flush tells.
bool reportsWritebackErrors() {
    static const bool reports = [] {
        struct utsname system {};
        int major = 0;
        int minor = 0;
        return ::uname(&system) == 0 && std::sscanf(system.release, "%d.%d", &major, &minor) == 2 &&
               (major > 5 || (major == 5 && minor >= 8));
    }();
    return reports;
}

// After a rename that must survive a power cut: the folder's entry is what the rename changed.
int flushFolder(int folder) {
    const int code = flushed(ConfinedFolder::Flush::folder, folder);
    // Some file systems cannot flush a folder, and a read-only one has nothing to flush.
    return code == EINVAL || code == EROFS || code == ENOTSUP ? 0 : code;
}

} // namespace

ConfinedFolder::ConfinedFolder(std::shared_ptr<const FileDescriptor> descriptor, QString path)
    : m_descriptor(std::move(descriptor)), m_path(std::move(path)) {}

std::expected<ConfinedFolder, ConfinedFolder::Error> ConfinedFolder::open(const QString& path) {
    // The user chose this folder, links and all; this is the one place where they are followed.
    FileDescriptor descriptor(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor.isValid())
        return std::unexpected(failure(u"Cannot open the folder"_s, path, errno));
    return ConfinedFolder(std::make_shared<const FileDescriptor>(std::move(descriptor)), path);
}

std::expected<ConfinedFolder, ConfinedFolder::Error> ConfinedFolder::openCreating(const QString& path) {
    // Only a missing folder leads to creation; a denied permission or a file in the way is
    // returned as it is.
    if (auto opened = open(path); opened || opened.error().code != ENOENT)
        return opened;
    std::error_code error;
    // Folders that already exist are no error here, so another process creating the same path in
    // the meantime does no harm.
    std::filesystem::create_directories(QFile::encodeName(path).toStdString(), error);
    if (error)
        return std::unexpected(failure(u"Cannot create the folder"_s, path, error.value()));
    return open(path);
}

// Serves messages, logs and the path given to subfolders; the system calls go through descriptors
// and bare names.
QString ConfinedFolder::pathOf(const QString& relative) const {
    return relative.isEmpty() ? m_path : m_path + u'/' + relative;
}

std::expected<ConfinedFolder::Parent, ConfinedFolder::Error>
ConfinedFolder::parentOf(const QString& relative) const {
    const QStringList components = relative.split(u'/');
    if (!std::ranges::all_of(components, isPlainName))
        return std::unexpected(failure(u"Refused the name"_s, pathOf(relative), EINVAL));
    Parent parent{m_descriptor, {}};
    parent.name = QFile::encodeName(components.last());
    // Two folders or more on the way: one look that follows no link, where the kernel has it. Anything it
    // refuses goes the walk below, which tells which component is wrong.
    if (components.size() > 2) {
        open_how how{};
        how.flags = directoryFlags;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
        const QByteArray folders = QFile::encodeName(components.mid(0, components.size() - 1).join(u'/'));
        const long opened = ::syscall(SYS_openat2, parent.get(), folders.constData(), &how, sizeof how);
        if (opened >= 0) {
            parent.descriptor = std::make_shared<const FileDescriptor>(static_cast<int>(opened));
            return parent;
        }
    }
    for (qsizetype index = 0; index + 1 < components.size(); ++index) {
        const QByteArray name = QFile::encodeName(components[index]);
        FileDescriptor next(::openat(parent.get(), name.constData(), directoryFlags));
        if (!next.isValid()) {
            const int code = errno;
            const QString path = pathOf(components.mid(0, index + 1).join(u'/'));
            return std::unexpected(folderFailure(parent.get(), name, path, code));
        }
        parent.descriptor = std::make_shared<const FileDescriptor>(std::move(next));
    }
    return parent;
}

std::expected<ConfinedFolder, ConfinedFolder::Error> ConfinedFolder::folder(const QString& relative) const {
    const auto parent = parentOf(relative);
    if (!parent)
        return std::unexpected(parent.error());
    // The last component gets the same no-follow open as those before it. The new object owns its
    // descriptor and stays usable after this one is gone.
    FileDescriptor descriptor(::openat(parent->get(), parent->name.constData(), directoryFlags));
    if (!descriptor.isValid()) {
        return std::unexpected(folderFailure(parent->get(), parent->name, pathOf(relative), errno));
    }
    return ConfinedFolder(std::make_shared<const FileDescriptor>(std::move(descriptor)), pathOf(relative));
}

std::expected<ConfinedFolder, ConfinedFolder::Error>
ConfinedFolder::createFolderIfNeeded(const QString& relative, unsigned int mode) const {
    const QStringList components = relative.split(u'/');
    if (!std::ranges::all_of(components, isPlainName))
        return std::unexpected(failure(u"Refused the name"_s, pathOf(relative), EINVAL));
    ConfinedFolder current = *this;
    QString done;
    for (const QString& component : components) {
        done = done.isEmpty() ? component : done + u'/' + component;
        // Opened first: it is there nearly always, and then one call does.
        auto next = current.folder(component);
        if (!next && next.error().code == ENOENT) {
            const QByteArray name = QFile::encodeName(component);
            if (::mkdirat(current.m_descriptor->get(), name.constData(), mode) != 0 && errno != EEXIST)
                return std::unexpected(failure(u"Cannot create the folder"_s, pathOf(done), errno));
            next = current.folder(component);
        }
        if (!next)
            return next;
        current = std::move(*next);
    }
    return current;
}

ConfinedFolder::Kind ConfinedFolder::kind(const QString& relative) const {
    const auto parent = parentOf(relative);
    // A parent that is missing, refused or unreadable also counts as absent, so absent does not
    // prove that the name can be created.
    if (!parent)
        return Kind::absent;
    struct stat status {};
    if (::fstatat(parent->get(), parent->name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return Kind::absent;
    return kindOf(status.st_mode);
}

std::expected<std::vector<ConfinedFolder::Entry>, ConfinedFolder::Error> ConfinedFolder::entries() const {
    return list(false);
}

std::expected<std::vector<ConfinedFolder::Entry>, ConfinedFolder::Error>
ConfinedFolder::hiddenEntries() const {
    return list(true);
}

std::expected<std::vector<ConfinedFolder::Entry>, ConfinedFolder::Error>
ConfinedFolder::list(bool hidden) const {
    const auto directory = openListing(m_descriptor->get());
    if (!directory)
        return std::unexpected(failure(u"Cannot list"_s, m_path, directory.error()));
    std::vector<std::pair<QByteArray, Kind>> found;
    errno = 0;
    while (const dirent* entry = ::readdir(directory->get())) {
        const bool isHidden = entry->d_name[0] == '.';
        if (isHidden != hidden || std::strcmp(entry->d_name, ".") == 0 ||
            std::strcmp(entry->d_name, "..") == 0)
            continue;
        Kind kind = Kind::other;
        switch (entry->d_type) {
        case DT_REG:
            kind = Kind::file;
            break;
        case DT_DIR:
            kind = Kind::folder;
            break;
        case DT_LNK:
            kind = Kind::link;
            break;
        case DT_UNKNOWN: {
            struct stat status {};
            kind = ::fstatat(m_descriptor->get(), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0
                       ? kindOf(status.st_mode)
                       : Kind::absent;
            break;
        }
        default:
            break;
        }
        found.emplace_back(entry->d_name, kind);
        errno = 0;
    }
    if (errno != 0)
        return std::unexpected(failure(u"Cannot list"_s, m_path, errno));
    // QByteArray compares as unsigned bytes, which is the order of UTF-8 code points.
    std::ranges::sort(found, {}, &std::pair<QByteArray, Kind>::first);
    std::vector<Entry> result;
    result.reserve(found.size());
    for (const auto& [name, kind] : found)
        result.push_back({QFile::decodeName(name), kind});
    return result;
}

std::expected<FileDescriptor, ConfinedFolder::Error> ConfinedFolder::openFile(const QString& relative) const {
    auto opened = openSized(relative);
    if (!opened)
        return std::unexpected(opened.error());
    return std::move(opened->descriptor);
}

std::expected<ConfinedFolder::SizedFile, ConfinedFolder::Error>
ConfinedFolder::openSized(const QString& relative, bool look) const {
    const auto parent = parentOf(relative);
    if (!parent)
        return std::unexpected(parent.error());
    struct stat status {};
    if (look && ::fstatat(parent->get(), parent->name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(failure(u"Cannot open"_s, pathOf(relative), errno));
    if (look && !S_ISREG(status.st_mode)) {
        const FileSystem::Refusal refusal = refusalOfKind(kindOf(status.st_mode));
        reportRefusal(pathOf(relative), refusal);
        return std::unexpected(
            FileSystem::refused(refusal, pathOf(relative), S_ISLNK(status.st_mode) ? ELOOP : EINVAL));
    }
    // No-follow and non-blocking as well, for whatever was swapped in since the look.
    FileDescriptor descriptor(::openat(parent->get(), parent->name.constData(),
                                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!descriptor.isValid())
        return std::unexpected(failure(u"Cannot open"_s, pathOf(relative), errno));
    if (::fstat(descriptor.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        reportRefusal(pathOf(relative), refusalOfKind(kindOf(status.st_mode)));
        return std::unexpected(
            FileSystem::refused(FileSystem::Refusal::notARegularFile, pathOf(relative), EINVAL));
    }
    return SizedFile{std::move(descriptor), qint64(status.st_size)};
}

std::expected<FileDescriptor, ConfinedFolder::Error> ConfinedFolder::lockFile(const QString& relative) const {
    auto descriptor = openFile(relative);
    if (!descriptor)
        return descriptor;
    int locked = 0;
    do
        locked = ::flock(descriptor->get(), LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        if (errno == EWOULDBLOCK)
            return std::unexpected(Error{pathOf(relative) + u": another process holds it"_s, EWOULDBLOCK});
        // No locks on this file system (ENOLCK, EINVAL, EOPNOTSUPP): unlocked is all there is.
        return descriptor;
    }
    // The name may have gone on to another file between the open and the lock.
    struct stat held {};
    const auto named = identity(relative);
    if (::fstat(descriptor->get(), &held) != 0 || !named ||
        *named != FileSystem::Identity{static_cast<unsigned long long>(held.st_dev),
                                       static_cast<unsigned long long>(held.st_ino)})
        return std::unexpected(Error{pathOf(relative) + u": it moved while it was being locked"_s, ENOENT});
    return descriptor;
}

std::expected<QByteArray, ConfinedFolder::Error> ConfinedFolder::readFile(const QString& relative,
                                                                          qint64 maxSize) const {
    const auto opened = openSized(relative);
    if (!opened)
        return std::unexpected(opened.error());
    return FileSystem::readOpenFile(opened->descriptor.get(), pathOf(relative), maxSize, opened->size);
}

std::expected<QByteArray, ConfinedFolder::Error>
ConfinedFolder::readFile(const QString& relative, qint64 maxSize, const Stamp& seen) const {
    const auto opened = openSized(relative, seen.kind != Kind::file);
    if (!opened)
        return std::unexpected(opened.error());
    return FileSystem::readOpenFile(opened->descriptor.get(), pathOf(relative), maxSize, opened->size);
}

std::optional<QDateTime> ConfinedFolder::modificationDate(const QString& relative) const {
    const auto parent = parentOf(relative);
    struct stat status {};
    // Only regular files have a date here; a link is not resolved and gives nothing.
    if (!parent || ::fstatat(parent->get(), parent->name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode))
        return std::nullopt;
    // Nanoseconds are cut to whole milliseconds: 5 s and 250000000 ns become 5250.
    return QDateTime::fromMSecsSinceEpoch(qint64(status.st_mtim.tv_sec) * 1000 +
                                          status.st_mtim.tv_nsec / 1000000);
}

std::optional<ConfinedFolder::Stamp> ConfinedFolder::stamp(const QString& relative) const {
    const QByteArray path = QFile::encodeName(relative);
    if (path.isEmpty() || path.startsWith('/'))
        return std::nullopt;
    return stampAt(m_descriptor->get(), path);
}

std::optional<ConfinedFolder::Stamp> ConfinedFolder::stampAt(int folder, const QByteArray& path) {
    struct stat status {};
    if (::fstatat(folder, path.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)))
        return std::nullopt;
    const auto nanoseconds = [](const timespec& time) {
        return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
    };
    return Stamp{kindOf(status.st_mode),
                 static_cast<unsigned long long>(status.st_dev),
                 static_cast<unsigned long long>(status.st_ino),
                 qint64(status.st_size),
                 nanoseconds(status.st_mtim),
                 nanoseconds(status.st_ctim)};
}

std::optional<FileSystem::Identity> ConfinedFolder::identity(const QString& relative) const {
    const auto parent = parentOf(relative);
    struct stat status {};
    if (!parent || ::fstatat(parent->get(), parent->name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    // An inode number is unique only within its device, so both are needed. For a link this is the
    // link's own identity, not its target's.
    return FileSystem::Identity{static_cast<unsigned long long>(status.st_dev),
                                static_cast<unsigned long long>(status.st_ino)};
}

ConfinedFolder::StagedWrite::StagedWrite(StagedWrite&& other) noexcept
    : m_folder(std::move(other.m_folder)), m_temporary(std::move(other.m_temporary)),
      m_name(std::move(other.m_name)), m_target(std::move(other.m_target)),
      m_output(std::move(other.m_output)), m_options(other.m_options), m_inPlace(other.m_inPlace),
      m_unchanged(other.m_unchanged), m_checksTarget(other.m_checksTarget), m_seen(other.m_seen),
      m_unflushed(std::move(other.m_unflushed)) {
    other.m_folder.reset();
}

ConfinedFolder::StagedWrite& ConfinedFolder::StagedWrite::operator=(StagedWrite&& other) noexcept {
    if (this != &other) {
        discard();
        m_folder = std::move(other.m_folder);
        other.m_folder.reset();
        m_temporary = std::move(other.m_temporary);
        m_name = std::move(other.m_name);
        m_target = std::move(other.m_target);
        m_output = std::move(other.m_output);
        m_options = other.m_options;
        m_inPlace = other.m_inPlace;
        m_unchanged = other.m_unchanged;
        m_checksTarget = other.m_checksTarget;
        m_seen = other.m_seen;
        m_unflushed = std::move(other.m_unflushed);
    }
    return *this;
}

ConfinedFolder::StagedWrite::~StagedWrite() {
    discard();
}

void ConfinedFolder::StagedWrite::discard() {
    // Gone on every way out but a rename that took it into place.
    if (m_folder)
        ::unlinkat(m_folder->get(), m_temporary.constData(), 0);
    m_folder.reset();
}

std::expected<ConfinedFolder::StagedWrite, ConfinedFolder::Error>
ConfinedFolder::stage(const QString& relative, const WriteOptions& options,
                      const std::function<bool(int)>& fill, const std::function<bool(int, qint64)>& holds,
                      const char* inPlace) const {
    auto parent = parentOf(relative);
    if (!parent)
        return std::unexpected(parent.error());
    const int folder = parent->get();
    StagedWrite staged;
    staged.m_target = pathOf(relative);
    // A replaced file keeps its permissions: preferences may be private to the user.
    struct stat existing {};
    const bool replacesFile =
        options.replacement != Replacement::keepExisting &&
        ::fstatat(folder, parent->name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(existing.st_mode);
    if (replacesFile && options.replacement == Replacement::replaceChanged &&
        keepsSameContent(folder, parent->name, existing, options.durable, holds)) {
        staged.m_unchanged = true;
        return staged;
    }
    staged.m_temporary = QFile::encodeName(temporaryName(QFile::decodeName(parent->name)));
    staged.m_output =
        FileDescriptor(::openat(folder, staged.m_temporary.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, options.mode));
    if (!staged.m_output.isValid())
        return std::unexpected(failure(u"Cannot write"_s, staged.m_target, errno));
    staged.m_folder = std::move(parent->descriptor);
    staged.m_name = std::move(parent->name);
    staged.m_options = options;
    staged.m_inPlace = inPlace;
    if (replacesFile)
        (void)::fchmod(staged.m_output.get(), existing.st_mode & 07777);
    if (!fill(staged.m_output.get()))
        return std::unexpected(failure(u"Cannot write"_s, staged.m_target, errno));
    StopPoint::reached("written");
    return staged;
}

void ConfinedFolder::setFlushFaultForTesting(FlushFault fault) {
    injectedFlushFault() = std::move(fault);
}

std::vector<std::expected<ConfinedFolder::WriteResult, ConfinedFolder::Error>>
ConfinedFolder::commit(std::span<StagedWrite* const> writes) {
    std::vector<std::expected<WriteResult, Error>> results(writes.size(), WriteResult::written);
    const auto fail = [&](std::size_t index, const QString& what, int code) {
        results[index] = std::unexpected(failure(what, writes[index]->m_target, code));
        writes[index]->discard();
    };
    // Where each durable file's folder is, and whether its file system is flushed whole for the batch.
    struct Place {
        bool identified = false;
        dev_t device = 0;
        ino_t folder = 0;
        bool whole = false;
    };
    std::vector<Place> places(writes.size());
    struct FileSystemFlush {
        dev_t device;
        // The batch's own open file on it: syncfs tells a writeback error once to each open file that was
        // open when it happened, so a descriptor another commit may flush at the same time could take it.
        FileDescriptor descriptor;
        std::size_t count;
        int code;
    };
    std::vector<FileSystemFlush> wholes;
    for (std::size_t index = 0; index < writes.size(); ++index) {
        StagedWrite& write = *writes[index];
        if (!write.m_folder) {
            results[index] = write.m_unchanged
                                 ? std::expected<WriteResult, Error>(WriteResult::unchanged)
                                 : std::unexpected(failure(u"Cannot write"_s, write.m_target, EBADF));
            continue;
        }
        struct stat status {};
        if (!write.m_options.durable || ::fstat(write.m_folder->get(), &status) != 0)
            continue;
        places[index] = {true, status.st_dev, status.st_ino, false};
        const auto found = std::ranges::find(wholes, status.st_dev, &FileSystemFlush::device);
        if (found == wholes.end())
            wholes.push_back(
                {status.st_dev, FileDescriptor(::fcntl(write.m_output.get(), F_DUPFD_CLOEXEC, 0)), 1, 0});
        else
            ++found->count;
    }
    // Where many files of the batch share a file system that flushes its whole self in one go, one such
    // flush stands for theirs and their folders': each file's own flush would wait for the disk once each.
    std::erase_if(wholes, [](const FileSystemFlush& flush) {
        return flush.count < wholeFileSystemFlushFrom || !reportsWritebackErrors() ||
               !flushesWhole(flush.descriptor.get());
    });
    for (const FileSystemFlush& flush : wholes)
        Log::debug(Log::general(),
                   QString::number(flush.count) + u" durable files flushed with their file system"_s);
    for (std::size_t index = 0; index < writes.size(); ++index) {
        places[index].whole =
            places[index].identified &&
            std::ranges::find(wholes, places[index].device, &FileSystemFlush::device) != wholes.end();
    }
    bool anyDurable = false;
    // Else every durable file's writeback starts before the first wait, so that the waits overlap.
    for (std::size_t index = 0; index < writes.size(); ++index) {
        StagedWrite& write = *writes[index];
        if (write.m_folder && write.m_options.durable) {
            anyDurable = true;
            if (!places[index].whole)
                (void)::sync_file_range(write.m_output.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
        }
    }
    for (FileSystemFlush& flush : wholes)
        flush.code = flushed(Flush::fileSystem, flush.descriptor.get());
    for (std::size_t index = 0; index < writes.size(); ++index) {
        StagedWrite& write = *writes[index];
        if (!write.m_folder)
            continue;
        if (places[index].whole) {
            if (const int code =
                    std::ranges::find(wholes, places[index].device, &FileSystemFlush::device)->code;
                code != 0) {
                fail(index, u"Cannot write"_s, code);
                continue;
            }
        } else if (const int code = write.m_options.durable ? flushed(Flush::file, write.m_output.get()) : 0;
                   code != 0) {
            fail(index, u"Cannot write"_s, code);
            continue;
        }
        if (!write.m_output.close())
            fail(index, u"Cannot write"_s, errno);
    }
    if (anyDurable)
        StopPoint::reached("flushed");
    std::vector<std::shared_ptr<const FileDescriptor>> renamedIn(writes.size());
    for (std::size_t index = 0; index < writes.size(); ++index) {
        StagedWrite& write = *writes[index];
        if (!write.m_folder)
            continue;
        const int folder = write.m_folder->get();
        // As late as can be: nothing locks a preferences file against its application.
        if (write.m_checksTarget && stampAt(folder, write.m_name) != write.m_seen) {
            results[index] = std::unexpected(
                Error{write.m_target + u" changed meanwhile: it stays as it is"_s, changedMeanwhile});
            write.discard();
            continue;
        }
        if (write.m_options.replacement != Replacement::keepExisting) {
            if (::renameat(folder, write.m_temporary.constData(), folder, write.m_name.constData()) != 0) {
                fail(index, u"Cannot move into place"_s, errno);
                continue;
            }
        } else if (const int moved = moveExclusively(folder, write.m_temporary.constData(), folder,
                                                     write.m_name.constData());
                   moved == EEXIST) {
            results[index] = WriteResult::alreadyExisted;
            write.discard();
            continue;
        } else if (moved != 0) {
            fail(index, u"Cannot move into place"_s, moved);
            continue;
        }
        if (write.m_options.durable)
            renamedIn[index] = write.m_folder;
        write.m_folder.reset();
        if (write.m_inPlace)
            StopPoint::reached(write.m_inPlace);
    }
    // The renames flushed: each folder once (handles opened apart may stand for one folder), or each whole
    // file system once.
    for (FileSystemFlush& flush : wholes) {
        flush.code = 0;
        for (std::size_t index = 0; index < writes.size(); ++index) {
            if (renamedIn[index] && places[index].whole && places[index].device == flush.device) {
                flush.code = flushed(Flush::fileSystem, flush.descriptor.get());
                break;
            }
        }
    }
    struct Flushed {
        dev_t device;
        ino_t folder;
        int code;
    };
    std::vector<Flushed> flushed;
    for (std::size_t index = 0; index < writes.size(); ++index) {
        if (!renamedIn[index])
            continue;
        const Place& place = places[index];
        int code = 0;
        if (place.whole) {
            code = std::ranges::find(wholes, place.device, &FileSystemFlush::device)->code;
        } else {
            auto done = std::ranges::find_if(flushed, [&](const Flushed& other) {
                return place.identified && other.device == place.device && other.folder == place.folder;
            });
            if (done == flushed.end()) {
                // One that cannot be told apart is flushed on its own.
                flushed.push_back({place.device, place.folder, flushFolder(renamedIn[index]->get())});
                done = std::prev(flushed.end());
            }
            code = done->code;
        }
        if (code != 0) {
            // In place all the same: told, not failed, or a caller would take back what it did.
            StagedWrite& write = *writes[index];
            Log::write(write.m_target + u" is in place, but its folder could not be flushed ("_s +
                       QString::fromLocal8Bit(std::strerror(code)) + u"): it may not survive a power loss"_s);
            write.m_unflushed = failure(u"Cannot flush the folder of"_s, write.m_target, code);
        }
    }
    return results;
}

std::expected<ConfinedFolder::WriteResult, ConfinedFolder::Error>
ConfinedFolder::write(const QString& relative, const WriteOptions& options,
                      const std::function<bool(int)>& fill,
                      const std::function<bool(int, qint64)>& holds) const {
    auto staged = stage(relative, options, fill, holds, nullptr);
    if (!staged)
        return std::unexpected(staged.error());
    StagedWrite* const writes[] = {&*staged};
    return std::move(commit(writes).front());
}

std::expected<ConfinedFolder::StagedWrite, ConfinedFolder::Error>
ConfinedFolder::stageFile(const QString& relative, QByteArrayView data, const WriteOptions& options,
                          const char* inPlace) const {
    return stage(
        relative, options, [data](int descriptor) { return writeAll(descriptor, data); },
        [data](int existing, qint64 size) { return size == data.size() && holdsData(existing, data); },
        inPlace);
}

std::expected<ConfinedFolder::StagedWrite, ConfinedFolder::Error>
ConfinedFolder::stageCopy(int sourceDescriptor, const QString& relative, const WriteOptions& options,
                          const char* inPlace) const {
    return stage(
        relative, options,
        [sourceDescriptor](int descriptor) { return copyAll(sourceDescriptor, descriptor); },
        [sourceDescriptor](int existing, qint64 size) { return holdsCopy(existing, size, sourceDescriptor); },
        inPlace);
}

std::expected<ConfinedFolder::WriteResult, ConfinedFolder::Error>
ConfinedFolder::writeFile(const QString& relative, QByteArrayView data, const WriteOptions& options) const {
    return write(
        relative, options, [data](int descriptor) { return writeAll(descriptor, data); },
        [data](int existing, qint64 size) { return size == data.size() && holdsData(existing, data); });
}

std::expected<ConfinedFolder::WriteResult, ConfinedFolder::Error>
ConfinedFolder::writeFile(const QString& relative, QByteArrayView data) const {
    return writeFile(relative, data, WriteOptions{});
}

std::expected<ConfinedFolder::WriteResult, ConfinedFolder::Error>
ConfinedFolder::copyFile(int sourceDescriptor, const QString& relative, const WriteOptions& options) const {
    return write(
        relative, options,
        [sourceDescriptor](int descriptor) { return copyAll(sourceDescriptor, descriptor); },
        [sourceDescriptor](int existing, qint64 size) {
            return holdsCopy(existing, size, sourceDescriptor);
        });
}

std::expected<void, ConfinedFolder::Error> ConfinedFolder::rename(const QString& from, const QString& to,
                                                                  Replacement replacement) const {
    const auto source = parentOf(from);
    if (!source)
        return std::unexpected(source.error());
    const auto target = parentOf(to);
    if (!target)
        return std::unexpected(target.error());
    int code = 0;
    if (replacement == Replacement::replaceExisting)
        code =
            ::renameat(source->get(), source->name.constData(), target->get(), target->name.constData()) == 0
                ? 0
                : errno;
    else
        code =
            moveExclusively(source->get(), source->name.constData(), target->get(), target->name.constData());
    if (code != 0)
        return std::unexpected(failure(u"Cannot rename "_s + pathOf(from) + u" to"_s, pathOf(to), code));
    return {};
}

std::expected<void, ConfinedFolder::Error> ConfinedFolder::removeFile(const QString& relative) const {
    const auto parent = parentOf(relative);
    if (!parent)
        return std::unexpected(parent.error());
    // With no flags this does not remove folders, and a link is removed itself, not its target.
    if (::unlinkat(parent->get(), parent->name.constData(), 0) != 0)
        return std::unexpected(failure(u"Cannot remove"_s, pathOf(relative), errno));
    return {};
}

FileSystem::Refusal ConfinedFolder::refusalOfKind(Kind kind) {
    switch (kind) {
    case Kind::link:
        return FileSystem::Refusal::link;
    case Kind::folder:
        return FileSystem::Refusal::folder;
    default:
        return FileSystem::Refusal::notARegularFile;
    }
}

bool ConfinedFolder::isTemporaryName(const QString& name) {
    // Must match what temporaryName() builds, such as ".notes.plist.quillory-1a2b3c". A 64-bit
    // number has at most 13 digits in base 36.
    static const QRegularExpression pattern(u"^\\..+\\.quillory-[0-9a-z]{1,13}$"_s);
    return pattern.match(name).hasMatch();
}

QString ConfinedFolder::temporaryName(const QString& name) {
    // Hidden, so listings never show a file still being written; short enough for any file system's limit.
    QString stem = name;
    // Measured in encoded bytes, as one character may take several. The longest name is 1 + 200 +
    // 10 + 13 = 224 bytes.
    while (QFile::encodeName(stem).size() > 200)
        stem.chop(1);
    // The random part keeps two writers of the same file from sharing a temporary.
    return u'.' + stem + u".quillory-"_s + QString::number(QRandomGenerator::global()->generate64(), 36);
}

int ConfinedFolder::removeStaleTemporaries(std::chrono::seconds age) const {
    const auto directory = openListing(m_descriptor->get());
    if (!directory)
        return 0;
    // The age spares files that another process may still be writing.
    const qint64 cutoff = QDateTime::currentSecsSinceEpoch() - age.count();
    int removed = 0;
    while (const dirent* entry = ::readdir(directory->get())) {
        // Hidden names are what entries() leaves out, so the folder is read directly here.
        // Subfolders are not searched.
        if (entry->d_name[0] != '.' || !isTemporaryName(QFile::decodeName(entry->d_name)))
            continue;
        struct stat status {};
        // At time 10000 with an age of 3600 the cutoff is 6400: a file changed at 6399 goes, one
        // changed at 6400 stays. A folder with a matching name is kept.
        if (::fstatat(m_descriptor->get(), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !(S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)) || status.st_mtim.tv_sec >= cutoff)
            continue;
        // A file that cannot be removed is left out of the count and does not stop the sweep.
        if (::unlinkat(m_descriptor->get(), entry->d_name, 0) == 0)
            ++removed;
    }
    return removed;
}

} // namespace quillory
