#include "platform/linux/X11ActiveWindow.h"

#include "platform/linux/X11ErrorHandlers.h"

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <cstring>
#include <limits>
#include <unistd.h>
#include <vector>

// Xlib's macros (None, Bool, Status...) clash with Qt's headers, so it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

namespace quillory {

namespace {

[[maybe_unused]] bool onMainThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application == nullptr || QThread::currentThread() == application->thread();
}

} // namespace

struct X11ActiveWindow::Connection {
    Display* display = nullptr;
    Window root = 0;
    Atom activeWindow = 0;
    Atom processIdentifier = 0;
    bool hasResourceExtension = false; // X-Resource 1.2 or later, which knows the processes of clients
    bool lost = false;                 // set by Xlib's exit handler once the server has gone
};

std::shared_ptr<X11ActiveWindow> X11ActiveWindow::open(const QByteArray& displayName) {
    Q_ASSERT_X(onMainThread(), "X11ActiveWindow", "the X connection is used on the main thread only");
    // A null name makes Xlib read $DISPLAY.
    Display* display = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    if (display == nullptr)
        return {};
    auto connection = std::make_unique<Connection>();
    connection->display = display;
    connection->root = DefaultRootWindow(display);
    connection->activeWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    connection->processIdentifier = XInternAtom(display, "_NET_WM_PID", False);
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    connection->hasResourceExtension = XResQueryExtension(display, &eventBase, &errorBase) != 0 &&
                                       XResQueryVersion(display, &major, &minor) != 0 &&
                                       (major > 1 || (major == 1 && minor >= 2));
    X11ErrorHandlers::adopt(display);
    // Once both handlers have returned, Xlib fails the pending request instead of ending the process.
    XSetIOErrorExitHandler(
        display, [](Display*, void* data) { static_cast<Connection*>(data)->lost = true; }, connection.get());
    return std::make_shared<X11ActiveWindow>(std::move(connection));
}

X11ActiveWindow::X11ActiveWindow(std::unique_ptr<Connection> connection)
    : m_connection(std::move(connection)), m_context(std::make_unique<QObject>()) {}

X11ActiveWindow::~X11ActiveWindow() {
    m_notifier.reset();
    m_context.reset();
    if (m_connection->display != nullptr) {
        XCloseDisplay(m_connection->display);
        X11ErrorHandlers::release(m_connection->display);
    }
}

std::optional<unsigned long> X11ActiveWindow::property32(unsigned long window, unsigned long atom,
                                                         bool* windowExists) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(m_connection->display, window, atom, 0, 1, False, AnyPropertyType,
                                          &type, &format, &count, &remaining, &data);
    std::optional<unsigned long> value;
    if (windowExists != nullptr)
        *windowExists = status == Success;
    // Xlib hands 32-bit items over as longs.
    if (status == Success && data != nullptr && format == 32 && count >= 1) {
        unsigned long item = 0;
        std::memcpy(&item, data, sizeof item);
        value = item;
    }
    if (data != nullptr)
        XFree(data);
    return value;
}

std::optional<unsigned long> X11ActiveWindow::clientProcess(unsigned long window) {
    if (!m_connection->hasResourceExtension)
        return std::nullopt;
    XResClientIdSpec clientQuery{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    std::optional<unsigned long> result;
    if (XResQueryClientIds(m_connection->display, 1, &clientQuery, &count, &values) == Success) {
        for (long i = 0; i < count && !result; ++i) {
            // -1 for a client whose process the server cannot tell, one connected over the network.
            const pid_t pid = XResGetClientPid(&values[i]);
            if (pid > 0)
                result = static_cast<unsigned long>(pid);
        }
    }
    if (values != nullptr)
        XResClientIdsDestroy(count, values);
    return result;
}

bool X11ActiveWindow::isOnThisHost(unsigned long window) {
    XTextProperty machine{};
    if (XGetWMClientMachine(m_connection->display, window, &machine) == 0 || machine.value == nullptr)
        return true; // a client that does not say is taken to be local, as most toolkits set only the pid
    const QByteArray client(reinterpret_cast<const char*>(machine.value),
                            static_cast<qsizetype>(machine.nitems));
    XFree(machine.value);
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        return true;
    return client == QByteArray(host);
}

std::optional<qint64> X11ActiveWindow::activeProcess() {
    Q_ASSERT_X(onMainThread(), "X11ActiveWindow", "the X connection is used on the main thread only");
    if (!checkConnection())
        return std::nullopt;
    std::optional<qint64> result;
    // None (0) while the window manager moves the focus between two windows.
    if (const auto window = property32(m_connection->root, m_connection->activeWindow);
        window && *window != 0) {
        // A window destroyed a moment ago fails here with BadWindow.
        bool exists = false;
        std::optional<unsigned long> pid = property32(*window, m_connection->processIdentifier, &exists);
        // Toolkits that set no _NET_WM_PID (GNUstep's, for one): the server knows which process made the
        // window, for a client connected to it on this computer.
        if (!pid && exists)
            pid = clientProcess(*window);
        // The pid of a client on another host names no process here.
        if (pid && *pid > 0 && *pid <= static_cast<unsigned long>(std::numeric_limits<int>::max()) &&
            isOnThisHost(*window))
            result = static_cast<qint64>(*pid);
    }
    if (!checkConnection())
        return std::nullopt;
    scheduleQueuedEvents();
    return result;
}

bool X11ActiveWindow::isConnected() const {
    return m_connection->display != nullptr && !m_connection->lost;
}

X11ActiveWindow::WatchId X11ActiveWindow::watch(std::function<void()> changed) {
    Q_ASSERT_X(onMainThread(), "X11ActiveWindow", "the X connection is used on the main thread only");
    const WatchId id = m_nextWatch++;
    m_watchers.emplace(id, std::move(changed));
    if (!m_notifier && checkConnection()) {
        XSelectInput(m_connection->display, m_connection->root, PropertyChangeMask);
        XFlush(m_connection->display);
        m_notifier =
            std::make_unique<QSocketNotifier>(ConnectionNumber(m_connection->display), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_context.get(),
                         [weak = weak_from_this()] {
                             if (const auto self = weak.lock())
                                 self->readEvents();
                         });
        checkConnection();
    }
    return id;
}

void X11ActiveWindow::unwatch(WatchId id) {
    m_watchers.erase(id);
}

void X11ActiveWindow::stop() {
    m_watchers.clear();
    m_notifier.reset();
}

void X11ActiveWindow::readEvents() {
    // A watcher may drop the last owner of this object.
    const auto self = shared_from_this();
    m_readScheduled = false;
    if (m_connection->display == nullptr)
        return;
    bool changed = false;
    // XPending reads what the socket holds without blocking; a lost connection shows up here as well.
    while (!m_connection->lost && XPending(m_connection->display) > 0) {
        XEvent event;
        XNextEvent(m_connection->display, &event);
        if (event.type == PropertyNotify && event.xproperty.window == m_connection->root &&
            event.xproperty.atom == m_connection->activeWindow)
            changed = true;
    }
    if (!checkConnection())
        return; // the watchers have been told
    if (changed)
        notifyWatchers();
    scheduleQueuedEvents();
}

void X11ActiveWindow::scheduleQueuedEvents() {
    if (m_readScheduled || !m_notifier || m_connection->display == nullptr ||
        XEventsQueued(m_connection->display, QueuedAlready) == 0)
        return;
    m_readScheduled = true;
    QTimer::singleShot(0, m_context.get(), [weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->readEvents();
    });
}

bool X11ActiveWindow::checkConnection() {
    if (m_connection->display == nullptr)
        return false;
    if (!m_connection->lost)
        return true;
    m_notifier.reset();
    // The display is of no further use; closing it frees what Xlib holds for it.
    XCloseDisplay(m_connection->display);
    X11ErrorHandlers::release(m_connection->display);
    m_connection->display = nullptr;
    // Whatever was active is not any more; the watchers hear of it from the event loop, never from inside a
    // call of theirs.
    QTimer::singleShot(0, m_context.get(), [weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->notifyWatchers();
    });
    return false;
}

void X11ActiveWindow::notifyWatchers() {
    const auto self = shared_from_this();
    std::vector<WatchId> ids;
    for (const auto& [id, callback] : m_watchers)
        ids.push_back(id);
    for (const WatchId id : ids) {
        const auto found = m_watchers.find(id);
        if (found == m_watchers.end())
            continue;
        // A copy: the callback may remove its own watch while it runs.
        const std::function<void()> callback = found->second;
        callback();
    }
}

} // namespace quillory
