#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <optional>

namespace quillory {

// The colour a status bar that embeds its items as X11 windows says it draws its own icons in: the
// foreground of _NET_SYSTEM_TRAY_COLORS (foreground, error, warning and success colours, each as red, green
// and blue from 0 to 65535) on the window that owns the status bar selection of the display's default screen.
// Xfce's panel sets it; most status bars do not.
class X11SystemTrayColors final {
public:
    X11SystemTrayColors() = delete;

    // Nothing without the display, without a status bar, or where the status bar does not set the colours.
    // An empty name means $DISPLAY. The connection is opened for the question and closed again.
    static std::optional<QColor> foreground(const QByteArray& displayName = {});
    // The foreground in the property's values: the first three; nothing where there are fewer or one is
    // beyond 65535.
    static std::optional<QColor> foregroundIn(const QList<quint64>& values);
};

} // namespace quillory
