#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <map>

using DConfClient = struct _DConfClient;

namespace quillory {

// Calls back when keys at or below a path of the user's dconf database change, whoever changed them: dconf's
// own change notifications, through its client library, never the database file. The notifications come
// through GLib's main context, which Qt's event loop runs on the main thread; main thread.
class DconfPathWatcher final {
public:
    using WatchId = quint64;

    DconfPathWatcher();
    ~DconfPathWatcher();
    Q_DISABLE_COPY_MOVE(DconfPathWatcher)

    // `path` is a dconf folder, such as "/org/example/notes/"; the watch is in place when this returns.
    WatchId watch(const QString& path, std::function<void()> changed);
    void unwatch(WatchId id);

private:
    struct Watch {
        QByteArray path;
        std::function<void()> changed;
    };

    static void didChange(DConfClient* client, const char* prefix, const char* const* changes,
                          const char* tag, void* watcher);
    void changed(const QByteArray& prefix, const char* const* changes);

    DConfClient* m_client;
    unsigned long m_handler;
    std::map<WatchId, Watch> m_watches;
    WatchId m_nextWatch = 1;
};

} // namespace quillory
