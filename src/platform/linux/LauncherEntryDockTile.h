#pragma once

#include "core/platform/DockTile.h"

#include <QString>
#include <QtGlobal>

namespace quillory {

// The launcher badge through the com.canonical.Unity.LauncherEntry D-Bus signal, which docks and panels
// (Dash to Dock, Plank, KDE's task manager) show as a count on the program's icon. The signal is emitted
// without waiting for anyone; without a bus nothing happens. It names the launcher entry by the desktop file,
// application://com.quillory.Quillory.desktop, and comes from the engine's object path.
class LauncherEntryDockTile final : public DockTile {
public:
    // The session bus.
    LauncherEntryDockTile();
    // The bus at a D-Bus address, such as "unix:path=/run/user/1000/bus".
    explicit LauncherEntryDockTile(const QString& busAddress);
    ~LauncherEntryDockTile() override;
    Q_DISABLE_COPY_MOVE(LauncherEntryDockTile)

    // A label of decimal digits shows that count; anything else, the empty label included, hides the badge.
    void setBadgeLabel(const QString& label) override;

private:
    QString m_connectionName; // empty: the session bus
};

} // namespace quillory
