#include "platform/linux/X11IdleTimeSource.h"

#include "platform/linux/X11ErrorHandlers.h"

// Xlib's macros (None, Bool, Status...) clash with Qt's headers, so it comes last.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace quillory {

struct X11IdleTimeSource::Connection {
    Display* display = nullptr;
    Window root = 0;
    bool lost = false;
};

X11IdleTimeSource::X11IdleTimeSource() : X11IdleTimeSource(QByteArray()) {}

X11IdleTimeSource::X11IdleTimeSource(const QByteArray& displayName) {
    // A null name makes Xlib read $DISPLAY.
    Display* display = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    if (display == nullptr)
        return;
    // Checked once here, so that no request the server does not know is ever sent; a protocol error's
    // default handler would end the process.
    int eventBase = 0;
    int errorBase = 0;
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase)) {
        XCloseDisplay(display);
        return;
    }
    m_connection = std::make_unique<Connection>();
    m_connection->display = display;
    m_connection->root = DefaultRootWindow(display);
    // Once both handlers have returned, Xlib fails the pending request instead of ending the process.
    X11ErrorHandlers::adopt(display);
    XSetIOErrorExitHandler(
        display, [](Display*, void* data) { static_cast<Connection*>(data)->lost = true; },
        m_connection.get());
}

X11IdleTimeSource::~X11IdleTimeSource() {
    if (m_connection && m_connection->display != nullptr) {
        XCloseDisplay(m_connection->display);
        X11ErrorHandlers::release(m_connection->display);
    }
}

std::optional<double> X11IdleTimeSource::systemIdleTime() const {
    if (!m_connection || m_connection->display == nullptr)
        return std::nullopt;
    XScreenSaverInfo info{};
    const Status status = XScreenSaverQueryInfo(m_connection->display, m_connection->root, &info);
    if (m_connection->lost) {
        // The display is of no further use; closing it frees what Xlib holds for it.
        XCloseDisplay(m_connection->display);
        X11ErrorHandlers::release(m_connection->display);
        m_connection->display = nullptr;
        return std::nullopt;
    }
    if (status == 0)
        return std::nullopt;
    return static_cast<double>(info.idle) / 1000.0; // milliseconds
}

} // namespace quillory
