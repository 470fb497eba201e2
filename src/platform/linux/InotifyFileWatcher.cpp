#include "platform/linux/InotifyFileWatcher.h"

#include "core/platform/FileSystem.h"
#include "core/platform/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// Closed after writing, or renamed (or moved) into the folder under the name: every way a preferences file is
// replaced. A file only opened for reading, or one that goes, is no new version.
constexpr uint32_t changeMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR;

} // namespace

std::unique_ptr<InotifyFileWatcher> InotifyFileWatcher::create() {
    const int descriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor < 0) {
        Log::write(Log::sync(), u"Cannot watch preferences files for changes (inotify: "_s +
                                    QString::fromLocal8Bit(std::strerror(errno)) + u')');
        return nullptr;
    }
    return std::unique_ptr<InotifyFileWatcher>(new InotifyFileWatcher(descriptor));
}

InotifyFileWatcher::InotifyFileWatcher(int descriptor)
    : m_descriptor(descriptor),
      m_notifier(std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read)) {
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { readEvents(); });
}

InotifyFileWatcher::~InotifyFileWatcher() {
    m_notifier.reset();
    ::close(m_descriptor);
}

bool InotifyFileWatcher::add(WatchId id, const QString& path) {
    const QFileInfo file(path);
    const int folder =
        ::inotify_add_watch(m_descriptor, QFile::encodeName(file.path()).constData(), changeMask);
    if (folder < 0)
        return false;
    m_folders[folder].names.emplace(id, QFile::encodeName(file.fileName()));
    return true;
}

InotifyFileWatcher::WatchId InotifyFileWatcher::watch(const QString& path, std::function<void()> changed) {
    const WatchId id = m_nextWatch++;
    bool watched = add(id, path);
    // An application that writes through the link changes the target; one that renames over it, the link.
    if (const QString target = FileSystem::resolvingSymlinks(path); target != path)
        watched = add(id, target) || watched;
    if (!watched)
        return 0;
    m_callbacks.emplace(id, std::move(changed));
    return id;
}

void InotifyFileWatcher::unwatch(WatchId id) {
    m_callbacks.erase(id);
    for (auto folder = m_folders.begin(); folder != m_folders.end();) {
        folder->second.names.erase(id);
        if (folder->second.names.empty()) {
            ::inotify_rm_watch(m_descriptor, folder->first);
            folder = m_folders.erase(folder);
        } else {
            ++folder;
        }
    }
}

void InotifyFileWatcher::readEvents() {
    QSet<WatchId> changed;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t length = ::read(m_descriptor, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset + ssize_t(sizeof(inotify_event)) <= length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += ssize_t(sizeof(inotify_event)) + ssize_t(event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: any file may have changed.
                for (const auto& [id, callback] : m_callbacks)
                    changed.insert(id);
                continue;
            }
            const auto folder = m_folders.find(event->wd);
            if (folder == m_folders.end())
                continue;
            if (event->mask & IN_IGNORED) {
                // The folder itself went: its watches hear nothing more.
                m_folders.erase(folder);
                continue;
            }
            const QByteArray name(event->len > 0 ? event->name : "");
            for (const auto& [id, wanted] : folder->second.names) {
                if (wanted == name)
                    changed.insert(id);
            }
        }
    }
    // A callback may remove watches, its own included.
    for (const WatchId id : std::as_const(changed)) {
        const auto callback = m_callbacks.find(id);
        if (callback != m_callbacks.end()) {
            const std::function<void()> call = callback->second;
            call();
        }
    }
}

} // namespace quillory
