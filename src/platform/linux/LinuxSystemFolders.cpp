#include "platform/linux/LinuxSystemFolders.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace quillory {

QString LinuxSystemFolders::homeDirectory() const {
    return QDir::homePath();
}

QString LinuxSystemFolders::libraryDirectory() const {
    return homeDirectory() + u"/Library"_s;
}

std::expected<QString, SystemFolderError> LinuxSystemFolders::userApplicationsDirectory() const {
    return homeDirectory() + u"/Applications"_s;
}

std::expected<QString, SystemFolderError> LinuxSystemFolders::localApplicationsDirectory() const {
    return u"/Applications"_s;
}

QString LinuxSystemFolders::userCachesDirectory() const {
    const QString xdg = qEnvironmentVariable("XDG_CACHE_HOME");
    // XDG: a relative path is invalid and must be ignored.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return homeDirectory() + u"/.cache"_s;
}

} // namespace quillory
