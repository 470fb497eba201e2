#include "core/platform/FileSystem.h"

#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace quillory {

bool FileSystem::exists(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0;
}

std::optional<std::vector<QString>> FileSystem::listDirectory(const QString& path) {
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(QFile::encodeName(path).constData()), ::closedir);
    if (!directory)
        return std::nullopt;
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(directory.get())) {
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    }
    // QByteArray compares as unsigned bytes, which is the order of UTF-8 code points.
    std::ranges::sort(names);
    std::vector<QString> result;
    result.reserve(names.size());
    for (const QByteArray& name : names)
        result.push_back(QFile::decodeName(name));
    return result;
}

QString FileSystem::resolvingSymlinks(const QString& path) {
    const std::unique_ptr<char, void (*)(void*)> resolved(::realpath(QFile::encodeName(path).constData(), nullptr),
                                                          std::free);
    return resolved ? QFile::decodeName(resolved.get()) : path;
}

std::optional<FileSystem::Identity> FileSystem::identity(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return Identity{static_cast<unsigned long long>(status.st_dev), static_cast<unsigned long long>(status.st_ino)};
}

} // namespace quillory
