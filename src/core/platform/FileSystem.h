#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace quillory {

// The few file-system questions the catalogue asks, answered with single system calls.
class FileSystem final {
public:
    struct Identity {
        unsigned long long device = 0;
        unsigned long long inode = 0;
        friend bool operator==(const Identity&, const Identity&) = default;
    };

    // Whether anything exists at the path, following symbolic links (a dangling link does not exist).
    static bool exists(const QString& path);
    // The folder's entries one level deep, hidden names (leading ".") skipped, sorted by their UTF-8 bytes;
    // nothing when the path cannot be listed.
    static std::optional<std::vector<QString>> listDirectory(const QString& path);
    // The path with every symbolic link replaced by its target; a path that cannot be resolved stays as it is.
    static QString resolvingSymlinks(const QString& path);
    // Device and inode of what the path names, following symbolic links.
    static std::optional<Identity> identity(const QString& path);
};

} // namespace quillory
