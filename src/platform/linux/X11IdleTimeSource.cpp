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

X11IdleTimeSource::X11IdleTimeSource(const QByteArray& displayName) : m_displayName(displayName) {
    (void)connect();
}

X11IdleTimeSource::~X11IdleTimeSource() {
    disconnect();
}

bool X11IdleTimeSource::connect() const {
    if (m_connection)
        return true;
    if (m_unsupported)
        return false;
    // A null name makes Xlib read $DISPLAY.
    Display* display = XOpenDisplay(m_displayName.isEmpty() ? nullptr : m_displayName.constData());
    if (display == nullptr)
        return false;
    // Checked once here, so that no request the server does not know is ever sent; a protocol error's
    // default handler would end the process.
    int eventBase = 0;
    int errorBase = 0;
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase)) {
        XCloseDisplay(display);
        m_unsupported = true;
        return false;
    }
    m_connection = std::make_unique<Connection>();
    m_connection->display = display;
    m_connection->root = DefaultRootWindow(display);
    // Once both handlers have returned, Xlib fails the pending request instead of ending the process.
    X11ErrorHandlers::adopt(display);
    XSetIOErrorExitHandler(
        display, [](Display*, void* data) { static_cast<Connection*>(data)->lost = true; },
        m_connection.get());
    return true;
}

void X11IdleTimeSource::disconnect() const {
    if (!m_connection)
        return;
    // Also after a lost connection: closing frees what Xlib holds for it.
    XCloseDisplay(m_connection->display);
    X11ErrorHandlers::release(m_connection->display);
    m_connection.reset();
}

std::optional<double> X11IdleTimeSource::systemIdleTime() const {
    // A second try on a fresh connection when the first one fails to answer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!connect())
            return std::nullopt;
        XScreenSaverInfo info{};
        const Status status = XScreenSaverQueryInfo(m_connection->display, m_connection->root, &info);
        if (m_connection->lost) {
            disconnect();
            return std::nullopt;
        }
        if (status != 0)
            return static_cast<double>(info.idle) / 1000.0; // milliseconds
        disconnect();
    }
    return std::nullopt;
}

} // namespace quillory
