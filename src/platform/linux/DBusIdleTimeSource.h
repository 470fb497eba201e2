#pragma once

#include "core/platform/IdleTimeSource.h"

#include <QString>
#include <QtGlobal>

namespace quillory {

// The idle time that the desktop session publishes on D-Bus, for sessions without an X display of their own
// (Wayland): GNOME's org.gnome.Mutter.IdleMonitor first, then org.freedesktop.ScreenSaver. Each call waits
// at most 200 ms for an answer; a service that is not running is not started for us.
class DBusIdleTimeSource final : public IdleTimeSource {
public:
    // The session bus.
    DBusIdleTimeSource();
    // The bus at a D-Bus address, such as "unix:path=/run/user/1000/bus".
    explicit DBusIdleTimeSource(const QString& busAddress);
    ~DBusIdleTimeSource() override;
    Q_DISABLE_COPY_MOVE(DBusIdleTimeSource)

    std::optional<double> systemIdleTime() const override;

private:
    QString m_connectionName; // empty: the session bus
};

} // namespace quillory
