#pragma once

#include <QString>

namespace quillory::test {

// A file system mounted over an existing folder while the object lives, for the disks that tests cannot
// otherwise make: a full one (a tiny tmpfs), a read-only one and one that lacks what the others offer.
// Mounting needs root (or CAP_SYS_ADMIN in a mount namespace); when it is refused, `refusal()` says why, for
// QSKIP.
class MountFixture final {
public:
    // A tmpfs of `bytes` over `folder`, which is empty for the mount's life.
    static MountFixture tmpfs(const QString& folder, qint64 bytes);
    // `folder` itself, bound over itself read-only: its contents stay, nothing can be written there.
    static MountFixture readOnly(const QString& folder);
    // A FAT file system of `bytes` through FUSE over `folder`, which is empty for the mount's life: a file
    // system without RENAME_NOREPLACE and without hard links. Its image lies beside the folder.
    static MountFixture fat(const QString& folder, qint64 bytes);

    MountFixture(MountFixture&& other) noexcept;
    MountFixture& operator=(MountFixture&&) = delete;
    ~MountFixture();
    Q_DISABLE_COPY(MountFixture)

    bool isMounted() const { return m_refusal.isEmpty(); }
    const QString& refusal() const { return m_refusal; }

private:
    MountFixture(QString folder, QString refusal)
        : m_folder(std::move(folder)), m_refusal(std::move(refusal)) {}

    QString m_folder;
    QString m_refusal;
};

} // namespace quillory::test
