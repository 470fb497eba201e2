#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QObject;
class QSocketNotifier;

namespace quillory {

// The window that has the focus on an X display, as the window manager publishes it in the root window's
// _NET_ACTIVE_WINDOW, and the process that owns it: its _NET_WM_PID, else the process the X-Resource
// extension knows for the window's client. The connection is its own and is used on the main thread only,
// so Xlib needs no locking. A display that goes away is survived: from then on no window is active.
class X11ActiveWindow final : public std::enable_shared_from_this<X11ActiveWindow> {
    struct Connection;

public:
    using WatchId = quint64;

    // Nothing when the display cannot be opened; an empty name means $DISPLAY.
    static std::shared_ptr<X11ActiveWindow> open(const QByteArray& displayName);

    explicit X11ActiveWindow(std::unique_ptr<Connection> connection);
    ~X11ActiveWindow();
    Q_DISABLE_COPY_MOVE(X11ActiveWindow)

    // The process identifier of the active window; nothing when no window is active (None), when the window
    // is gone, when neither its _NET_WM_PID nor the X-Resource extension names its process, when it belongs
    // to a client on another host, or when the display has gone.
    std::optional<qint64> activeProcess();
    // False once the display has gone; then no window is active for good.
    bool isConnected() const;

    // From the event loop, calls `changed` after the active window may have changed, and once when the
    // display goes away. A callback may add or remove watches, including its own.
    WatchId watch(std::function<void()> changed);
    void unwatch(WatchId id);
    // Removes every watch and stops listening, for an owner that is going away.
    void stop();

private:
    // `windowExists`, when given, tells a window without the property from one that has gone.
    std::optional<unsigned long> property32(unsigned long window, unsigned long atom,
                                            bool* windowExists = nullptr);
    // The process of the client that created the window, as the server knows it (X-Resource 1.2).
    std::optional<unsigned long> clientProcess(unsigned long window);
    bool isOnThisHost(unsigned long window);
    void readEvents();
    // Xlib may have read events from the socket while answering a request; the socket notifier would not
    // see those, so they are handled from the event loop.
    void scheduleQueuedEvents();
    // Checks for a lost connection after a request; true while the connection is usable.
    bool checkConnection();
    void notifyWatchers();

    std::unique_ptr<Connection> m_connection;
    std::unique_ptr<QObject> m_context; // queued calls go through it, and stop when it goes
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::map<WatchId, std::function<void()>> m_watchers;
    WatchId m_nextWatch = 1;
    bool m_readScheduled = false;
};

} // namespace quillory
