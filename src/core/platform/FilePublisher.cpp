#include "core/platform/FilePublisher.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// Writes everything and closes the descriptor.
std::expected<void, int> writeAll(int descriptor, const QByteArray& data) {
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t step = ::write(descriptor, data.constData() + written, size_t(data.size() - written));
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0) {
            const int error = step < 0 ? errno : EIO;
            ::close(descriptor);
            return std::unexpected(error);
        }
        written += step;
    }
    if (::close(descriptor) != 0)
        return std::unexpected(errno);
    return {};
}

// Removes the temporary file unless it was consumed by a rename.
class TemporaryFile final {
public:
    ~TemporaryFile() {
        if (!m_path.isEmpty())
            ::unlink(m_path.constData());
    }
    const QByteArray& path() const { return m_path; }
    void release() { m_path.clear(); }

    // Hidden, in the target's folder (a rename must not cross file systems), created exclusively with the
    // permissions a plain write would give.
    std::expected<void, int> create(const QString& target, const QByteArray& data) {
        const QFileInfo info(target);
        int descriptor = -1;
        for (int attempt = 0; attempt < 16 && descriptor < 0; ++attempt) {
            const QString name = u"/."_s + info.fileName() + u'.' +
                                 QString::number(QRandomGenerator::global()->generate64(), 36) + u".tmp"_s;
            m_path = QFile::encodeName(info.path() + name);
            descriptor = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (descriptor < 0 && errno != EEXIST) {
                const int error = errno;
                m_path.clear();
                return std::unexpected(error);
            }
        }
        if (descriptor < 0) {
            m_path.clear();
            return std::unexpected(EEXIST);
        }
        return writeAll(descriptor, data);
    }

private:
    QByteArray m_path;
};

std::expected<FilePublishResult, int> writeExclusively(const QByteArray& target, const QByteArray& data) {
    const int descriptor = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return errno == EEXIST ? std::expected<FilePublishResult, int>(FilePublishResult::alreadyExisted)
                               : std::unexpected(errno);
    const std::expected<void, int> written = writeAll(descriptor, data);
    if (!written) {
        ::unlink(target.constData());
        return std::unexpected(written.error());
    }
    return FilePublishResult::written;
}

} // namespace

std::expected<FilePublishResult, int> FilePublisher::publishNew(const QString& path, const QByteArray& data) {
    TemporaryFile temporary;
    if (auto created = temporary.create(path, data); !created)
        return std::unexpected(created.error());
    const QByteArray target = QFile::encodeName(path);
    if (::renameat2(AT_FDCWD, temporary.path().constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0) {
        temporary.release();
        return FilePublishResult::written;
    }
    if (errno == EEXIST)
        return FilePublishResult::alreadyExisted;
    // Some file systems (network and FUSE mounts among them) lack RENAME_NOREPLACE; a hard link is just as
    // exclusive. The temporary name is removed afterwards either way.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return std::unexpected(errno);
    if (::link(temporary.path().constData(), target.constData()) == 0)
        return FilePublishResult::written;
    if (errno == EEXIST)
        return FilePublishResult::alreadyExisted;
    if (errno != EPERM && errno != ENOTSUP && errno != EMLINK)
        return std::unexpected(errno);
    // Without hard links either (FAT and the like), an exclusive create still never replaces a file.
    return writeExclusively(target, data);
}

std::expected<void, int> FilePublisher::publishReplacing(const QString& path, const QByteArray& data) {
    TemporaryFile temporary;
    if (auto created = temporary.create(path, data); !created)
        return std::unexpected(created.error());
    if (::rename(temporary.path().constData(), QFile::encodeName(path).constData()) != 0)
        return std::unexpected(errno);
    temporary.release();
    return {};
}

} // namespace quillory
