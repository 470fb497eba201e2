#include "platform/linux/DconfPathWatcher.h"

#include <QSet>
#include <dconf.h>

namespace quillory {

DconfPathWatcher::DconfPathWatcher()
    // Its signals are delivered in the main context of the thread that makes it: the main thread's.
    : m_client(dconf_client_new()),
      m_handler(g_signal_connect(m_client, "changed", G_CALLBACK(&DconfPathWatcher::didChange), this)) {}

DconfPathWatcher::~DconfPathWatcher() {
    g_signal_handler_disconnect(m_client, m_handler);
    for (const auto& [id, watch] : m_watches)
        dconf_client_unwatch_fast(m_client, watch.path.constData());
    g_object_unref(m_client);
}

DconfPathWatcher::WatchId DconfPathWatcher::watch(const QString& path, std::function<void()> changed) {
    QByteArray folder = path.toUtf8();
    if (!folder.endsWith('/'))
        folder.append('/');
    // Synchronous, so that no change made after this returns is missed; dconf counts watches of one path.
    dconf_client_watch_sync(m_client, folder.constData());
    const WatchId id = m_nextWatch++;
    m_watches.emplace(id, Watch{folder, std::move(changed)});
    return id;
}

void DconfPathWatcher::unwatch(WatchId id) {
    const auto found = m_watches.find(id);
    if (found == m_watches.end())
        return;
    dconf_client_unwatch_fast(m_client, found->second.path.constData());
    m_watches.erase(found);
}

void DconfPathWatcher::didChange(DConfClient*, const char* prefix, const char* const* changes, const char*,
                                 void* watcher) {
    static_cast<DconfPathWatcher*>(watcher)->changed(QByteArray(prefix), changes);
}

void DconfPathWatcher::changed(const QByteArray& prefix, const char* const* changes) {
    QSet<WatchId> hit;
    for (const char* const* change = changes; change && *change; ++change) {
        // A key or a folder; a folder above a watched path (reset as a whole) changes it too.
        const QByteArray changed = prefix + *change;
        for (const auto& [id, watch] : m_watches) {
            if (changed.startsWith(watch.path) || (changed.endsWith('/') && watch.path.startsWith(changed)))
                hit.insert(id);
        }
    }
    // A callback may remove watches, its own included.
    for (const WatchId id : std::as_const(hit)) {
        const auto found = m_watches.find(id);
        if (found != m_watches.end()) {
            const std::function<void()> call = found->second.changed;
            call();
        }
    }
}

} // namespace quillory
