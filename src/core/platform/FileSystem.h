#pragma once

#include "core/platform/FileDescriptor.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <expected>
#include <optional>
#include <vector>

namespace quillory {

// The few file-system questions the catalogue asks, answered with single system calls.
class FileSystem final {
public:
    // Why an entry of a folder from outside was refused: it is of the wrong kind for what was asked.
    enum class Refusal {
        none,
        // A symbolic link, which is never followed there.
        link,
        // A folder where a file belongs.
        folder,
        // Anything but a folder where a folder belongs.
        notAFolder,
        // Neither a regular file nor a folder (a FIFO, a device) where a file belongs.
        notARegularFile,
    };

    // The platform's description of a failed operation.
    struct Error {
        QString description;
        // The errno of the step that failed, 0 when none applies.
        int code = 0;
        // For an entry that was refused, why and which; the description is then made from them by refused().
        Refusal refusal = Refusal::none;
        QString path = {};
        friend bool operator==(const Error&, const Error&) = default;
    };
    // The refusal of the entry at `path`: "Refused {path}: {reason}", the one place that says it.
    static Error refused(Refusal refusal, const QString& path, int code);
    // The reason of a refusal, as the user reads it after the path.
    static QString reasonOf(Refusal refusal);

    struct Identity {
        unsigned long long device = 0;
        unsigned long long inode = 0;
        friend bool operator==(const Identity&, const Identity&) = default;
    };

    // Whether a name taken from outside (a bundle, a record in the shared folder) is one plain file name:
    // not empty, not "." or "..", without "/" or NUL, so it cannot steer a path out of its folder.
    static bool isSinglePathComponent(const QString& name);
    // Whether anything exists at the path, following symbolic links (a dangling link does not exist).
    static bool exists(const QString& path);
    // The folder's entries one level deep, hidden names (leading ".") skipped, sorted by their UTF-8 bytes;
    // nothing when the path cannot be listed.
    static std::optional<std::vector<QString>> listDirectory(const QString& path);
    // The same of a folder opened by openDirectory() or openDirectoryAt(), which it reads to its end, with
    // what kind of entry each is as the folder itself tells, links not followed (unknown where the file
    // system does not say).
    struct Listed {
        enum class Kind { unknown, folder, link, file, other };
        QString name;
        Kind kind = Kind::unknown;
    };
    static std::optional<std::vector<Listed>> listDirectory(const FileDescriptor& folder);
    // Every name an open folder holds, hidden ones too, as its bytes; nothing when it cannot be listed.
    static std::optional<QSet<QByteArray>> namesIn(const FileDescriptor& folder);
    // A folder opened to be listed and to look up names relative to it, links followed; invalid when the
    // path is no folder or cannot be opened.
    static FileDescriptor openDirectory(const QString& path);
    // The entry `name` of an open folder, opened as openDirectory() opens a path.
    static FileDescriptor openDirectoryAt(const FileDescriptor& folder, const QString& name);
    // The path with every symbolic link replaced by its target; a path that cannot be resolved stays as it
    // is.
    static QString resolvingSymlinks(const QString& path);
    // When nothing exists at the path (a plain file counts as existing), creates the folder there with its
    // intermediate folders.
    static std::expected<void, Error> createFolderIfNeeded(const QString& path);
    static std::optional<QDateTime> modificationDate(const QString& path);

    struct RegularFile {
        FileDescriptor descriptor;
        unsigned permissions = 0; // the file's mode bits, 0777 at most
    };
    // A local file opened for reading as the file its links point to, without blocking, so that a FIFO
    // cannot stall the reader; nothing inside when it is not a regular file.
    static std::expected<std::optional<RegularFile>, Error> openRegularFile(const QString& path);
    // What openRegularFile answers for a file it opened (invalid: the open failed, with errno set); `path`
    // names it in messages.
    static std::expected<std::optional<RegularFile>, Error> regularFile(FileDescriptor descriptor,
                                                                        const QString& path);
    // A folder opened only to look up names relative to it (invalid when it cannot be opened), so that a
    // walk over many of its files does not walk its path again for each.
    static FileDescriptor openFolder(const QString& path);
    // A file opened for reading without blocking (a FIFO cannot stall the reader); the errno when it cannot
    // be opened.
    static std::expected<FileDescriptor, int> openForReading(const QString& path);
    // `relative` below the open folder, opened the same way, only where none of its components is a symbolic
    // link: its path with links resolved is then the folder's followed by `relative`. ELOOP where a link is
    // in the way, ENOSYS where the kernel cannot tell, ENOENT or ENOTDIR where nothing is there (a link would
    // have come first), else the errno of the open.
    static std::expected<FileDescriptor, int> openBelowWithoutLinks(const FileDescriptor& folder,
                                                                    const QString& relative);
    // Device and inode of what the path names, following symbolic links.
    static std::optional<Identity> identity(const QString& path);
    // Device and inode of an open file or folder; nothing for an invalid descriptor.
    static std::optional<Identity> identity(const FileDescriptor& open);
    // What identity() says of <folder>/<name>, looked up relative to the open folder, and whether it is a
    // folder.
    struct Entry {
        Identity identity;
        bool isFolder = false;
    };
    static std::optional<Entry> entryAt(const FileDescriptor& folder, const QString& name);
    // The same of a path.
    static std::optional<Entry> entry(const QString& path);
    // `relative` below an open folder, opened as openForReading() opens a path (links followed).
    static std::expected<FileDescriptor, int> openForReadingAt(const FileDescriptor& folder,
                                                               const QString& relative);

    // Who owns what the path names and what its mode lets others do, following symbolic links.
    struct Ownership {
        QString owner; // the user's name, else the number
        QString group;
        unsigned permissions = 0; // 0777 at most
        bool ownedByThisUser = false;
    };
    static std::optional<Ownership> ownership(const QString& path);
    // How many files this process may hold open at once (its soft limit), 1,024 when it cannot tell.
    static unsigned openFileLimit();
    // The name this process runs under, else its user number.
    static QString userName();

    // The whole content of an open file of at most `maxSize` bytes, refused before anything is read when it
    // is larger (EFBIG), and again when it grew meanwhile. `path` names it in messages; `size`, when the
    // caller has just looked at the open file, spares another look.
    static std::expected<QByteArray, Error> readOpenFile(int descriptor, const QString& path, qint64 maxSize,
                                                         std::optional<qint64> size = std::nullopt);
    // openRegularFile(), then readOpenFile(): a local regular file read without blocking (any thread may ask,
    // the main one included); anything else is refused (EINVAL).
    static std::expected<QByteArray, Error> readRegularFile(const QString& path, qint64 maxSize);
};

} // namespace quillory
