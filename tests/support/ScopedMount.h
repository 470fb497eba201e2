#pragma once

#include <QString>
#include <memory>

namespace quillory::test {

// A file system mounted for one test: a read-only view of a folder, or a tiny tmpfs that fills up at once.
// Mounting needs root (or a user namespace); without it `make` gives nothing and says why, so the test can
// skip with that reason.
class ScopedMount final {
public:
    ~ScopedMount();
    Q_DISABLE_COPY_MOVE(ScopedMount)

    // The folder at `path`, mounted over itself read-only.
    static std::unique_ptr<ScopedMount> readOnly(const QString& path, QString* why);
    // An empty tmpfs of `kilobytes` over the folder at `path`.
    static std::unique_ptr<ScopedMount> tinyFileSystem(const QString& path, int kilobytes, QString* why);

private:
    explicit ScopedMount(QString path) : m_path(std::move(path)) {}

    QString m_path;
};

} // namespace quillory::test
