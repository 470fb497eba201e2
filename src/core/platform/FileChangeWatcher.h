#pragma once

#include "core/platform/ObservationToken.h"

#include <QFileSystemWatcher>
#include <QString>
#include <functional>

namespace quillory {

// Calls back on the thread that made it, from its event loop, whenever a file may have changed: written in
// place, or replaced by another renamed over it (an atomic write), which a watch on the file alone would
// lose. So it watches the file's folder too, and the file again after each replacement. Any change in the
// folder calls back; the caller reads the file to see what, if anything, changed.
class FileChangeWatcher final : public ObservationToken {
public:
    FileChangeWatcher(QString filePath, std::function<void()> changed);
    Q_DISABLE_COPY_MOVE(FileChangeWatcher)

private:
    void notice();

    QString m_filePath;
    std::function<void()> m_changed;
    QFileSystemWatcher m_watcher;
};

} // namespace quillory
