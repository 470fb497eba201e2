#pragma once

#include "core/platform/FileDescriptor.h"
#include "core/platform/FileSystem.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <cerrno>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace quillory {

// A handle on one folder whose contents come from outside (the shared destination, written by other
// computers and the cloud service). The folder itself is opened once, following the links of its own path,
// which the user chose; below it nothing is ever followed: every operation goes relative to the folder's
// descriptor with no-follow semantics, so a link planted or swapped in between a check and its use is
// refused as well. An entry of the wrong kind (a link, a file where a folder belongs, a FIFO) is refused
// with a reason and counts as absent.
//
// Relative paths are plain names joined by "/"; "." and ".." are refused. Copies of the handle share the
// descriptor; the handle may be used from any thread.
class ConfinedFolder final {
public:
    using Error = FileSystem::Error;

    enum class Kind { absent, file, folder, link, other };
    // replaceChanged replaces as replaceExisting does, except a regular file of one link that already holds
    // exactly the new bytes: that one stays and is dated now, as a rewrite would have dated it, so an
    // unchanged copy costs no new file, and a cloud service sees no new content.
    enum class Replacement { replaceExisting, keepExisting, replaceChanged };
    enum class WriteResult { written, alreadyExisted, unchanged };

    struct Entry {
        QString name;
        Kind kind = Kind::absent;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // What tells whether a regular file or a folder changed since it was last looked at: a file renamed into
    // place is another inode, and any write, change of its permissions or (for a folder) of its entries moves
    // the change time, which nobody can set back, so a rewrite within the same second with the same size is
    // seen as well.
    struct Stamp {
        Kind kind = Kind::absent;
        unsigned long long device = 0;
        unsigned long long inode = 0;
        qint64 size = 0;
        qint64 modified = 0; // nanoseconds
        qint64 changed = 0;  // nanoseconds
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };

    struct WriteOptions {
        Replacement replacement = Replacement::replaceExisting;
        // Permission bits of a new file; an existing one keeps its own when replaced.
        unsigned int mode = 0666;
        // Flushed to the disk before it is renamed into place, and the folder flushed after, for files whose
        // loss would cost the user: a power cut then leaves the old file or the whole new one under the name.
        bool durable = false;
    };

    // Opens the folder at `path`, following links in the path itself.
    static std::expected<ConfinedFolder, Error> open(const QString& path);
    // The same, creating the folder and its intermediate folders when nothing exists at `path`.
    static std::expected<ConfinedFolder, Error> openCreating(const QString& path);

    // The path the folder was opened at, for messages.
    const QString& path() const { return m_path; }
    QString pathOf(const QString& relative) const;

    // Opens a folder below this one; a link or a file there is refused.
    std::expected<ConfinedFolder, Error> folder(const QString& relative) const;
    // Opens a folder below this one, creating it and its intermediate folders when nothing is there (those it
    // creates with the permission bits `mode`, less the umask).
    std::expected<ConfinedFolder, Error> createFolderIfNeeded(const QString& relative,
                                                              unsigned int mode = 0777) const;

    // What is at the path, without following a link there or on the way.
    Kind kind(const QString& relative) const;
    // The entries one level deep, hidden names (leading ".") skipped, sorted by their UTF-8 bytes.
    std::expected<std::vector<Entry>, Error> entries() const;
    // Only the hidden entries, in the same order.
    std::expected<std::vector<Entry>, Error> hiddenEntries() const;

    // Opens a regular file for reading; anything else is refused without being opened for reading, so a FIFO
    // cannot stall the caller and a device is never touched.
    std::expected<FileDescriptor, Error> openFile(const QString& relative) const;
    // Opens a regular file as openFile does and takes an exclusive lock on it without waiting, held until the
    // descriptor closes (a process that dies lets go of it). EWOULDBLOCK when another open file holds it;
    // ENOENT when the name no longer names the file that was locked. Where the file system has no locks,
    // the file comes back unlocked.
    std::expected<FileDescriptor, Error> lockFile(const QString& relative) const;
    // The whole content of a regular file of at most `maxSize` bytes, checked before anything is read.
    std::expected<QByteArray, Error> readFile(const QString& relative, qint64 maxSize) const;
    // The same, for a file whose stamp (taken from this folder) the caller has just taken: where that says a
    // regular file, it is not looked at again before it is opened (the check of the open file stays).
    std::expected<QByteArray, Error> readFile(const QString& relative, qint64 maxSize,
                                              const Stamp& seen) const;
    // Of a regular file only.
    std::optional<QDateTime> modificationDate(const QString& relative) const;
    std::optional<FileSystem::Identity> identity(const QString& relative) const;
    // The stamp of a regular file or a folder in one fstatat from this folder, for a caller that re-reads a
    // file only when it changed; nothing for anything else, a link included. That one look follows a link on
    // the way (never at the end), so a caller that trusts it also holds the stamps of the folders on the way;
    // content is read through readFile alone.
    std::optional<Stamp> stamp(const QString& relative) const;

    // Writes the file under a hidden temporary name beside the target and renames it into place, so readers
    // see the old file or the whole new one, never a part. With keepExisting, an existing target stays and
    // the result says so; with replaceChanged, so does one that holds the same bytes (flushed when durable).
    // A failure leaves no temporary file behind.
    std::expected<WriteResult, Error> writeFile(const QString& relative, QByteArrayView data,
                                                const WriteOptions& options) const;
    std::expected<WriteResult, Error> writeFile(const QString& relative, QByteArrayView data) const;
    // The same with the content of an open file, copied from its start.
    std::expected<WriteResult, Error> copyFile(int sourceDescriptor, const QString& relative,
                                               const WriteOptions& options) const;
    // One atomic write whose file is written whole under its hidden temporary name beside the target and not
    // yet renamed into place. commit() puts several in place together, so that a pass of many durable writes
    // waits for the disk a few times rather than twice a file. Dropped uncommitted, it takes its temporary
    // file with it.
    class StagedWrite final {
    public:
        StagedWrite(StagedWrite&& other) noexcept;
        StagedWrite& operator=(StagedWrite&& other) noexcept;
        ~StagedWrite();
        Q_DISABLE_COPY(StagedWrite)

        // The target, for messages.
        const QString& path() const { return m_target; }
        // Renamed over its target only while the target is what `seen` stamps (none: no regular file nor
        // folder), looked at right before the rename; else commit() leaves the target as it is and fails the
        // write with changedMeanwhile. For a caller that read the target and must not clobber a later change.
        void replaceOnlyIf(const std::optional<Stamp>& seen) {
            m_checksTarget = true;
            m_seen = seen;
        }
        // After commit() put it in place: why its folder could not be flushed then, so that the rename may
        // not survive a power cut (none when it was flushed, or when it is not in place).
        const std::optional<Error>& unflushed() const { return m_unflushed; }

    private:
        friend class ConfinedFolder;
        StagedWrite() = default;
        void discard();

        std::shared_ptr<const FileDescriptor> m_folder;
        QByteArray m_temporary;
        QByteArray m_name;
        QString m_target;
        FileDescriptor m_output;
        WriteOptions m_options;
        // The stop point reached once the file is in place; none for most.
        const char* m_inPlace = nullptr;
        // With replaceChanged, the file there held the same bytes: it stays, already dated, nothing to
        // commit.
        bool m_unchanged = false;
        bool m_checksTarget = false;
        std::optional<Stamp> m_seen;
        std::optional<Error> m_unflushed;
    };
    // The code of a staged write whose target changed since its caller looked (see replaceOnlyIf).
    static constexpr int changedMeanwhile = ECANCELED;
    // Writes the file under its temporary name, as writeFile does before its rename; `inPlace` names the stop
    // point that commit() reaches once it is renamed.
    std::expected<StagedWrite, Error> stageFile(const QString& relative, QByteArrayView data,
                                                const WriteOptions& options,
                                                const char* inPlace = nullptr) const;
    // The same with the content of an open file, copied from its start.
    std::expected<StagedWrite, Error> stageCopy(int sourceDescriptor, const QString& relative,
                                                const WriteOptions& options,
                                                const char* inPlace = nullptr) const;
    // Puts the staged files in place: the durable ones flushed to the disk first, all of them before any
    // rename (the stop point "flushed"), then each renamed in the order given, then each of their folders
    // flushed once. Each file's result in the same order; a failure of one leaves the others as they go.
    // A file is a success once it is in place: a failed flush of its folder after the rename is logged and
    // told by its unflushed(), as is the same failure of writeFile() and copyFile().
    static std::vector<std::expected<WriteResult, Error>> commit(std::span<StagedWrite* const> writes);

    // Each flush to the disk that the durable writes make, for a test that fails one as a failing disk
    // would: the fault is asked first, and a code other than 0 fails that flush with that code, the flush
    // not made. Set while nothing is written; an empty one ends it.
    enum class Flush { file, folder, fileSystem };
    using FlushFault = std::function<int(Flush)>;
    static void setFlushFaultForTesting(FlushFault fault);

    // Renames an entry within this folder tree; with keepExisting an existing target is never replaced
    // (EEXIST), also on file systems without an exclusive rename.
    std::expected<void, Error> rename(const QString& from, const QString& to,
                                      Replacement replacement = Replacement::replaceExisting) const;
    // Removes a file, or a link itself; never a folder, never what a link points to.
    std::expected<void, Error> removeFile(const QString& relative) const;

    // Why an entry of this kind is refused where a regular file belongs.
    static FileSystem::Refusal refusalOfKind(Kind kind);
    // Whether a name is one of the hidden temporary names this handle writes under.
    static bool isTemporaryName(const QString& name);
    // A fresh hidden temporary name for a file that will be renamed to `name`.
    static QString temporaryName(const QString& name);
    // How old our own temporary files must be to count as the leftovers of an interrupted write: older than
    // any write takes.
    static constexpr std::chrono::seconds staleTemporaryAge{3600};
    // Removes our own temporary files in this folder whose last change is older than `age`: the leftovers of
    // an interrupted write. Returns how many were removed.
    int removeStaleTemporaries(std::chrono::seconds age) const;

private:
    ConfinedFolder(std::shared_ptr<const FileDescriptor> descriptor, QString path);

    struct Parent;
    struct SizedFile {
        FileDescriptor descriptor;
        qint64 size = 0; // as the check after the open saw it
    };
    // openFile(), with the size the check after the open saw; `look` false spares the look before the open,
    // for a caller that has just seen a regular file there.
    std::expected<SizedFile, Error> openSized(const QString& relative, bool look = true) const;
    static std::optional<Stamp> stampAt(int folder, const QByteArray& path);
    // The folder holding the last component of `relative`, and that component.
    std::expected<Parent, Error> parentOf(const QString& relative) const;
    // `holds` tells whether an open existing file of the given size holds the new bytes already.
    std::expected<StagedWrite, Error> stage(const QString& relative, const WriteOptions& options,
                                            const std::function<bool(int)>& fill,
                                            const std::function<bool(int, qint64)>& holds,
                                            const char* inPlace) const;
    std::expected<WriteResult, Error> write(const QString& relative, const WriteOptions& options,
                                            const std::function<bool(int)>& fill,
                                            const std::function<bool(int, qint64)>& holds) const;
    std::expected<std::vector<Entry>, Error> list(bool hidden) const;

    std::shared_ptr<const FileDescriptor> m_descriptor;
    QString m_path;
};

} // namespace quillory
