#pragma once

#include <QString>
#include <optional>

namespace quillory {

// The checks on a file that a package or another program installed (a desktop entry, compiled schemas, a
// KConfig file) before anything of it is read: it must be a regular file of at most `maxSize` bytes,
// belonging to the user or to root; a link is followed only when the link itself belongs to one of them.
class InstalledFileCheck final {
public:
    // Why the file is refused, or nothing when it may be read.
    static std::optional<QString> refusal(const QString& path, qint64 maxSize);
};

} // namespace quillory
