/*
 * Mounts a small filesystem over a folder for as long as the returned object lives. Each factory
 * reports failure as a refusal text instead of throwing, and the object unmounts whatever folder
 * it holds when it is destroyed. Moving passes that duty on, so one object at a time owns a mount.
 */
#include "support/MountFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/vfs.h>

using namespace Qt::StringLiterals;

namespace quillory::test {

namespace {

// For EPERM the text reads "Mounting a tmpfs was refused (Operation not permitted); these tests
// need root or CAP_SYS_ADMIN".
QString refusalOf(const QString& what, int code) {
    return what + u" was refused ("_s + QString::fromLocal8Bit(std::strerror(code)) +
           u"); these tests need root or CAP_SYS_ADMIN"_s;
}

} // namespace

MountFixture MountFixture::tmpfs(const QString& folder, qint64 bytes) {
    // 1048576 bytes give "size=1048576,mode=0755"; writes beyond that size fail as on a full disk.
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0)
        return {QString(), refusalOf(u"Mounting a tmpfs"_s, errno)};
    return {folder, QString()};
}

MountFixture MountFixture::readOnly(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    // Binding the folder onto itself keeps its content visible and gives it a mount whose flags
    // can change without touching the rest of the filesystem.
    if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0)
        return {QString(), refusalOf(u"A bind mount"_s, errno)};
    // Owned from here on, so the bind mount is undone even when the remount below is refused.
    MountFixture mounted(folder, QString());
    // A bind mount takes its read-only flag only from a remount of its own.
    if (::mount(nullptr, path.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        mounted.m_refusal = refusalOf(u"Remounting read-only"_s, errno);
    return mounted;
}

MountFixture MountFixture::fat(const QString& folder, qint64 bytes) {
    const QFileInfo info(folder);
    // For /tmp/t/disk the image is /tmp/t/.disk.fat: beside the folder, so the mount does not
    // cover it.
    const QString image = info.path() + u"/."_s + info.fileName() + u".fat"_s;
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(bytes))
        return {QString(), u"The image "_s + image + u" could not be made"_s};
    file.close();
    // Returns an empty string on success, else the program's name with its error output.
    const auto run = [](const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        // fusefat returns once the mount is up and goes on in the background.
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
                       process.exitCode() == 0
                   ? QString()
                   : program + u" failed: "_s + QString::fromLocal8Bit(process.readAllStandardError()) +
                         process.errorString();
    };
    if (QString refusal = run(u"mkfs.fat"_s, {image}); !refusal.isEmpty())
        return {QString(), refusal + u" (dosfstools is needed)"_s};
    if (QString refusal = run(u"fusefat"_s, {u"-o"_s, u"rw+"_s, image, folder}); !refusal.isEmpty())
        return {QString(), refusal + u" (fusefat and /dev/fuse are needed)"_s};
    // A zero exit from fusefat is not taken as proof: the filesystem type seen at the folder must
    // be FUSE.
    struct statfs status {};
    constexpr decltype(status.f_type) fuseMagic = 0x65735546;
    if (::statfs(QFile::encodeName(folder).constData(), &status) != 0 || status.f_type != fuseMagic)
        return {QString(), u"fusefat mounted nothing over "_s + folder};
    return {folder, QString()};
}

// The source's folder is emptied so that its destructor does not unmount what now belongs to this
// object.
MountFixture::MountFixture(MountFixture&& other) noexcept
    : m_folder(std::exchange(other.m_folder, QString())), m_refusal(other.m_refusal) {}

// Let the fixture go before the temporary folder around it is removed, or the removal meets a live
// mount.
MountFixture::~MountFixture() {
    // Detached, so a file a failed test left open cannot keep the mount (and its temporary folder) alive.
    if (!m_folder.isEmpty())
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

} // namespace quillory::test
