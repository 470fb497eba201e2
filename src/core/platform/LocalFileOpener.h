#pragma once

#include "core/platform/FileDescriptor.h"
#include "core/platform/FileSystem.h"

#include <QString>
#include <expected>
#include <map>
#include <optional>

namespace quillory {

// Opens many local files, most of them in a few folders, as the files their links point to: what
// FileSystem::openRegularFile(FileSystem::resolvingSymlinks(path)) gives, with that resolved path. Each
// folder is opened and resolved once; a file with no link below its folder then takes one open, instead of a
// look at every component of its path.
class LocalFileOpener final {
public:
    struct Opened {
        QString path; // links resolved
        std::expected<std::optional<FileSystem::RegularFile>, FileSystem::Error> file;
    };
    Opened open(const QString& path);

private:
    struct Folder {
        FileDescriptor descriptor;
        QString resolved; // ends with "/"
    };
    std::map<QString, Folder> m_folders;
};

} // namespace quillory
