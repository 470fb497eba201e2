#pragma once

#include "core/platform/FileSystem.h"

#include <QByteArray>
#include <QUrl>
#include <expected>

namespace quillory {

// The file-backed stores' one way of reading and replacing a local preferences file: bounded, regular files
// only, replaced atomically (a link at the file's own name is replaced by the file, never written through).
class LocalPreferencesFile final {
public:
    static std::expected<QByteArray, FileSystem::Error> read(const QUrl& url, qint64 maxSize);
    static std::expected<void, FileSystem::Error> write(const QUrl& url, const QByteArray& content);
};

} // namespace quillory
