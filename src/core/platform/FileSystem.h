#pragma once

#include <QDateTime>
#include <QString>

#include <expected>
#include <optional>
#include <vector>

namespace quillory {

// The few file-system questions the catalogue asks, answered with single system calls.
class FileSystem final {
public:
    // The platform's description of a failed operation.
    struct Error {
        QString description;
        // The errno of the step that failed, 0 when none applies.
        int code = 0;
        friend bool operator==(const Error&, const Error&) = default;
    };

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
    // The path with every symbolic link replaced by its target; a path that cannot be resolved stays as it is.
    static QString resolvingSymlinks(const QString& path);
    // When nothing exists at the path (a plain file counts as existing), creates the folder there with its
    // intermediate folders.
    static std::expected<void, Error> createFolderIfNeeded(const QString& path);
    // Copies the bytes of source into a new file at target, which must not exist yet.
    static std::expected<void, Error> copyFile(const QString& source, const QString& target);
    // Moves a file over another in one step: readers see the old file or the new one, never neither.
    static std::expected<void, Error> replace(const QString& source, const QString& target);
    static std::expected<void, Error> setModificationDateToNow(const QString& path);
    static std::optional<QDateTime> modificationDate(const QString& path);
    static void remove(const QString& path);
    // Removes the file (or link) at the path, reporting why when it cannot.
    static std::expected<void, Error> removeItem(const QString& path);
    // A hidden, unused name in the target's folder, for a file written there and renamed into place.
    static QString temporarySibling(const QString& target);
    // Copies source over target so that readers of target see the old file or the whole new one: the copy is
    // written under a hidden name beside target, then renamed over it. An existing target is replaced.
    static std::expected<void, Error> copyFileAtomically(const QString& source, const QString& target);
    // Moves source over target in one step: a rename, or across file systems a copy beside target renamed
    // over it, then source is removed. Target is never left partly written.
    static std::expected<void, Error> moveIntoPlace(const QString& source, const QString& target);
    // Device and inode of what the path names, following symbolic links.
    static std::optional<Identity> identity(const QString& path);
};

} // namespace quillory
