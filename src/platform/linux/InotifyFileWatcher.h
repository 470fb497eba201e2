#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <map>
#include <memory>

class QSocketNotifier;

namespace quillory {

// Calls back when a file changes the ways applications write their preferences: written and closed, or
// another file renamed into its place (an atomic write). inotify watches the file's folder, filtered to the
// file's name, so a file replaced by a rename is never lost. A file reached through a link is watched at the
// link and at its target. One inotify instance for every watch; main thread.
class InotifyFileWatcher final {
public:
    using WatchId = quint64;

    // Nothing when inotify is not available (too many instances, a kernel without it).
    static std::unique_ptr<InotifyFileWatcher> create();
    ~InotifyFileWatcher();
    Q_DISABLE_COPY_MOVE(InotifyFileWatcher)

    // Calls `changed` from the event loop after each change of the file at `path`; 0 when not even its
    // folder can be watched.
    WatchId watch(const QString& path, std::function<void()> changed);
    void unwatch(WatchId id);

private:
    explicit InotifyFileWatcher(int descriptor);
    // Adds one folder and name for the watch; false when the folder cannot be watched.
    bool add(WatchId id, const QString& path);
    void readEvents();

    struct Folder {
        // The watches of this folder, each with the file name it waits for.
        std::multimap<WatchId, QByteArray> names;
    };

    int m_descriptor;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::map<int, Folder> m_folders;
    std::map<WatchId, std::function<void()>> m_callbacks;
    WatchId m_nextWatch = 1;
};

} // namespace quillory
