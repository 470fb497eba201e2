#include "platform/linux/X11SystemTrayColors.h"

#include "platform/linux/X11ErrorHandlers.h"

// Xlib's macros (None, Bool, Status...) clash with Qt's headers, so it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quillory {

namespace {

// The property's values, read from the selection owner; empty where any step fails.
QList<quint64> trayColors(Display* display) {
    const QByteArray selection = "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(display));
    const Window owner = XGetSelectionOwner(display, XInternAtom(display, selection.constData(), False));
    if (owner == 0)
        return {};
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // An owner that has just gone fails the call (BadWindow) instead of ending the process.
    const int status =
        XGetWindowProperty(display, owner, XInternAtom(display, "_NET_SYSTEM_TRAY_COLORS", False), 0, 12,
                           False, XA_CARDINAL, &type, &format, &count, &after, &data);
    QList<quint64> values;
    if (status == Success && data != nullptr && type == XA_CARDINAL && format == 32) {
        // Xlib hands 32-bit items over as longs.
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long index = 0; index < count; ++index)
            values.append(items[index]);
    }
    if (data != nullptr)
        XFree(data);
    return values;
}

} // namespace

std::optional<QColor> X11SystemTrayColors::foreground(const QByteArray& displayName) {
    Display* display = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    if (display == nullptr)
        return std::nullopt;
    X11ErrorHandlers::adopt(display);
    bool lost = false;
    XSetIOErrorExitHandler(
        display, [](Display*, void* data) { *static_cast<bool*>(data) = true; }, &lost);
    const QList<quint64> values = trayColors(display);
    XCloseDisplay(display);
    X11ErrorHandlers::release(display);
    return lost ? std::nullopt : foregroundIn(values);
}

std::optional<QColor> X11SystemTrayColors::foregroundIn(const QList<quint64>& values) {
    constexpr quint64 most = 0xffff;
    if (values.size() < 3 || values[0] > most || values[1] > most || values[2] > most)
        return std::nullopt;
    return QColor::fromRgba64(static_cast<quint16>(values[0]), static_cast<quint16>(values[1]),
                              static_cast<quint16>(values[2]));
}

} // namespace quillory
