#include "core/platform/FileChangeWatcher.h"

#include <QDir>
#include <QFileInfo>

namespace quillory {

FileChangeWatcher::FileChangeWatcher(QString filePath, std::function<void()> changed)
    : m_filePath(std::move(filePath)), m_changed(std::move(changed)) {
    const QFileInfo file(m_filePath);
    if (file.dir().exists())
        m_watcher.addPath(file.path());
    if (file.exists())
        m_watcher.addPath(m_filePath);
    QObject::connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_watcher, [this] { notice(); });
    QObject::connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_watcher, [this] { notice(); });
}

void FileChangeWatcher::notice() {
    // A file renamed over the watched one is another file: watch it from now on.
    if (!m_watcher.files().contains(m_filePath) && QFileInfo::exists(m_filePath))
        m_watcher.addPath(m_filePath);
    m_changed();
}

} // namespace quillory
