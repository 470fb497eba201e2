/*
 * Judges a path by its metadata alone, without opening it: each failed test returns its reason at
 * once, so an empty optional means that every test passed.
 */
#include "platform/linux/InstalledFileCheck.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// Compares with the effective user, the one whose rights apply when the process opens files.
bool trustedOwner(uid_t owner) {
    return owner == 0 || owner == ::geteuid();
}

} // namespace

std::optional<QString> InstalledFileCheck::refusal(const QString& path, qint64 maxSize) {
    const QByteArray encoded = QFile::encodeName(path);
    struct stat link {};
    if (::lstat(encoded.constData(), &link) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (S_ISLNK(link.st_mode) && !trustedOwner(link.st_uid))
        return u"it is a link placed by another user"_s;
    // What the link points to; a file that is no link is what lstat saw.
    struct stat status = link;
    // stat follows the link to its end, so a dangling link or a loop is refused here with the
    // system's error text.
    if (S_ISLNK(link.st_mode) && ::stat(encoded.constData(), &status) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        return u"it is not a regular file"_s;
    if (!trustedOwner(status.st_uid))
        return u"it belongs to another user"_s;
    // A file of exactly maxSize bytes still passes.
    if (status.st_size > maxSize)
        return u"it is bigger than "_s + QString::number(maxSize) + u" bytes"_s;
    return std::nullopt;
}

} // namespace quillory
