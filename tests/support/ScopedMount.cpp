/*
 * Each factory mounts first and builds the object only once that has succeeded, so an object
 * always stands for one mount, which its destructor detaches even if files on it are still open.
 * On failure the factories return null and put the reason in *why, which must not be null.
 */
#include "support/ScopedMount.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>

using namespace Qt::StringLiterals;

namespace quillory::test {

namespace {

// Reads errno, so it must be called straight after the failed system call.
QString reason(const char* what) {
    return QString::fromLatin1(what) + u" failed ("_s + QString::fromLocal8Bit(std::strerror(errno)) +
           u"); mounting needs root"_s;
}

} // namespace

ScopedMount::~ScopedMount() {
    ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
}

std::unique_ptr<ScopedMount> ScopedMount::readOnly(const QString& path, QString* why) {
    const QByteArray target = QFile::encodeName(path);
    if (::mount(target.constData(), target.constData(), nullptr, MS_BIND, nullptr) != 0) {
        *why = reason("bind mount");
        return nullptr;
    }
    // Owned before the remount, so that a failure there undoes the bind mount on return.
    std::unique_ptr<ScopedMount> mount(new ScopedMount(path));
    if (::mount(nullptr, target.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        *why = reason("read-only remount");
        return nullptr;
    }
    return mount;
}

std::unique_ptr<ScopedMount> ScopedMount::tinyFileSystem(const QString& path, int kilobytes, QString* why) {
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
    if (::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, options.constData()) != 0) {
        *why = reason("tmpfs mount");
        return nullptr;
    }
    return std::unique_ptr<ScopedMount>(new ScopedMount(path));
}

} // namespace quillory::test
