#pragma once

#include <QByteArray>
#include <QString>

#include <expected>

namespace quillory {

enum class FilePublishResult { written, alreadyExisted };

// Writes a whole file under a hidden temporary name next to it and then moves it into place, so a reader
// never sees a half-written file and two writers racing for one name leave one complete file.
class FilePublisher final {
public:
    // Never replaces: when something already exists at the path (or appears there while writing), the
    // existing file stays and the result is alreadyExisted. The error is the errno of the step that failed.
    static std::expected<FilePublishResult, int> publishNew(const QString& path, const QByteArray& data);
    // Replaces whatever file is at the path in one rename.
    static std::expected<void, int> publishReplacing(const QString& path, const QByteArray& data);
};

} // namespace quillory
